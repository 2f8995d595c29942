#pragma once

// The General page: the product's name, pausing everything, the app's own
// menu-bar icon, crash reports, software updates and the way back into
// the setup window. The automatic-update switch shows the updater's flag as
// it was when the page was made and sets it on each change, never on
// opening.
//
// Main thread only.

#include "settings/pages/Page.h"
#include "settings/pages/PageServices.h"

namespace dovrane::settings {

/// "Version " followed by the bundle's version, or "?" without one.
std::string versionLine(const std::optional<std::string>& version);

class GeneralPage : public Page {
    Q_OBJECT

public:
    GeneralPage(ui::Toolkit& toolkit, const PageServices& services);

private:
    bool autoUpdate_;
};

} // namespace dovrane::settings
