#pragma once

// The app's two ordinary windows over the toolkit: the window slots build
// the setup and settings windows through this, each with its content view
// tied to its controller (the setup window to `SetupController`, the
// settings window to `SettingsNav`).
//
// Main thread only.

#include "app/SlotWindow.h"

#include <memory>
#include <string>

namespace dovrane::settings {
class SettingsNav;
struct PageServices;
} // namespace dovrane::settings

namespace dovrane::app {
class SetupController;
} // namespace dovrane::app

namespace dovrane::ui {
class Toolkit;
}

namespace dovrane::desktop {

/// The settings window (`sidebar`) or the setup window.
std::unique_ptr<app::SlotWindow> buildAppWindow(ui::Toolkit& toolkit, const std::string& title,
                                                bool sidebar, settings::SettingsNav& nav,
                                                app::SetupController& setup,
                                                const settings::PageServices& pages);

} // namespace dovrane::desktop
