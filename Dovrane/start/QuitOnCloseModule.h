#pragma once

// Quitting another app when the user closes its last window, as Windows
// ends a program with its last window. Only a window the user closed
// counts: a click in one of the app's windows or Command-W while it is in
// front, at most 1 s before its window count falls to zero. Once the app
// has stayed without windows for 0.5 s, and still has none anywhere (not
// minimised, not on another Space), its own Quit item is pressed, or, when
// it has none, it is asked to terminate.
//
// Owned by the app for the life of the process, started and stopped by the
// module registry. Its state is the main thread's: the window store's
// listener, the event monitor, the workspace observer and the timer all run
// there. The decision and the Quit press run on the global user-initiated
// queue, one work item per app, and touch nothing of the module's.

#include "DovraneKit/QuitOnClose.h"
#include "DovraneKit/Scheduling.h"
#include "app/ModuleController.h"
#include "mac/Accessibility.h"
#include "mac/CGEvent.h"
#include "mac/WindowServer.h"
#include "mac/Workspace.h"
#include "windows/WindowStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::start {

class QuitOnCloseModule final : public app::ModuleController {
public:
    struct Outside {
        // ---- the main thread
        /// A global monitor of left mouse down and up and key down; 0 when
        /// the system refuses it.
        std::function<std::uint64_t(std::function<void(const mac::CGEvent&)>)> addEventMonitor;
        std::function<void(std::uint64_t)> removeEventMonitor;
        /// Observes terminated applications; the handler may run on any thread.
        std::function<std::uint64_t(std::function<void(std::optional<mac::pid_t>)>)>
            observeTerminations;
        std::function<void(std::uint64_t)> stopObservingTerminations;
        /// The frontmost application's process, 0 when there is none.
        std::function<mac::pid_t()> frontmostPid;
        std::function<std::optional<mac::NSRunningApplication>(mac::pid_t)> runningApplication;
        /// The quit-on-close settings now.
        std::function<QuitPrefs()> prefs;

        // ---- any thread
        /// The window server's list (`CGWindowListCopyWindowInfo`, no
        /// reference window); none when it cannot be read.
        std::function<std::optional<std::vector<PlistMap>>(mac::CGWindowListOption)> windowList;
        /// `CGSCopySpacesForWindows` on the main connection; none when it
        /// gives no list.
        std::function<std::optional<std::vector<std::uint64_t>>(int mask,
                                                                std::vector<std::uint32_t>)>
            spacesForWindows;
        /// The app's element (`AXUIElementCreateApplication`).
        std::function<mac::AXUIElement(mac::pid_t)> application;
        std::function<mac::AXError(const mac::AXUIElement&, std::string_view, mac::AXValue&)>
            copyAttribute;
        std::function<mac::AXError(const mac::AXUIElement&, std::string_view)> perform;
        /// The polite request to quit.
        std::function<void(mac::pid_t)> terminate;
        /// A line of the system log ("Dovrane: ..." as given).
        std::function<void(std::string_view)> log;

        /// Over the Mac, with the default settings and the start area's
        /// log; the root's wiring gives it the app's settings and log.
        static Outside system();
    };

    QuitOnCloseModule(windows::WindowStore& store, Scheduler& scheduler, Outside outside);
    ~QuitOnCloseModule() override;

    void start() override;
    void stop() override;
    bool running() const { return running_; }

    /// A close action of `pid`: a window of it closed through the window
    /// store, counted only while the module runs.
    void userClosedSomething(mac::pid_t pid, double uptime);

    /// The event monitor's handler: a left mouse-down notes the owner of the
    /// window under the pointer, its mouse-up makes that a close action;
    /// Command-W is one for the frontmost app.
    void handleEvent(const mac::CGEvent& event);
    /// The owner under the pointer at the last left mouse-down.
    std::optional<mac::pid_t> pressed() const { return pressed_; }

    /// The owner of the frontmost on-screen window holding `point`
    /// (window-server space) that is not wholly transparent; none without one.
    static std::optional<mac::pid_t> ownerUnder(const std::vector<PlistMap>& onScreen, Point point);

    /// Why the app must be kept open, checked in this order: its windows
    /// through Accessibility, its windows on screen, its windows on other
    /// Spaces. None: it may quit.
    static std::optional<std::string> reasonToKeep(const Outside& outside, mac::pid_t pid);
    /// Presses the app's Quit item (Command-Q in one of its menus); false
    /// when nothing was pressed, so the caller terminates it. A disabled
    /// Quit counts as done: the app is left alone.
    static bool pressQuit(const Outside& outside, mac::pid_t pid, const std::string& name);

private:
    void windowsChanged(const std::vector<WindowInfo>& windows);
    void terminated(std::optional<mac::pid_t> pid);
    void schedule();
    void tick();
    double now() const;

    windows::WindowStore& store_;
    Scheduler& scheduler_;
    Outside outside_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    bool running_ = false;
    QuitDetector detector_;
    std::set<mac::pid_t> seen_;
    std::optional<mac::pid_t> pressed_;
    std::uint64_t monitor_ = 0;
    std::uint64_t token_ = 0;
    std::shared_ptr<Timer> timer_;
};

} // namespace dovrane::start
