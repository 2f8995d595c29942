#pragma once

// The Windows page: the windows module's switch, the five keyboard and six
// mouse features it carries, a line while macOS keeps the green button's
// clicks from the app, and the import of Rectangle's shortcuts as keyboard
// rules.
//
// Main thread only.

#include "DovraneKit/RectangleImport.h"
#include "settings/pages/Page.h"
#include "settings/pages/PageServices.h"

#include <optional>
#include <string>

namespace dovrane::settings {

/// Rectangle's defaults domain.
inline constexpr std::string_view rectangleDomain = "com.knollsoft.Rectangle";

/// Takes Rectangle's settings (none when they were not found) into the
/// record: the rules of any earlier Rectangle import give way to the new
/// ones after every other rule, and the repeat setting, when Rectangle has
/// one, sets `cycleDisplays`; one save. Answers the line the page shows.
std::string importRectangle(prefs::PrefsAccess& prefs, const std::optional<PlistMap>& settings);
/// The second half of `importRectangle`, once Rectangle's settings are
/// converted.
std::string takeRectangleImport(prefs::PrefsAccess& prefs, const RectangleImport& imported);

class WindowsPage : public Page {
    Q_OBJECT

public:
    WindowsPage(ui::Toolkit& toolkit, const PageServices& services);
};

} // namespace dovrane::settings
