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
#include "DovraneKit/Scheduling.h"
#include "DovraneKit/Screens.h"
#include "DovraneKit/WindowList.h"
#include "desktop/WindowServices.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::windows {

class WindowStore final {
public:
    using Listener = std::function<void(const std::vector<WindowInfo>&)>;
    using pid_t = std::int32_t;
    using RunningApp = desktop::RunningApp;
    /// The workspace's notifications the store follows.
    enum class AppEvent { launched, terminated, activated, spaceChanged };

    /// The platform as the store meets it.
    struct Outside {
        /// Other apps' windows through Accessibility: read, and commanded.
        std::shared_ptr<const desktop::AXWindows> ax;
        std::shared_ptr<const desktop::AXWindowCommands> commands;
        std::function<std::vector<RunningApp>()> runningApplications;
        std::function<std::optional<RunningApp>(pid_t)> runningApplication;
        /// The frontmost application's process id, 0 when there is none.
        std::function<pid_t()> frontmostPid;
        /// Observes a workspace notification; the handler may run on any
        /// thread, with the app the notification names.
        std::function<std::uint64_t(AppEvent,
                                    std::function<void(const std::optional<RunningApp>&)>)>
            addWorkspaceObserver;
        std::function<void(std::uint64_t token)> removeWorkspaceObserver;
        /// The window server's list of every window; none when it cannot be read.
        std::function<std::optional<std::vector<desktop::ListedWindow>>()> windowList;
        /// The displays, read once for each scan.
        std::function<Screens()> screens;
        /// Signal 0 reaches the process, or fails only for lack of permission.
        std::function<bool(pid_t)> pidIsAlive;
        /// Quit on close hears of a close the user asked for, when it runs.
        std::function<void(pid_t pid, double uptime)> userClosedSomething;
        /// The user's home folder, for the window dump.
        std::function<std::string()> homeFolder;
        /// This process, never observed.
        pid_t ownPid = 0;
    };
    /// Runs on the app's queue with the window's element.
    using Operation = std::function<void(const desktop::AXWindowCommands&, const AXElement&)>;

    WindowStore(Scheduler& scheduler, Outside outside);
    ~WindowStore();
    WindowStore(const WindowStore&) = delete;
    WindowStore& operator=(const WindowStore&) = delete;

    /// The one store of the app, on the system's scheduler.
    // ---- what users read
    const std::vector<WindowInfo>& windows() const { return windows_; }
    const std::vector<std::uint32_t>& focusHistory() const { return focusHistory_; }
    std::uint32_t focusedID() const { return focusedID_; }
    std::optional<AXElement> element(std::uint32_t id) const;
    /// The service the store reads windows through; work on an app's queue
    /// holds it, since that work may outlive the store.
    const std::shared_ptr<const desktop::AXWindows>& ax() const { return outside_.ax; }
    /// The commands the store sends windows, held as `ax` is.
    const std::shared_ptr<const desktop::AXWindowCommands>& commands() const {
        return outside_.commands;
    }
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
    /// Size, position, then size again, on the app's queue.
    void setFrame(std::uint32_t id, Rect frame);
    void setPosition(std::uint32_t id, Point origin);
    void setMinimised(std::uint32_t id, bool minimised);
    /// Runs `work` on the app's queue, then `then` with its value on the main
    /// thread (dropped when the store has gone).
    template <typename Work, typename Then>
    void fetch(pid_t pid, Work work, Then then) {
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
    Queue& appQueue(pid_t pid);

    // ---- the observation's steps (WindowStoreObservation.cpp)
    using ObserverOutcome = desktop::AXWindows::Observation;
    void registerApp(const RunningApp& app);
    void finishRegistration(ObserverOutcome outcome, pid_t pid);
    void retryRegistration(pid_t pid);
    void handleNotification(const AXElement& element, const std::string& name);
    void rescan(pid_t pid, std::function<void()> completion = {});
    void scheduleRescan(pid_t pid);
    void rescanAll();
    void adoptElements(pid_t pid, const std::vector<AXElement>& found);
    void drop(pid_t pid);
    void reconcile();
    void markIgnored(const std::vector<std::uint32_t>& numbers);

    /// The registration back-off of an app: failed attempts in a row and the
    /// wall-clock time before which it is not tried.
    struct Retry {
        int attempts = 0;
        double notBefore = 0;
    };
    const std::map<pid_t, Retry>& retries() const { return retries_; }
    bool observes(pid_t pid) const { return observers_.contains(pid); }
    const std::set<std::uint32_t>& ignored() const { return ignored_; }

private:
    using ScanResult = std::optional<desktop::AXWindows::Found>;

    std::weak_ptr<int> weak() const { return life_; }
    /// Lets the work queued on the store's queues go undone and waits for
    /// the work in hand, so that none runs once the store has stopped (nor
    /// after what it calls has gone at exit).
    void settleQueues();
    /// The block, run on the main queue unless the store has gone by then.
    void onMain(std::function<void()> block, double after = 0);
    void applyScan(ScanResult result, pid_t pid, const std::vector<std::uint32_t>& known,
                   const std::function<void()>& completion);
    /// What a scan of an app found, as the change of the list it makes;
    /// none when the app is no longer observed or could not be read.
    std::optional<WindowEvent> takeScan(ScanResult result, pid_t pid,
                                        const std::vector<std::uint32_t>& known);
    /// A scan of an app: the windows known before it, and the work that
    /// reads them on the app's queue.
    struct ScanRequest {
        std::vector<std::uint32_t> known;
        std::function<ScanResult()> work;
    };
    ScanRequest scanRequest(pid_t pid) const;
    /// Every observed app scanned at once, the list published once.
    void rescanBatch();
    void publishList(std::vector<WindowInfo> next);
    std::optional<std::string> bundleIDOf(pid_t pid) const;
    /// The displays of the records a scan makes.
    desktop::WindowDisplays displays() const;
    Queue& windowScanQueue();
    // The four workspace notifications, on the main thread.
    void launched(const std::optional<RunningApp>& app);
    void terminated(const std::optional<RunningApp>& app);
    void activated(const std::optional<RunningApp>& app);
    void spaceChanged(const std::optional<RunningApp>& app);

    Scheduler& scheduler_;
    Outside outside_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    /// Held by the queues' work while it may run: renewed at each stop.
    std::shared_ptr<int> working_ = std::make_shared<int>(0);

    std::vector<WindowInfo> windows_;
    std::vector<Listener> listeners_;
    /// Each observed app's observation, kept alive while it is observed.
    std::map<pid_t, std::shared_ptr<void>> observers_;
    std::map<pid_t, Retry> retries_;
    /// The bundle identifier of each registered app, as it registered: a
    /// process keeps its bundle, and every rescan needs it.
    std::map<pid_t, std::optional<std::string>> bundleIDs_;
    std::set<pid_t> registering_;
    std::map<pid_t, std::shared_ptr<Queue>> queues_;
    std::map<std::uint32_t, AXElement> elements_;
    std::uint32_t focusedID_ = 0;
    std::vector<std::uint32_t> focusHistory_;
    std::set<pid_t> pending_;
    /// A scan of every app is due.
    bool batchDue_ = false;
    std::set<std::uint32_t> ignored_;
    std::vector<std::uint64_t> tokens_;
    std::shared_ptr<Timer> timer_;
    std::shared_ptr<Queue> windowScanQueue_;
};

/// The line of one window in the dump: number, pid, bundle identifier,
/// quoted title, frame, minimised, focused and display, tab-separated.
std::string windowLine(const WindowInfo& window);

} // namespace dovrane::windows
