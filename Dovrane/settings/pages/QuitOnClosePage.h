#pragma once

// The Quit on close page: the quit-on-close module's switch, whether every
// app quits but a list or only a list does, the list of that choice, and
// the import of Ostrafel's mode and list.
//
// Main thread only.

#include "settings/pages/Page.h"
#include "settings/pages/PageServices.h"

#include <optional>
#include <string>

namespace dovrane::settings {

/// Ostrafel's defaults domain.
inline constexpr std::string_view ostrafelDomain = "uk.co.kestovan.ostrafel";

/// Takes Ostrafel's settings (none when they were not found) into the
/// record: its mode, saved, then its list as that mode's, saved again; the
/// other mode's list stays. Answers the line the page shows, the apps
/// named as the workspace names them, in the user's language.
std::string importOstrafel(prefs::PrefsAccess& prefs, const std::optional<PlistMap>& settings,
                           const Workspace& workspace, const OtherApps& apps);

class QuitOnClosePage : public Page {
    Q_OBJECT

public:
    QuitOnClosePage(ui::Toolkit& toolkit, const PageServices& services);
};

} // namespace dovrane::settings
