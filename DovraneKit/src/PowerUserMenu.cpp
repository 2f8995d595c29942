/*
 * Supplies the fixed tables of a power-user menu: groups of entries, each with a title, a letter
 * and a target, and a separate list of power actions. Each table is built on the first call and
 * then returned by const reference, so callers share one copy that lives until the program ends.
 */
#include "DovraneKit/PowerUserMenu.h"

namespace dovrane {

const std::vector<std::vector<WinXEntry>>& PowerUserMenu::winXMenu() {
    using namespace winxtarget;
    // The outer vector holds the groups and the inner ones their entries, both in order. No letter
    // occurs twice across the groups, so a new entry needs one that is still free in the whole
    // table.
    static const std::vector<std::vector<WinXEntry>> menu{
        {
            {"Apps and Features", 'f', Url{"file:///Applications/"}},
            {"Power Options", 'o',
             Url{"x-apple.systempreferences:com.apple.Battery-Settings.extension"}},
            {"Event Viewer", 'v', App{"com.apple.Console"}},
            {"System", 'y',
             Url{"x-apple.systempreferences:com.apple.SystemProfiler.AboutExtension"}},
            {"Device Manager", 'm', App{"com.apple.SystemProfiler"}},
            {"Network Connections", 'w',
             Url{"x-apple.systempreferences:com.apple.Network-Settings.extension"}},
            {"Disk Management", 'k', App{"com.apple.DiskUtility"}},
            {"Startup Apps", 'g',
             Url{"x-apple.systempreferences:com.apple.LoginItems-Settings.extension"}},
            {"Terminal", 'i', App{"com.apple.Terminal"}},
        },
        {
            {"Task Manager", 't', App{"com.apple.ActivityMonitor"}},
            {"Settings", 'n', App{"com.apple.systempreferences"}},
            {"File Explorer", 'e', App{"com.apple.finder"}},
            {"Search", 's', Search{}},
            {"Run", 'r', RunBox{}},
        },
        {
            {"Shut down or sign out", 'u', PowerSubmenu{}},
            {"Desktop", 'd', Desktop{}},
        },
    };
    return menu;
}

const std::vector<WinXEntry>& PowerUserMenu::winXPower() {
    using winxtarget::Power;
    // Letters are unique within this list only: 'i', 's', 'u' and 'r' also occur in winXMenu, so a
    // letter must be looked up in the list it belongs to.
    static const std::vector<WinXEntry> power{
        {"Lock", 'l', Power{PowerAction::lock}},
        {"Sign out", 'i', Power{PowerAction::logOut}},
        {"Sleep", 's', Power{PowerAction::sleep}},
        {"Shut down", 'u', Power{PowerAction::shutDown}},
        {"Restart", 'r', Power{PowerAction::restart}},
    };
    return power;
}

} // namespace dovrane
