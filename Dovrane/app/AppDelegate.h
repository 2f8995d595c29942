#pragma once

// The spine of the main app: the order in which it brings its services up
// after launch, the handler that follows every settings change, the answer
// to being opened again while it runs, and the orderly shutdown. Every other
// part of the app is reached from here or through the module registry.
//
// Main thread only. The program keeps the one delegate for the life of the
// process; the settings handler holds it weakly.

#include "MenuBarItem.h"

#include <functional>
#include <memory>

namespace dovrane::prefs {
class PrefsStore;
}

namespace dovrane::app {

class ModuleRegistry;
class Permission;

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    /// Each step of the start-up and shutdown, as the program performs it.
    /// The shared services are reached through accessors that make them on
    /// first use, so that nothing exists before the step that needs it.
    struct Outside {
        /// True when launchd's instance of the app took over.
        std::function<bool()> handOverToLaunchd;
        /// Ends the process at once with the status.
        std::function<void(int status)> exit;
        std::function<void()> startWatchdog;
        std::function<prefs::PrefsStore&()> prefsStore;
        std::function<Permission&()> permission;
        std::function<ModuleRegistry&()> modules;
        std::function<std::unique_ptr<MenuBarItem>()> makeMenuBarItem;
        /// Makes the software-update controller and starts its updater.
        std::function<void()> startUpdater;
        /// Puts back the macOS settings the windows module changed and
        /// switches linear pointer acceleration off.
        std::function<void()> restoreWindowsSettings;
        std::function<void()> restoreDock;
        std::function<void()> scanCrashReports;
        /// "setupShown" of the app's defaults (absent is false), and
        /// writing true under it.
        std::function<bool()> setupShown;
        std::function<void()> setSetupShown;
        std::function<void()> showSetup;
        std::function<void()> showSettings;
        /// Returns once every Dock change queued so far has finished.
        std::function<void()> waitForDockQueue;
        /// Runs `done` on the main thread once what the stopped modules put
        /// back off the main thread is done (the keyboard helper gone,
        /// macOS's settings and the Dock written), or after a bound.
        std::function<void(std::function<void()> done)> whenPutBack;
        /// Runs the block on a later turn of the main loop.
        std::function<void(std::function<void()> block)> nextTurn;
        /// Ends the run loop; the app then terminates.
        std::function<void()> endRunLoop;
    };

    explicit AppDelegate(Outside outside)
        : outside_(std::move(outside)) {}

    /// The start-up sequence.
    void applicationDidFinishLaunching();
    /// The user opened the app again while it runs: a window shows, and
    /// the answer (false) tells the platform to do nothing further.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    /// Asked to quit (the menu's Quit, launchd's or a logout's SIGTERM):
    /// stops the modules, one per turn of the main loop, then ends the run
    /// loop once what they put back is done. The main thread keeps
    /// answering meanwhile.
    void terminate();
    /// Stops the modules and waits for the Dock to be put back: nothing is
    /// left to do when the quit came through `terminate`.
    void applicationWillTerminate();

    MenuBarItem* menuBarItem() { return menuBarItem_.get(); }

private:
    Outside outside_;
    std::unique_ptr<MenuBarItem> menuBarItem_;
    bool terminating_ = false;
};

} // namespace dovrane::app
