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
#include "windows/WindowStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovrane::start {

class QuitOnCloseModule final : public app::ModuleController {
public:
    using pid_t = std::int32_t;

    /// An event the monitor hears, as far as the module looks at it.
    struct Event {
        enum class Kind { other, leftMouseDown, leftMouseUp, keyDown };
        Kind kind = Kind::other;
        /// Window-server space.
        Point location;
        /// Command is held.
        bool command = false;
        /// What the key types, with Shift's effect.
        std::u16string characters;
    };

    /// A running app, as far as the module looks at it.
    struct RunningApp {
        std::optional<std::string> bundleID;
        /// A regular app, one with windows in the Dock's sense.
        bool regular = true;
        bool terminated = false;
    };

    /// Which of the window server's lists: the windows on screen without
    /// the desktop's, or every window.
    enum class Listing { onScreen, all };
    /// One entry of the window server's list; each field none when the
    /// entry lacks it or has it in another form.
    struct ListEntry {
        /// The owner's process, when it fits one.
        std::optional<pid_t> owner;
        std::optional<std::int64_t> number;
        std::optional<std::int64_t> layer;
        bool onScreen = false;
        std::optional<double> alpha;
        /// Window-server space.
        std::optional<Rect> bounds;
    };

    /// An attribute's value through Accessibility, in the forms the module
    /// reads; anything else is empty.
    using AXAnswer = std::variant<std::monostate, bool, std::int64_t, std::string, AXElement,
                                  std::vector<AXElement>>;
    /// How an Accessibility call went.
    enum class AXResult { success, noValue, actionUnsupported, failed };

    struct Outside {
        // ---- the main thread
        /// A global monitor of left mouse down and up and key down; 0 when
        /// the system refuses it.
        std::function<std::uint64_t(std::function<void(const Event&)>)> addEventMonitor;
        std::function<void(std::uint64_t)> removeEventMonitor;
        /// Observes terminated applications; the handler may run on any thread.
        std::function<std::uint64_t(std::function<void(std::optional<pid_t>)>)> observeTerminations;
        std::function<void(std::uint64_t)> stopObservingTerminations;
        /// The frontmost application's process, 0 when there is none.
        std::function<pid_t()> frontmostPid;
        std::function<std::optional<RunningApp>(pid_t)> runningApplication;
        /// The quit-on-close settings now.
        std::function<QuitPrefs()> prefs;

        // ---- any thread
        /// The window server's list, front to back; none when it cannot be
        /// read.
        std::function<std::optional<std::vector<ListEntry>>(Listing)> windowList;
        /// `CGSCopySpacesForWindows` on the main connection; none when it
        /// gives no list.
        std::function<std::optional<std::vector<std::uint64_t>>(int mask,
                                                                std::vector<std::uint32_t>)>
            spacesForWindows;
        /// The app's element (`AXUIElementCreateApplication`).
        std::function<AXElement(pid_t)> application;
        std::function<AXResult(const AXElement&, std::string_view, AXAnswer&)> copyAttribute;
        std::function<AXResult(const AXElement&, std::string_view)> perform;
        /// The polite request to quit.
        std::function<void(pid_t)> terminate;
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
    void userClosedSomething(pid_t pid, double uptime);

    /// The event monitor's handler: a left mouse-down notes the owner of the
    /// window under the pointer, its mouse-up makes that a close action;
    /// Command-W is one for the frontmost app.
    void handleEvent(const Event& event);
    /// The owner under the pointer at the last left mouse-down.
    std::optional<pid_t> pressed() const { return pressed_; }

    /// The owner of the frontmost on-screen window holding `point`
    /// (window-server space) that is not wholly transparent; none without one.
    static std::optional<pid_t> ownerUnder(const std::vector<ListEntry>& onScreen, Point point);

    /// Why the app must be kept open, checked in this order: its windows
    /// through Accessibility, its windows on screen, its windows on other
    /// Spaces. None: it may quit.
    static std::optional<std::string> reasonToKeep(const Outside& outside, pid_t pid);
    /// Presses the app's Quit item (Command-Q in one of its menus); false
    /// when nothing was pressed, so the caller terminates it. A disabled
    /// Quit counts as done: the app is left alone.
    static bool pressQuit(const Outside& outside, pid_t pid, const std::string& name);

private:
    void windowsChanged(const std::vector<WindowInfo>& windows);
    void terminated(std::optional<pid_t> pid);
    void schedule();
    void tick();
    double now() const;

    windows::WindowStore& store_;
    Scheduler& scheduler_;
    Outside outside_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    bool running_ = false;
    QuitDetector detector_;
    std::set<pid_t> seen_;
    std::optional<pid_t> pressed_;
    std::uint64_t monitor_ = 0;
    std::uint64_t token_ = 0;
    std::shared_ptr<Timer> timer_;
};

} // namespace dovrane::start
