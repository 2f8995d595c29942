#pragma once

// The Menu bar page: the menu-bar module's switch, when hidden items show
// and hide again, the names of the items the notch hides, the way to
// macOS's own menu-bar settings, and the import of Ice's hover and
// hide-again settings.
//
// Main thread only.

#include "settings/pages/Page.h"
#include "settings/pages/PageServices.h"

#include <optional>
#include <string>

namespace dovrane::settings {

/// The defaults domain of Ice, another menu-bar app.
inline constexpr std::string_view iceDomain = "com.jordanbaird.Ice";
/// macOS's menu-bar settings.
inline constexpr std::string_view menuBarSettingsURL =
    "x-apple.systempreferences:com.apple.ControlCenter-Settings.extension";
/// The intervals the "After" picker offers, in seconds.
inline constexpr double rehideChoices[] = {5, 10, 15, 30, 60};

/// Takes Ice's settings (none when they were not found) as the whole
/// menu-bar record, what Ice lacks at the import's defaults, in one save.
/// Answers the line the page shows.
std::string importIce(prefs::PrefsAccess& prefs, const std::optional<PlistMap>& settings);

class MenuBarPage : public Page {
    Q_OBJECT

public:
    MenuBarPage(ui::Toolkit& toolkit, const PageServices& services);
};

} // namespace dovrane::settings
