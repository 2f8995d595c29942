#pragma once

// The live list of every window of every regular app (this app excepted),
// the focused window and the order windows were focused in, and the window
// operations the rest of the app asks for. Every change goes through `publish`
// and reaches `onChange` and then the listeners, in the order they were
// added. The list is kept current by Accessibility notifications of each
// app, the workspace's notifications and a reconcile pass every 5 s against
// the window server (the observation half, WindowStoreObservation.cpp).
//
// Main thread only. Everything that talks to an app runs on that app's own
// serial Accessibility queue, so a hung app holds up only its own work;
// results come back through the main queue and are checked against the
// state of that moment before they change anything.

#include "DovraneKit/Prefs.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/WindowList.h"
#include "mac/Accessibility.h"
#include "mac/Dispatch.h"
#include "mac/Workspace.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::app {

class WindowStore final {
public:
    using Listener = std::function<void(const std::vector<WindowInfo>&)>;
    using Operation = std::function<void(const mac::AXUIElement&)>;

    /// The platform as the store meets it outside Accessibility.
    struct Outside {
        /// `AXIsProcessTrusted`.
        std::function<bool()> trusted;
        std::function<std::vector<mac::NSRunningApplication>()> runningApplications;
        std::function<std::optional<mac::NSRunningApplication>(mac::pid_t)> runningApplication;
        /// The frontmost application's process id, 0 when there is none.
        std::function<mac::pid_t()> frontmostPid;
        /// Observes a workspace notification; the handler may run on any thread.
        std::function<std::uint64_t(
            std::string_view name,
            std::function<void(const std::optional<mac::NSRunningApplication>&)>)>
            addWorkspaceObserver;
        std::function<void(std::uint64_t token)> removeWorkspaceObserver;
        /// The window server's list of every window; none when it cannot be read.
        std::function<std::optional<std::vector<PlistMap>>()> windowList;
        /// Signal 0 reaches the process, or fails only for lack of permission.
        std::function<bool(mac::pid_t)> pidIsAlive;
        /// Quit on close hears of a close the user asked for, when it runs.
        std::function<void(mac::pid_t pid, double uptime)> userClosedSomething;
        /// The user's home folder, for the window dump.
        std::function<std::string()> homeFolder;
        /// This process, never observed.
        mac::pid_t ownPid = 0;

        static Outside system();
    };

    WindowStore(mac::Scheduler& scheduler, Outside outside);
    ~WindowStore();
    WindowStore(const WindowStore&) = delete;
    WindowStore& operator=(const WindowStore&) = delete;

    /// The one store of the app, on the system's scheduler.
    // ---- what users read
    const std::vector<WindowInfo>& windows() const { return windows_; }
    const std::vector<std::uint32_t>& focusHistory() const { return focusHistory_; }
    std::uint32_t focusedID() const { return focusedID_; }
    std::optional<mac::AXUIElement> element(std::uint32_t id) const;
    bool running() const { return timer_ != nullptr; }

