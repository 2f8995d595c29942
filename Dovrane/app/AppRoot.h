#pragma once

// The app as one owned tree. `main` makes one root; it owns every store,
// module, service and window slot of the app as a member, made in the order
// written here, which is their start order: a part is made after everything
// it takes by reference, and goes before it at exit, by construction.
// Parts that reach one made later (the registry's modules, the delegate's
// steps) do so only from their closures, which run once the root is whole.
//
// The root is the one place that knows both the controllers and the Mac:
// how each part reaches the Mac is wired in desktop/ (`wire*`), and what it
// shows comes from the program's `ViewFactories`.
//
// Main thread only.

#include "app/AppDelegate.h"
#include "app/ModuleController.h"
#include "app/Permission.h"
#include "app/SetupController.h"
#include "app/StallMeter.h"
#include "app/Updater.h"
#include "app/ViewFactories.h"
#include "app/Watchdog.h"
#include "app/WindowSlot.h"
#include "desktop/MacDevices.h"
#include "desktop/MacScreens.h"
#include "desktop/MacServices.h"
#include "desktop/MacTray.h"
#include "desktop/SettingsWiring.h"
#include "keyboard/KeyboardModule.h"
#include "mac/Dispatch.h"
#include "prefs/PrefsStore.h"
#include "settings/SettingsNav.h"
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
#include "taskbar/Dock.h"
#include "taskbar/DockBadges.h"
#include "taskbar/QuickMenu.h"
#include "taskbar/TaskbarModule.h"
#include "windows/BarAvoider.h"
#include "windows/DragSnapper.h"
#include "windows/GreenButtonTap.h"
#include "windows/WindowStore.h"
#include "windows/WindowsModule.h"
#include "windows/ZOrder.h"

#include <memory>
#include <optional>

namespace dovrane::app {

class AppRoot {
public:
    AppRoot(mac::Scheduler& scheduler, ViewFactories views);
    ~AppRoot();
    AppRoot(const AppRoot&) = delete;
    AppRoot& operator=(const AppRoot&) = delete;

    mac::Scheduler& scheduler;
    const ViewFactories views;
    /// The services over the Mac, made before every part that uses them.
    desktop::MacServices services;
    /// The displays, read once per change: every part's screens.
    desktop::MacScreens screens;
    /// The main thread's longest stall, reported at exit.
    StallMeter stalls;

    prefs::PrefsStore prefs;
    Permission permission;
    Watchdog watchdog;
    UpdaterController updater;
    settings::SettingsNav settingsNav;

    dovrane::windows::WindowStore windowStore;
    dovrane::windows::ZOrder zOrder;
    dovrane::windows::GreenButtonStatus greenButtonStatus;
    dovrane::windows::GreenButtonTap greenButton;
    switcher::ThumbnailCache thumbnails;
    taskbar::DockChanges dock;
    /// The macOS settings the windows module changes, written in order off
    /// the main thread: the defaults tools and hidutil take a while.
    const std::shared_ptr<Queue> systemSettings;
    taskbar::DockBadges badges;
    taskbar::Desktops desktops;

    taskbar::TaskbarModule taskbar;
    /// Made with the first bars: it listens to the store for good.
    std::optional<dovrane::windows::BarAvoider> barAvoider;
    keyboard::KeyboardModule keyboard;
    start::QuitOnCloseModule quitOnClose;
    switcher::SwitcherModule switcher;
    switcher::TaskbarPreviews previews;
    dovrane::windows::WindowsModule windows;
    dovrane::windows::DragSnapper dragSnapper;
    start::RunBox runBox;
    start::PowerActions power;
    start::WinXMenu winX;
    start::ExtrasModule extras;
    start::MenuBarModule menuBar;
    ModuleRegistry modules;
    taskbar::QuickMenu quickMenu;

    SetupController setup;
    /// What the settings pages reach.
    desktop::SettingsPages settingsPages;
    WindowSlot setupSlot;
    WindowSlot settingsSlot;

    /// The bars' tray items over the Mac.
    tray::MacTray tray;
    tray::MacDevices devices;

    /// Shared: the settings handler holds it weakly.
    const std::shared_ptr<AppDelegate> delegate;
};

} // namespace dovrane::app
