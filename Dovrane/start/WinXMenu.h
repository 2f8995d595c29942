#pragma once

// The Win+X power-user menu: system tools, Search, Run, the power commands
// and Desktop, each chosen by its bare letter, popped up at the Start button
// from the key panel without bringing the app forward. What was chosen is
// carried out once the menu has gone; a menu dismissed without a choice
// gives the focus back to the app that had it. The hidden "u" opens the
// power commands as a menu of their own; pointing at "Shut down or sign out"
// opens them as a submenu, without letters.
//
// This is the menu's logic; the menus themselves are views, popped up
// through `Outside::popUp`. Owned by the app's composition root. Main
// thread only.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/PowerUserMenu.h"
#include "start/RunBoxPanel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::start {

/// One item of a Win+X menu, as the view builds it.
struct WinXItem {
    enum class Kind {
        entry,
        separator,
        /// Hidden: its letter asks for the power menu on its own.
        powerKey,
        /// Visible, without a letter: the power commands as a submenu.
        powerSubmenu,
    };
    Kind kind = Kind::entry;
    std::string title;
    std::optional<char> letter;
    std::optional<WinXTarget> target;
    std::vector<WinXItem> submenu;
    friend bool operator==(const WinXItem&, const WinXItem&) = default;
};

/// The main menu's items, top to bottom, separators between the groups.
std::vector<WinXItem> winXMenuItems();
/// The power commands as a menu of their own, each with its letter.
std::vector<WinXItem> winXPowerItems();

/// The menu's top-left corner, screen space: hanging under the Start button
/// of a top bar; else its bottom edge on the Start button of a bottom bar,
/// or 6 points above an anchor off the bar.
inline Point winXMenuOrigin(const StartAnchor& anchor, bool barAtTop, double menuHeight) {
    if (anchor.onBar && barAtTop)
        return {anchor.rect.minX(), anchor.rect.minY()};
    const double gap = anchor.onBar ? 0 : 6;
    return {anchor.rect.minX(), anchor.rect.maxY() + gap + menuHeight};
}

/// What a menu's items chose, read once the menu has closed.
struct WinXPick {
    bool powerRequested = false;
    std::optional<WinXTarget> target;
    friend bool operator==(const WinXPick&, const WinXPick&) = default;
};

/// One key event to post: Command-Space, tagged as the app's own so that
/// the keyboard helper lets it through to the system (Spotlight).
struct KeyPost {
    std::uint16_t code = 0;
    bool down = false;
    std::uint64_t flags = 0;
    std::int64_t tag = 0;
    friend bool operator==(const KeyPost&, const KeyPost&) = default;
};
std::vector<KeyPost> spotlightShortcut();

class WinXMenu {
public:
    struct Outside {
        std::function<void(const std::string& bundleID)> openApp;
        std::function<void(const std::string& url)> open;
        std::function<void()> runBox;
        std::function<void()> search;
        std::function<void()> showDesktop;
        std::function<void(PowerAction, std::optional<std::int32_t> frontmost)> power;
        /// Gives the focus back to the app (AXFrontmost).
        std::function<void(std::int32_t pid)> refocus;
        std::function<std::optional<std::int32_t>()> frontmost;
        std::function<void()> closeStartMenu;
        /// Pops the items up from the key panel at the Start anchor; `done`
        /// hears the pick in a later turn of the main queue, once the menu
        /// and its panel are gone.
        std::function<void(const std::vector<WinXItem>&, std::function<void(WinXPick)> done)> popUp;
        /// Whether a menu of this kind is tracking, and ending its tracking
        /// as a dismissal.
        std::function<bool()> tracking;
        std::function<void()> cancel;
    };

    explicit WinXMenu(Outside outside)
        : outside_(std::move(outside)) {}

    /// Win+X: pops the menu up, or dismisses the one tracking.
    void toggle();
    /// After the main menu, and after the power menu.
    void finish(const WinXPick& pick, std::optional<std::int32_t> frontmost);
    void finishPower(const WinXPick& pick, std::optional<std::int32_t> frontmost);
    void perform(const WinXTarget& target, std::optional<std::int32_t> frontmost);

private:
    void popUpPower(std::optional<std::int32_t> frontmost);

    Outside outside_;
};

} // namespace dovrane::start
