#pragma once

// Private to the simulation: the US keyboard of the simulated Mac. One row per
// key: its macOS virtual key code, the name `simmac` knows it by, its HID
// usage (keyboard page 7) and what it types without and with Shift.

#include "DovraneKit/Keys.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sim {

struct KeyRow {
    std::uint16_t code = 0;
    std::string_view name;
    std::uint32_t usage = 0;
    char16_t plain = 0;
    char16_t shifted = 0;
};

/// Every key of the keyboard, by ascending code.
std::span<const KeyRow> usKeyboard();
const KeyRow* keyByCode(std::uint16_t code);
const KeyRow* keyByUsage(std::uint32_t usage);
/// A key by name ("q", "return", "leftcommand", "ctrl", ...) or "#<code>".
std::optional<std::uint16_t> keyCodeNamed(std::string_view name);

inline constexpr std::uint16_t capsLockKey = 57;
inline constexpr std::uint16_t fnKey = 63;

/// HID user-key-mapping values are the usage page shifted left by 32 plus the
/// usage; keyboard keys are page 7.
inline constexpr std::uint64_t keyboardUsage(std::uint32_t usage) {
    return (std::uint64_t{7} << 32) | usage;
}

} // namespace sim
