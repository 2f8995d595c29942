#pragma once

// Lone taps of one modifier key: pressing and releasing the Win key alone
// opens the Start menu, Alt alone the menu bar. A tap does not count when the
// key served as a modifier, another modifier was held, the mouse was used or
// the key was held for a second or more. The detector also sees every
// key-down while Win is held, so it recognises Win with a digit, the shortcut
// that focuses a taskbar button.
//
// A plain value; the key router keeps one for Win and one for Alt and feeds
// them on the event-tap thread under the keyboard helper's lock.

#include "DovraneKit/Keys.h"

#include <cstdint>
#include <optional>

namespace dovrane {

class LoneWinTap {
public:
    /// Longest press, in seconds, that still counts as a tap (exclusive).
    static constexpr double limit = 1.0;
    /// The Win key as the system sees it after the PC-style mapping (left
    /// Control).
    static constexpr std::uint16_t winKey = 59;
    /// The Alt key as the system sees it (left Option).
    static constexpr std::uint16_t altKey = 58;

    /// A disarmed detector of the modifier key `key`, whose `Mods` bit is `bit`.
    constexpr LoneWinTap(std::uint16_t key, Mods bit)
        : key_(key)
        , bit_(bit) {}

    /// When the watched key went down alone (seconds, the caller's clock);
    /// absent while no tap is in progress. The keyboard helper may clear it.
    std::optional<double> pressedAt;

    constexpr std::uint16_t key() const { return key_; }
    constexpr Mods bit() const { return bit_; }

    /// Feeds one flags-changed event: `code` is the modifier key that
    /// changed, `mods` what is held after the change. True exactly when the
    /// event completes a lone tap of the watched key.
    bool flagsChanged(std::uint16_t code, Mods mods, double at);

    /// Feeds one key-down that is not a repeat; it always ends a tap in
    /// progress. The taskbar position 1 to 9 when `mods` is left Control
    /// alone and `code` is a top-row digit 1 to 9, whichever key this
    /// detector watches; otherwise nothing.
    std::optional<int> keyDown(std::uint16_t code, Mods mods);

    /// The tap logic for a caller that already knows the event concerns the
    /// watched key: a press (`othersHeld`: another modifier is held) or a
    /// release, true exactly when a release completes a lone tap.
    bool key(bool down, double at, bool othersHeld);

    /// Ends a tap in progress (the mouse was used).
    void interrupted() { pressedAt.reset(); }

    friend bool operator==(const LoneWinTap&, const LoneWinTap&) = default;

private:
    bool released(double at);

    std::uint16_t key_;
    Mods bit_;
};

} // namespace dovrane
