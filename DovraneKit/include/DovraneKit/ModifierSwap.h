#pragma once

// Modifier swaps done in hardware by macOS's key-mapping tool
// (/usr/bin/hidutil), so that an Apple keyboard's keys in a PC keyboard's
// Ctrl, Win and Alt positions send the modifiers the rules expect. Only
// keyboards matching AppleKeyboards are remapped; a PC keyboard of another
// maker already has its keys where the rules want them.

#include "DovraneKit/Json.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/RawEnum.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane {

/// HID usages as the tool takes them: usage page times 2^32 plus usage.
/// The modifiers of the keyboard page (7).
namespace HIDUsage {
inline constexpr std::uint64_t keyboardPage = std::uint64_t{7} << 32;
inline constexpr std::uint64_t leftControl = keyboardPage | 0xE0, leftShift = keyboardPage | 0xE1,
                               leftOption = keyboardPage | 0xE2, leftCommand = keyboardPage | 0xE3,
                               rightControl = keyboardPage | 0xE4, rightShift = keyboardPage | 0xE5,
                               rightOption = keyboardPage | 0xE6,
                               rightCommand = keyboardPage | 0xE7;
} // namespace HIDUsage

/// The key that sends usage `from` sends usage `to` instead. Stored in the
/// settings (`KeyboardPrefs.customSwaps`) and read strictly.
struct ModifierSwap {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    friend bool operator==(const ModifierSwap&, const ModifierSwap&) = default;
};

DOVRANE_RAW_ENUM(KeyboardLayout, mac, pcStyle);

std::string_view title(KeyboardLayout layout);

/// The layout's own swaps: none for `mac`; for `pcStyle`, the five that make
/// an Apple keyboard's bottom-left Control, Option and Command send Command,
/// Control and Option (right Command and right Option likewise; right
/// Control and both Shifts stay).
const std::vector<ModifierSwap>& swaps(KeyboardLayout layout);

/// The description of Apple keyboards handed to the tool's --matching.
namespace AppleKeyboards {
/// Four property maps: the built-in keyboard, Apple's Bluetooth vendor
/// number, and Apple's USB vendor number over USB and over Bluetooth.
std::vector<PlistMap> matchers();
/// `matchers` as compact JSON, members sorted by name.
std::string json();
} // namespace AppleKeyboards

/// The complete arguments (program path left out) of one run of the tool
/// that sets every matching keyboard's mapping to exactly `swaps`, in their
/// order. An empty list clears the mapping.
std::vector<std::string> hidutilArguments(const std::vector<ModifierSwap>& swaps);

template <>
struct Codec<ModifierSwap> {
    static ModifierSwap decode(const Json& j);
    static Json encode(const ModifierSwap& s);
    static void write(JsonWriter& w, const ModifierSwap& s);
};

} // namespace dovrane
