#pragma once

// How each part of the app reaches the Mac and the other parts: the
// `Outside` of every controller the root owns, over `mac::` and the root's
// other members. Called only by the root while it is being made; a closure
// may name a member made later, since none runs before the root is whole.
//
// Main thread only.

#include "app/AppDelegate.h"
#include "app/LaunchdSupervision.h"
#include "app/ModuleController.h"
#include "app/Permission.h"
#include "app/SetupController.h"
#include "app/Updater.h"
#include "app/Watchdog.h"
#include "app/WindowSlot.h"
#include "desktop/Services.h"
#include "keyboard/KeyboardModule.h"
#include "prefs/PrefsStore.h"
#include "switcher/SwitcherModule.h"
#include "switcher/TaskbarPreviews.h"
#include "switcher/ThumbnailCache.h"
#include "taskbar/Desktops.h"
#include "taskbar/QuickMenu.h"
#include "taskbar/TaskbarModule.h"
#include "tray/MacTray.h"
#include "windows/DragSnapper.h"
#include "windows/GreenButtonTap.h"
#include "windows/WindowsModule.h"

namespace dovrane::app {
class AppRoot;
}

namespace dovrane::desktop {

using app::AppRoot;

// The app shell (AppWiring.cpp).
app::PrefsStore::Outside wirePrefs(AppRoot& root);
app::Permission::Outside wirePermission(AppRoot& root);
app::ModuleRegistry::Outside wireModules(AppRoot& root);
app::QuickMenu::Outside wireQuickMenu(AppRoot& root);
app::SetupController::Outside wireSetup(AppRoot& root);
app::WindowSlot::Outside wireSlot(AppRoot& root);
app::AppDelegate::Outside wireDelegate(AppRoot& root);
app::Watchdog::Outside wireWatchdog(AppRoot& root);
app::UpdaterController::Outside wireUpdater(AppRoot& root);
/// The launchd agents' supervision, logging to the area that asks.
app::LaunchdSupervision::Outside wireLaunchd(AppRoot& root, Area area);

// The taskbar, its tray and the keyboard (TaskbarWiring.cpp).
app::TaskbarModule::Outside wireTaskbar(AppRoot& root);
tray::MacTray::App wireTray(AppRoot& root);
app::KeyboardModule::Outside wireKeyboard(AppRoot& root);
app::Desktops::Outside wireDesktops(AppRoot& root);

// The windows (WindowsWiring.cpp).
app::WindowsModule::Outside wireWindows(AppRoot& root);
app::DragSnapper::Outside wireDragSnapper(AppRoot& root);
app::GreenButtonTap::Outside wireGreenButton(AppRoot& root);

// The switcher and the previews (SwitcherWiring.cpp).
app::ThumbnailCache::Outside wireThumbnails(AppRoot& root);
app::SwitcherModule::Outside wireSwitcher(AppRoot& root);
app::PreviewSource wirePreviews(AppRoot& root);

} // namespace dovrane::desktop
