#pragma once

// Hiding other apps' menu-bar items behind a chevron: the settings record,
// its import from the menu-bar app Ice, the notch test and the names and
// first positions of this app's own status items. The menu-bar module reads
// the screen, the Accessibility tree and the defaults and hands values in.

#include "DovraneKit/Json.h"
#include "DovraneKit/PropertyList.h"

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane {

/// The menu-bar hiding settings (`Prefs::menuBar`). Durations in seconds.
struct MenuBarPrefs {
    /// Show the hidden items when the pointer enters the menu bar.
    bool showOnHover = false;
    /// How long the pointer must rest before they show.
    double hoverDelay = 0.2;
    /// Hide the items again by themselves.
    bool autoRehide = false;
    /// After how long they hide again (the module never waits under 1 s).
    double rehideAfter = 15.0;

    /// Ice's settings ("ShowOnHover", "ShowOnHoverDelay", "AutoRehide",
    /// "RehideInterval"), seconds on both sides. A flag must be a boolean. A
    /// number is an integer, a real, or a text that is wholly a decimal
    /// number; a non-finite one counts as no number, so that the record can
    /// always be written.
    static MenuBarPrefs fromIce(const PlistMap& settings);

    friend bool operator==(const MenuBarPrefs&, const MenuBarPrefs&) = default;
};

/// Read by the tolerant rule of the settings records.
template <>
struct Codec<MenuBarPrefs> {
    static MenuBarPrefs decode(const Json& j);
    static Json encode(const MenuBarPrefs& p);
    static void write(JsonWriter& w, const MenuBarPrefs& p);
};

/// One status item as the menu-bar module found it.
struct MenuBarItemFrame {
    /// The owning app's display name.
    std::string name;
    /// Left edge in global screen points.
    double minX = 0;
    double width = 0;
    friend bool operator==(const MenuBarItemFrame&, const MenuBarItemFrame&) = default;
};

/// The names of the items that the camera notch hides, left to right (an
/// app with two such items is named twice). `safeMinX` is the left edge of
/// the menu-bar area right of the notch, in the coordinates of `minX`;
/// nothing on a display without a notch.
std::vector<std::string> behindNotch(std::span<const MenuBarItemFrame> items,
                                     std::optional<double> safeMinX);

/// The autosave names of this app's own status items.
namespace StatusItemName {
inline constexpr std::string_view icon = "DovraneIcon";
inline constexpr std::string_view chevron = "DovraneChevron";
inline constexpr std::string_view spacer = "DovraneSpacer";

/// The defaults key under which the system keeps a status item's position.
std::string positionKey(std::string_view name);
} // namespace StatusItemName

/// The position keys still to be written before the status items are made,
/// with their first values (icon 0, chevron 1, spacer 2), so that on a first
/// launch the three appear side by side in that order. `stored` says whether
/// the app's standard defaults hold a key, with a value of any kind: asked
/// key by key, as the domain also holds the settings document, which is no
/// reason to copy it.
std::map<std::string, int> statusItemSeeds(const std::function<bool(std::string_view)>& stored);

} // namespace dovrane
