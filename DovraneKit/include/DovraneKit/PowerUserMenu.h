#pragma once

// The Win+X power-user menu: system tools in three groups, each with its
// access letter, and the power submenu. Constant tables, read-only, usable
// from any thread.

#include "DovraneKit/RawEnum.h"

#include <string>
#include <variant>
#include <vector>

namespace dovrane {

/// A power command; also what the Start menu's power menu carries out.
DOVRANE_RAW_ENUM(PowerAction, lock, logOut, sleep, restart, shutDown);

namespace winxtarget {
/// Launch the app with this bundle identifier.
struct App {
    std::string bundleID;
    friend bool operator==(const App&, const App&) = default;
};
/// Open this URL (as text) with its default handler.
struct Url {
    std::string text;
    friend bool operator==(const Url&, const Url&) = default;
};
/// Carry out this power command.
struct Power {
    PowerAction action{};
    friend bool operator==(const Power&, const Power&) = default;
};
/// Open the Run box.
struct RunBox {
    friend bool operator==(const RunBox&, const RunBox&) = default;
};
/// Open system search.
struct Search {
    friend bool operator==(const Search&, const Search&) = default;
};
/// Show the desktop.
struct Desktop {
    friend bool operator==(const Desktop&, const Desktop&) = default;
};
/// The entry is the parent of the power submenu (`PowerUserMenu::winXPower`).
struct PowerSubmenu {
    friend bool operator==(const PowerSubmenu&, const PowerSubmenu&) = default;
};
} // namespace winxtarget

/// What choosing a Win+X entry does.
using WinXTarget =
    std::variant<winxtarget::App, winxtarget::Url, winxtarget::Power, winxtarget::RunBox,
                 winxtarget::Search, winxtarget::Desktop, winxtarget::PowerSubmenu>;

/// One entry of the Win+X menu.
struct WinXEntry {
    std::string title;
    /// The access key: a lowercase ASCII letter in the tables.
    char letter = 0;
    WinXTarget target;
    friend bool operator==(const WinXEntry&, const WinXEntry&) = default;
};

struct PowerUserMenu {
    /// The menu's groups, top to bottom; the menu draws a separator between
    /// groups.
    static const std::vector<std::vector<WinXEntry>>& winXMenu();
    /// The "Shut down or sign out" submenu, in menu order (shut down before
    /// restart, unlike the order of `PowerAction`).
    static const std::vector<WinXEntry>& winXPower();
};

} // namespace dovrane
