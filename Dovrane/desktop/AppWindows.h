#pragma once

// The app's two ordinary windows over the toolkit: the window slots build
// the setup and settings windows through this, each with its content view
// tied to its controller (the setup window to `SetupController`, the
// settings window to `SettingsNav`).
//
// Main thread only.

namespace dovrane::desktop {

/// Hands the window slots their builder; call once at launch.
void installAppWindows();

} // namespace dovrane::desktop
