#pragma once

// Text input sources and key translation: the current keyboard layout's
// Unicode key-layout data and `UCKeyTranslate` over it. The simulated Mac has
// the US layout.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mac {

using OSStatus = std::int32_t;
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus paramErr = -50;

inline constexpr std::uint16_t kUCKeyActionDown = 0;
inline constexpr std::uint16_t kUCKeyActionUp = 1;
inline constexpr std::uint32_t kUCKeyTranslateNoDeadKeysMask = 1;

/// The current keyboard layout input source.
struct TISInputSource {
    std::string id;
    /// Its Unicode key-layout data (`kTISPropertyUnicodeKeyLayoutData`);
    /// none for a source without one.
    std::optional<std::vector<std::uint8_t>> unicodeKeyLayoutData;
};

TISInputSource TISCopyCurrentKeyboardLayoutInputSource();
/// The keyboard type of the last keyboard used (`LMGetKbdType`).
std::uint32_t LMGetKbdType();

/// Translates a key on layout data. `modifierKeyState` is the classic
/// modifier bits shifted right by 8 (Command 1, Shift 2, caps lock 4,
/// Option 8, Control 0x10). At most `maxLength` units are written to `out`.
OSStatus UCKeyTranslate(std::span<const std::uint8_t> layoutData, std::uint16_t virtualKeyCode,
                        std::uint16_t keyAction, std::uint32_t modifierKeyState,
                        std::uint32_t keyboardType, std::uint32_t keyTranslateOptions,
                        std::uint32_t& deadKeyState, std::size_t maxLength, std::u16string& out);

} // namespace mac