    /// One change hook, called before the listeners; does nothing unless set.
    Listener onChange = [](const std::vector<WindowInfo>&) {};
    /// Adds a change listener; users add one each, when they are made.
    void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }
    /// The modules that use the store; the store itself never reads it.
    std::set<Module> users;

    // ---- observation
    void start();
    void stop();
    /// A user module starts: it joins `users` and the store starts.
    void join(Module user);
    /// A user module stops: it leaves `users`, and the store stops when no
    /// user is left.
    void leave(Module user);

    // ---- acting on windows
    void focus(std::uint32_t id);
    /// Presses the window's close button, telling quit on close first.
    void close(std::uint32_t id);
    /// Runs the operation with the window's element on its app's queue.
    void perform(std::uint32_t id, Operation operation);
    /// Runs `work` on the app's queue, then `then` with its value on the main
    /// thread (dropped when the store has gone).
    template <typename Work, typename Then>
    void fetch(mac::pid_t pid, Work work, Then then) {
        appQueue(pid).async([work = std::move(work), then = std::move(then), alive = weak(),
                             working = std::weak_ptr<int>(working_),
                             &main = scheduler_.mainQueue()]() mutable {
            if (working.expired())
                return;
            auto value = work();
            main.async([alive, then = std::move(then), value = std::move(value)]() mutable {
                if (alive.lock())
                    then(std::move(value));
            });
        });
    }
    /// Writes the list to "Library/Logs/Dovrane-windows.txt" in the home folder.
    void dumpToLog();
    /// The text of the dump.
    std::string dumpText() const;

    // ---- used by the observation and by the tests
    void publish(const WindowEvent& event);
    void refreshFocus();
    mac::Queue& appQueue(mac::pid_t pid);

    // ---- the observation's steps (WindowStoreObservation.cpp)
    enum class OutcomeKind { observer, retry, never };
    struct ObserverOutcome {
        OutcomeKind kind = OutcomeKind::retry;
        mac::AXObserverRef observer;
    };
    void registerApp(const mac::NSRunningApplication& app);
    void finishRegistration(ObserverOutcome outcome, mac::pid_t pid);
    void retryRegistration(mac::pid_t pid);
    void handleNotification(const mac::AXUIElement& element, const std::string& name);
    void rescan(mac::pid_t pid, std::function<void()> completion = {});
    void scheduleRescan(mac::pid_t pid);
    void rescanAll();
    void adoptElements(mac::pid_t pid, const std::vector<mac::AXUIElement>& found);
    void drop(mac::pid_t pid);
    void reconcile();
    void markIgnored(const std::vector<std::uint32_t>& numbers);

    /// The registration back-off of an app: failed attempts in a row and the
    /// wall-clock time before which it is not tried.
    struct Retry {
        int attempts = 0;
        double notBefore = 0;
    };
    const std::map<mac::pid_t, Retry>& retries() const { return retries_; }
    bool observes(mac::pid_t pid) const { return observers_.contains(pid); }
    const std::set<std::uint32_t>& ignored() const { return ignored_; }

private:
    struct Observed {
        mac::AXObserverRef observer;
        mac::CFRunLoopSourceRef source;
    };
    using ScanResult = std::optional<std::vector<std::pair<WindowInfo, mac::AXUIElement>>>;

    std::weak_ptr<int> weak() const { return life_; }
    /// Lets the work queued on the store's queues go undone and waits for
    /// the work in hand, so that none runs once the store has stopped (nor
    /// after what it calls has gone at exit).
    void settleQueues();
    /// The block, run on the main queue unless the store has gone by then.
    void onMain(std::function<void()> block, double after = 0);
    void applyScan(ScanResult result, mac::pid_t pid, const std::vector<std::uint32_t>& known,
                   const std::function<void()>& completion);
    std::optional<std::string> bundleIDOf(mac::pid_t pid) const;
    mac::Queue& windowScanQueue();
    std::shared_ptr<mac::RunLoop> mainLoop() const;
    // The four workspace notifications, on the main thread.
    void launched(const std::optional<mac::NSRunningApplication>& app);
    void terminated(const std::optional<mac::NSRunningApplication>& app);
    void activated(const std::optional<mac::NSRunningApplication>& app);
    void spaceChanged(const std::optional<mac::NSRunningApplication>& app);

    mac::Scheduler& scheduler_;
    Outside outside_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    /// Held by the queues' work while it may run: renewed at each stop.
    std::shared_ptr<int> working_ = std::make_shared<int>(0);

    std::vector<WindowInfo> windows_;
    std::vector<Listener> listeners_;
    std::map<mac::pid_t, Observed> observers_;
    std::map<mac::pid_t, Retry> retries_;
    std::set<mac::pid_t> registering_;
    std::map<mac::pid_t, std::shared_ptr<mac::Queue>> queues_;
    std::map<std::uint32_t, mac::AXUIElement> elements_;
    std::uint32_t focusedID_ = 0;
    std::vector<std::uint32_t> focusHistory_;
    std::set<mac::pid_t> pending_;
    std::set<std::uint32_t> ignored_;
    std::vector<std::uint64_t> tokens_;
    std::shared_ptr<mac::Timer> timer_;
    std::shared_ptr<mac::Queue> windowScanQueue_;
};

// ---- window operations for `WindowStore::perform` (on the app's queue)

/// Restores a minimised window, makes it main, raises it and brings its app
/// forward.
void raiseWindow(const mac::AXUIElement& window);
WindowStore::Operation setWindowMinimised(bool minimised);
/// Size, position, then the size again: an app that limits a window's size
/// by the screen it is on gets the size once the window is where it goes.
WindowStore::Operation setWindowFrame(Rect frame);
void pressCloseButton(const mac::AXUIElement& window);

/// The line of one window in the dump: number, pid, bundle identifier,
/// quoted title, frame, minimised, focused and display, tab-separated.
std::string windowLine(const WindowInfo& window);

} // namespace dovrane::app
