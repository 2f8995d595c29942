/*
 * Recognises one key pressed and let go on its own within a time limit, and maps left Control with
 * a top-row digit to a taskbar position. The methods share pressedAt: a press with nothing else
 * held sets it, and another key, another modifier or the release clears it.
 */
#include "DovraneKit/LoneWinTap.h"

#include <array>
#include <utility>

namespace dovrane {

// Clears the press whatever the outcome, so one press gives at most one tap. A hold of exactly the
// limit is already too long.
bool LoneWinTap::released(double at) {
    const bool tapped = pressedAt && at - *pressedAt < limit;
    pressedAt.reset();
    return tapped;
}

bool LoneWinTap::flagsChanged(std::uint16_t code, Mods mods, double at) {
    if (code != key_) {
        pressedAt.reset();
        return false;
    }
    if (!mods.contains(bit_))
        return released(at);
    // The key's own bit is taken out first; whatever remains is another held modifier, which rules
    // out a tap.
    if (mods.subtracting(bit_).empty())
        pressedAt = at;
    else
        pressedAt.reset();
    return false;
}

std::optional<int> LoneWinTap::keyDown(std::uint16_t code, Mods mods) {
    // Top-row digit keys 1 to 9 and the taskbar position each stands for;
    // the digit 0 (key code 29) has none.
    static constexpr std::array<std::pair<std::uint16_t, int>, 9> digits{{
        {18, 1},
        {19, 2},
        {20, 3},
        {21, 4},
        {23, 5},
        {22, 6},
        {26, 7},
        {28, 8},
        {25, 9},
    }};
    pressedAt.reset();
    // An exact comparison, so left Control together with Shift gives no position.
    if (mods != Mods::leftControl)
        return std::nullopt;
    for (const auto& [digit, position] : digits) {
        if (digit == code)
            return position;
    }
    return std::nullopt;
}

bool LoneWinTap::key(bool down, double at, bool othersHeld) {
    if (!down)
        return released(at);
    if (othersHeld)
        pressedAt.reset();
    else
        pressedAt = at;
    return false;
}

} // namespace dovrane
