/*
 * Stands in for the keyboard layout calls with one fixed US layout. The input source hands out a
 * tag as its layout data, and UCKeyTranslate accepts only that tag before looking the key up in
 * the shared key table.
 */
#include "mac/KeyboardLayout.h"

#include "sim/world/UsKeyboard.h"

#include <algorithm>
#include <string_view>

namespace mac {

namespace {

// What the simulated Mac's US layout data holds: a tag naming the layout.
constexpr std::string_view usLayoutTag = "dovrane-sim-keylayout:US";

} // namespace

TISInputSource TISCopyCurrentKeyboardLayoutInputSource() {
    return {"com.apple.keylayout.US",
            std::vector<std::uint8_t>(usLayoutTag.begin(), usLayoutTag.end())};
}

std::uint32_t LMGetKbdType() {
    return 40;
}

OSStatus UCKeyTranslate(std::span<const std::uint8_t> layoutData, std::uint16_t virtualKeyCode,
                        std::uint16_t keyAction, std::uint32_t modifierKeyState, std::uint32_t,
                        std::uint32_t, std::uint32_t& deadKeyState, std::size_t maxLength,
                        std::u16string& out) {
    if (!std::ranges::equal(layoutData, usLayoutTag, [](std::uint8_t a, char b) {
            return a == static_cast<std::uint8_t>(b);
        }))
        return paramErr;
    out.clear();
    // No key here starts a dead-key sequence, so any state passed in is cleared.
    deadKeyState = 0;
    if (keyAction == kUCKeyActionUp)
        return noErr;
    const sim::KeyRow* row = sim::keyByCode(virtualKeyCode);
    // A key that types nothing is still a success, with `out` left empty.
    if (!row || row->plain == 0 || maxLength == 0)
        return noErr;
    const bool shift = modifierKeyState & 2;
    const bool caps = modifierKeyState & 4;
    const bool control = modifierKeyState & 0x10;
    const bool letter = row->plain >= u'a' && row->plain <= u'z';
    // Caps lock affects letters only, and shift with caps lock still gives the shifted character.
    char16_t c = shift || (caps && letter) ? row->shifted : row->plain;
    // Control with a letter types its control character, as on the US layout.
    if (control && letter)
        c = static_cast<char16_t>(row->plain - u'a' + 1);
    out.push_back(c);
    return noErr;
}

} // namespace mac
