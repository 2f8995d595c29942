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
#include "desktop/MacTray.h"
#include "desktop/Services.h"
#include "keyboard/KeyboardModule.h"
#include "prefs/PrefsStore.h"
#include "start/ExtrasModule.h"
#include "start/MenuBarModule.h"
#include "start/PowerActions.h"
#include "start/QuitOnCloseModule.h"
#include "start/RunBox.h"
#include "start/WinXMenu.h"
#include "switcher/SwitcherModule.h"
#include "switcher/TaskbarPreviews.h"
#include "switcher/ThumbnailCache.h"
#include "taskbar/Desktops.h"
#include "taskbar/QuickMenu.h"
#include "taskbar/TaskbarModule.h"
#include "windows/DragSnapper.h"
#include "windows/GreenButtonTap.h"
#include "windows/WindowStore.h"
#include "windows/WindowsModule.h"

namespace dovrane::app {
class AppRoot;
}

namespace dovrane::desktop {

using app::AppRoot;

// The app shell (AppWiring.cpp).
prefs::PrefsStore::Outside wirePrefs(AppRoot& root);
app::Permission::Outside wirePermission(AppRoot& root);
app::ModuleRegistry::Outside wireModules(AppRoot& root);
taskbar::QuickMenu::Outside wireQuickMenu(AppRoot& root);
app::SetupController::Outside wireSetup(AppRoot& root);
app::WindowSlot::Outside wireSlot(AppRoot& root);
app::AppDelegate::Outside wireDelegate(AppRoot& root);
app::StallMeter::Outside wireStalls(AppRoot& root);
app::Watchdog::Outside wireWatchdog(AppRoot& root);
app::UpdaterController::Outside wireUpdater(AppRoot& root);
/// The launchd agents' supervision, logging to the area that asks.
app::LaunchdSupervision::Outside wireLaunchd(AppRoot& root, Area area);

// The taskbar, its tray and the keyboard (TaskbarWiring.cpp).
taskbar::TaskbarModule::Outside wireTaskbar(AppRoot& root);
tray::MacTray::App wireTray(AppRoot& root);
keyboard::KeyboardModule::Outside wireKeyboard(AppRoot& root);
taskbar::Desktops::Outside wireDesktops(AppRoot& root);

// The start area's small modules (StartWiring.cpp).
start::QuitOnCloseModule::Outside wireQuitOnClose(AppRoot& root);
start::MenuBarModule::Outside wireMenuBar(AppRoot& root);

// The windows (WindowsWiring.cpp).
windows::WindowStore::Outside wireWindowStore(AppRoot& root);
windows::WindowsModule::Outside wireWindows(AppRoot& root);
windows::DragSnapper::Outside wireDragSnapper(AppRoot& root);
windows::GreenButtonTap::Outside wireGreenButton(AppRoot& root);

// The switcher and the previews (SwitcherWiring.cpp).
switcher::ThumbnailCache::Outside wireThumbnails(AppRoot& root);
switcher::SwitcherModule::Outside wireSwitcher(AppRoot& root);
switcher::PreviewSource wirePreviews(AppRoot& root);

// The Run box and the extras module (StartWiring.cpp).
start::RunBox::Outside wireRunBox(AppRoot& root);
start::ExtrasModule::Outside wireExtras(AppRoot& root);
start::PowerActions::Outside wirePower(AppRoot& root);
start::WinXMenu::Outside wireWinX(AppRoot& root);
/// The taskbar's maker of Start menus, each over the Mac and its panel.
std::function<std::unique_ptr<taskbar::StartMenuHandle>(std::function<void()>)>
startMenuMaker(AppRoot& root);
/// Where the Start button's pop-ups appear.
start::StartAnchor startAnchor(AppRoot& root);
/// What the Run box may ask of the Mac, from these apps (none: a scan).
RunWorld makeRunWorld(std::vector<start::InstalledApp> entries);

} // namespace dovrane::desktop
