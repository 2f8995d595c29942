// The parts' factories over the Mac, on services of their own: how the
// tests build a part over the simulated Mac, and what the root's wiring
// starts from before it fills in the closures over the root's services.

#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/KeysMessages.h"
#include "app/LaunchdSupervision.h"
#include "app/Watchdog.h"
#include "desktop/AppActions.h"
#include "desktop/DockBadgesWalk.h"
#include "desktop/MacServices.h"
#include "desktop/MacWindowServices.h"
#include "desktop/MacWindowStore.h"
#include "desktop/SystemSettingsTakeover.h"
#include "mac/Accessibility.h"
#include "mac/AppKit.h"
#include "mac/Clock.h"
#include "mac/Dispatch.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/EventTaps.h"
#include "mac/FileManager.h"
#include "mac/Process.h"
#include "mac/ProcessInfo.h"
#include "mac/ServiceManagement.h"
#include "mac/UserDefaults.h"
#include "mac/WindowServer.h"
#include "mac/Workspace.h"
#include "prefs/PrefsStore.h"
#include "taskbar/Desktops.h"
#include "taskbar/Dock.h"
#include "taskbar/DockBadges.h"
#include "windows/BarAvoider.h"
#include "windows/DragSnapper.h"
#include "windows/GreenButtonTap.h"
#include "windows/WindowStore.h"
#include "windows/WindowsModule.h"
#include "windows/ZOrder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace dovrane::app {

using desktop::Area;
using desktop::axChildren;
using desktop::axFrame;
using desktop::ownServices;

} // namespace dovrane::app

namespace dovrane::windows {

using desktop::Area;
using desktop::ownServices;

namespace {

std::optional<WindowStore::RunningApp>
runningApp(const std::optional<mac::NSRunningApplication>& app) {
    if (!app)
        return std::nullopt;
    // Only the regular activation policy gives true, so accessory and background apps are marked
    // false.
    return WindowStore::RunningApp{app->processIdentifier, app->bundleIdentifier,
                                   app->activationPolicy ==
                                       mac::NSApplicationActivationPolicy::regular};
}

// The space change breaks out to the last return, so the function has a value on every path. A new
// event needs a case of its own, or it would be registered under the space notification.
const char* workspaceName(WindowStore::AppEvent event) {
    switch (event) {
    case WindowStore::AppEvent::launched:
        return mac::NSWorkspaceDidLaunchApplicationNotification;
    case WindowStore::AppEvent::terminated:
        return mac::NSWorkspaceDidTerminateApplicationNotification;
    case WindowStore::AppEvent::activated:
        return mac::NSWorkspaceDidActivateApplicationNotification;
    case WindowStore::AppEvent::spaceChanged:
        break;
    }
    return mac::NSWorkspaceActiveSpaceDidChangeNotification;
}

/// One Accessibility read of a listed window, on its app's queue; none for
/// a window the store no longer lists.
template <typename T>
void readWindow(WindowStore& store, std::uint32_t id,
                std::optional<T> (desktop::AXWindows::*read)(const AXElement&) const,
                std::function<void(std::optional<T>)> then) {
    // `then` gets an answer either way: none, straight away and inside this call, for an unlisted
    // window, or the outcome of the read through `store.fetch`. Callers must be ready for `then`
    // to run before this function returns.
    const auto element = store.element(id);
    if (!element) {
        then(std::nullopt);
        return;
    }
    // The closure takes a copy of the element and its own hold on `ax`, not the store, so the read
    // on the app's queue touches nothing of the store's.
    store.fetch(
        element->pid,
        [element = *element, ax = store.ax(), read] { return ((*ax).*read)(element); },
        std::move(then));
}

} // namespace

ZOrder::Outside ZOrder::Outside::system(std::function<Screens()> screens) {
    Outside o;
    o.onScreenWindows = [list = std::make_shared<desktop::MacWindowServerList>()] {
        return list->targets();
    };
    o.displayAreas = [screens = std::move(screens)] {
        // The screens are asked for on each call and held in `now` for the loop, so one answer
        // describes one arrangement and a display added later shows in the next.
        const Screens now = screens();
        std::vector<DisplayArea> areas;
        for (const Screen& s : now.all())
            areas.push_back({s.id, s.bounds, s.visible, s.visible, s.safeTop});
        return areas;
    };
    return o;
}

} // namespace dovrane::windows

namespace dovrane::desktop {

// Fills in everything the store needs from the Mac, so apps reach it as `RunningApp` records and
// windows through `MacAXWindows` and `MacWindowServerList`. Of these only `MacAXWindows` takes the
// scheduler, whose main loop and main queue its observers need.
windows::WindowStore::Outside windowStoreOutside(mac::Scheduler& scheduler,
                                                 std::function<Screens()> screens) {
    using windows::runningApp;
    using Store = windows::WindowStore;
    Store::Outside o;
    o.ax = std::make_shared<MacAXWindows>(scheduler);
    o.commands = std::make_shared<MacAXWindowCommands>();
    o.runningApplications = [] {
        std::vector<RunningApp> apps;
        // `runningApp` gives none only when handed none, and the list holds real apps, so the
        // result can be dereferenced unchecked.
        for (const auto& app : mac::NSWorkspace::runningApplications())
            apps.push_back(*runningApp(app));
        return apps;
    };
    o.runningApplication = [](Store::pid_t pid) {
        return runningApp(mac::NSRunningApplication::withProcessIdentifier(pid));
    };
    o.frontmostPid = [] {
        const auto front = mac::NSWorkspace::frontmostApplication();
        // 0 stands for no app in front.
        return front ? front->processIdentifier : 0;
    };
    o.addWorkspaceObserver = [](Store::AppEvent event,
                                std::function<void(const std::optional<RunningApp>&)> handler) {
        return mac::NSWorkspace::addObserver(
            windows::workspaceName(event),
            [handler = std::move(handler)](const std::optional<mac::NSRunningApplication>& app) {
                // A notice that names no app, such as a space change, reaches the handler as none.
                handler(runningApp(app));
            });
    };
    o.removeWorkspaceObserver = [](std::uint64_t token) {
        mac::NSWorkspace::removeObserver(token);
    };
    o.windowList = [list = std::make_shared<MacWindowServerList>()] { return list->all(); };
    o.screens = std::move(screens);
    o.pidIsAlive = [](Store::pid_t pid) {
        // Signal 0 delivers nothing and only asks whether the pid could be signalled. `EPERM`
        // means a process is there but may not be signalled by this one, so it counts as alive;
        // another error, such as `ESRCH` for a pid that is gone, doesn't.
        const int error = mac::kill(pid, 0);
        return error == 0 || error == EPERM;
    };
    o.homeFolder = [] { return mac::NSHomeDirectory(); };
    o.ownPid = static_cast<Store::pid_t>(::getpid());
    return o;
}

} // namespace dovrane::desktop

namespace dovrane::windows {

// The closures hold the store and the scheduler by reference, so both must outlive the returned
// outside. Windows are named by id, and where an element is needed it is looked up at the time of
// the call, so a window the store has dropped is met as none.
WindowsModule::Outside WindowsModule::Outside::live(WindowStore& store, Scheduler& scheduler,
                                                    std::function<Screens()> screens) {
    Outside o;
    o.areas = [screens] { return screens().areas(); };
    o.windows = [&store] { return store.windows(); };
    o.state = [&store](std::uint32_t id, std::function<void(std::optional<AXState>)> then) {
        readWindow(store, id, &desktop::AXWindows::state, std::move(then));
    };
    o.setFrame = [&store](std::uint32_t id, Rect frame) { store.setFrame(id, frame); };
    o.setPosition = [&store](std::uint32_t id, Point origin) { store.setPosition(id, origin); };
    o.frame = [&store](std::uint32_t id, std::function<void(std::optional<Rect>)> then) {
        readWindow(store, id, &desktop::AXWindows::frame, std::move(then));
    };
    // Runs a group of reads and writes as one item on the queue of the window's app instead of one
    // item per call. `work` returns a closure, and that is run in the second step of `fetch` with
    // whatever the first step found.
    o.onAppQueue = [&store](std::uint32_t id, QueueWork work) {
        const auto element = store.element(id);
        if (!element) {
            // For an unlisted window the work still runs, at once, with calls that answer none and
            // change nothing. The closure it returns runs too, so a caller waiting on that isn't
            // left hanging.
            WindowCalls none;
            none.state = [] { return std::optional<AXState>(); };
            none.frame = [] { return std::optional<Rect>(); };
            none.setFrame = [](Rect) {};
            none.setPosition = [](Point) {};
            work(none)();
            return;
        }
        store.fetch(
            element->pid,
            [element = *element, ax = store.ax(), commands = store.commands(),
             work = std::move(work)] {
                // These calls borrow the element, `ax` and `commands` by reference from the
                // closure around them. They are good only while `work` runs, so the closure it
                // returns must carry results and not the calls.
                WindowCalls calls;
                calls.state = [&] { return ax->state(element); };
                calls.frame = [&] { return ax->frame(element); };
                calls.setFrame = [&](Rect frame) { commands->setFrame(element, frame); };
                calls.setPosition = [&](Point origin) { commands->setPosition(element, origin); };
                return work(calls);
            },
            [](std::function<void()> then) { then(); });
    };
    o.setMinimised = [&store](std::uint32_t id, bool minimised) {
        store.setMinimised(id, minimised);
    };
    o.onScreen = [list = std::make_shared<desktop::MacWindowServerList>()] {
        return list->onScreen();
    };
    // Uptime doesn't jump when the date or time is changed, so intervals measured with it hold.
    o.now = [&scheduler] { return scheduler.clock().uptime(); };
    o.after = [&scheduler](double seconds, std::function<void()> block) {
        scheduler.mainQueue().asyncAfter(seconds, std::move(block));
    };
    o.focus = [&store](std::uint32_t id) { store.focus(id); };
    o.focusOrder = [&store] { return store.focusHistory(); };
    o.activate = [](std::int32_t pid) {
        if (const auto app = mac::NSRunningApplication::withProcessIdentifier(pid))
            app->activate();
    };
    o.close = [&store](std::uint32_t id) { store.close(id); };
    // The notice leaves the process, so the flag is encoded by `KeysBridge` instead of being
    // handed over as a bool. Posting gives no answer: nothing here shows whether anyone heard it.
    o.capture = [](bool on) {
        const KeysBridge::Notice notice = KeysBridge::encode(KeysBridge::Capture{on});
        mac::DistributedNotificationCenter::defaultCenter().post(notice.name, notice.object,
                                                                 notice.userInfo);
    };
    o.observe = [&scheduler](std::string_view name,
                             std::function<void(const KeysBridge::Notice&)> handler) {
        // Naming the scheduler's main queue makes the handler run there, whichever thread the
        // notice arrives on.
        return mac::DistributedNotificationCenter::defaultCenter().addObserver(
            std::string(name), std::nullopt, &scheduler.mainQueue(),
            [handler = std::move(handler)](const mac::Notification& n) {
                handler({n.name, n.object, n.userInfo});
            });
    };
    o.log = [](std::string_view line) { mac::NSLog(line); };

    // One object serves both closures below, so `systemSettings` and `linearPointer` act on the
    // same takeover. It lives for as long as either closure does.
    const auto takeover = std::make_shared<desktop::SettingsTakeover>();
    o.systemSettings = [takeover](const SettingMap& wanted) { takeover->apply(wanted); };
    o.linearPointer = [takeover](bool on) { takeover->linearPointer(on); };
    o.visibles = [screens] {
        std::vector<Rect> visibles;
        for (const Screen& screen : screens().mainFirst())
            visibles.push_back(screen.visible);
        return visibles;
    };
    o.stageManager = [] {
        constexpr std::string_view domain = "com.apple.WindowManager";
        // The setting belongs to another process, so it is synchronised before the read; otherwise
        // a cached value could be answered after the user has switched it. A missing value, or one
        // that isn't a bool, counts as off.
        mac::preferences::appSynchronize(domain);
        const auto value = mac::preferences::copyAppValue("GloballyEnabled", domain);
        return value && value->asBool() && *value->asBool();
    };
    return o;
}

// `module` is kept by reference and asked only when `stageManager` is called, so it must outlive
// the returned outside but needn't be ready yet when this runs.
DragSnapper::Outside DragSnapper::Outside::live(const WindowsModule& module,
                                                std::function<Screens()> screens) {
    Outside o;
    o.addMonitor = [screens](MouseKind kind,
                             std::function<void(const Mouse&)> handler) -> std::uint64_t {
        // Follows the left button only. A kind that is neither down nor dragged is taken as the
        // release.
        const mac::NSEventMask mask = kind == MouseKind::down ? mac::NSEventMaskLeftMouseDown
                                      : kind == MouseKind::dragged
                                          ? mac::NSEventMaskLeftMouseDragged
                                          : mac::NSEventMaskLeftMouseUp;
        // A global monitor sees events on their way to other apps, not those sent to this one, and
        // it can't change or hold them back.
        return mac::NSEventAddGlobalMonitorForEvents(
            mask, [handler = std::move(handler), screens](const mac::CGEvent& event) {
                // Where the pointer is when the handler runs: the event may
                // have waited on the main queue.
                const Point pointer = screens().toWindowServer(mac::NSEventMouseLocation());
                // The Option key and the time come from the event, so they tell how things stood
                // when it happened, while the pointer is read afresh. `toWindowServer` is needed
                // because AppKit measures from the bottom left and the window server from the top
                // left.
                handler({pointer, (event.flags & mac::flags::alternate) != 0, event.timestamp});
            });
    };
    o.removeMonitor = [](std::uint64_t token) { mac::NSEventRemoveMonitor(token); };
    o.bounds = [list = std::make_shared<desktop::MacWindowServerList>()](std::uint32_t id) {
        return list->bounds(id);
    };
    o.tilingOn = desktop::systemTilingOn;
    // One place decides whether Stage Manager is on: the windows module.
    o.stageManager = [&module] { return module.outside().stageManager(); };
    return o;
}

GreenButtonTap::Outside GreenButtonTap::Outside::live() {
    const auto own = ownServices();
    Outside o;
    o.uptime = [] { return mac::systemClock().uptime(); };
    o.observe = [](std::string_view name, std::function<void()> handler) {
        // No queue is given, so the handler runs on the thread that delivers the notice, not
        // necessarily the main one.
        return mac::DistributedNotificationCenter::defaultCenter().addObserver(
            std::string(name), std::nullopt, nullptr,
            [handler = std::move(handler)](const mac::Notification&) { handler(); });
    };
    o.log = [own](std::string_view line) { own->logs.log(Area::windows, line); };
    o.runTap = desktop::runLeftButtonTap;
    return o;
}

BarAvoider::Outside BarAvoider::Outside::live(WindowStore& store,
                                              std::function<Screens()> screens) {
    Outside o;
    o.screens = std::move(screens);
    o.mouseHeld = [] {
        // Button 0 is the left one. This asks for the state at the moment of the call, so no mouse
        // events need to be followed.
        return mac::CGEventSourceButtonState(mac::CGEventSourceStateID::combinedSessionState, 0);
    };
    o.windows = [&store] { return store.windows(); };
    o.setFrame = [&store](std::uint32_t id, Rect frame) { store.setFrame(id, frame); };
    return o;
}

} // namespace dovrane::windows

namespace dovrane::app {

Watchdog::Outside Watchdog::Outside::system() {
    const auto own = ownServices();
    Outside o;
    // Reads this process's own record from the kernel and tests its traced flag. If the record
    // can't be read, the answer is that no debugger is attached.
    o.isBeingDebugged = [] {
        mac::KinfoProc info;
        return mac::sysctlProcess(::getpid(), info) && (info.p_flag & mac::P_TRACED) != 0;
    };
    o.beginActivity = [](std::uint64_t options, std::string reason) {
        return mac::ProcessInfo::processInfo().beginActivity(options, std::move(reason));
    };
    // A block sent this way runs only once the main thread is free, so a stuck main thread shows
    // as a block that doesn't run.
    o.toMain = [](mac::Block block) { mac::mainQueue().async(std::move(block)); };
    o.log = [own](std::string_view line) { own->logs.log(Area::app, line); };
    // Ends the process with `SIGABRT` at once: no destructors or exit handlers run, so anything
    // worth keeping must be written before the call.
    o.abort = [] { std::abort(); };
    return o;
}

LaunchdSupervision::Outside LaunchdSupervision::Outside::system() {
    const auto own = ownServices();
    Outside o;
    o.status = [](std::string_view plist) {
        // The service's status is cast straight across, so the values of `AgentStatus` must match
        // it number for number.
        return static_cast<AgentStatus>(mac::SMAppService::agent(std::string(plist)).status());
    };
    o.registerService = [](std::string_view plist) {
        return mac::SMAppService::agent(std::string(plist)).registerService();
    };
    o.unregisterService = [](std::string_view plist) {
        return mac::SMAppService::agent(std::string(plist)).unregister();
    };
    o.launchctl = [](const std::vector<std::string>& arguments, bool quiet) -> std::optional<int> {
        mac::LaunchSpec launch("/bin/launchctl", arguments);
        // Quiet silences the tool's output and errors, but its exit status still comes back.
        if (quiet) {
            launch.standardOutput = mac::stream::NullDevice{};
            launch.standardError = mac::stream::NullDevice{};
        }
        const mac::ProcessResult result = mac::run(launch);
        if (!result.launched())
            return std::nullopt;
        // Follows the shell's convention: a normal exit gives its own status, and an end by signal
        // gives 128 plus the signal, so `SIGKILL`, 9, comes back as 137. None is kept for a tool
        // that couldn't be started at all.
        return result.reason == mac::ProcessResult::Reason::exit ? result.status
                                                                 : 128 + result.status;
    };
    o.environment = [] { return mac::currentEnvironment(); };
    o.uid = [] { return static_cast<unsigned>(::getuid()); };
    o.log = [own](std::string_view line) { own->logs.log(Area::app, line); };
    return o;
}

} // namespace dovrane::app

namespace dovrane::taskbar {

namespace {

// A URL and not a path, hence the space written as %20.
constexpr std::string_view missionControlApp = "file:///System/Applications/Mission%20Control.app";
constexpr std::string_view dockDomain = "com.apple.dock";
// Stored under `KeysBridge::appID`, not in `dockDomain`, so it doesn't mix with the Dock's own
// keys.
constexpr std::string_view dockSavedKey = "dockAutohideBefore";

} // namespace

Desktops::Outside Desktops::Outside::system(std::function<dovrane::Screens()> screens) {
    Outside o;
    // The Dock is looked up on each call, because one that has restarted has a new pid and an
    // element made earlier would point at a process that is gone.
    o.dock = []() -> std::optional<Element> {
        const auto docks = mac::NSRunningApplication::runningApplications("com.apple.dock");
        if (docks.empty())
            return std::nullopt;
        return desktop::element(mac::AXUIElementCreateApplication(docks.front().processIdentifier));
    };
    o.openMissionControl = [] { mac::NSWorkspace::openURL(missionControlApp); };
    o.children = [](const Element& e) {
        std::vector<Element> children;
        for (const mac::AXUIElement& child : app::axChildren(desktop::macElement(e)))
            children.push_back(desktop::element(child));
        return children;
    };
    o.identifier = [](const Element& e) -> std::optional<std::string> {
        mac::AXValue value;
        // An element may simply have no identifier, so a failed read is answered with none and
        // isn't logged. A value that isn't text gives the same answer.
        if (mac::AXUIElementCopyAttributeValue(desktop::macElement(e), "AXIdentifier", value) !=
            mac::kAXErrorSuccess)
            return std::nullopt;
        if (const auto* text = std::get_if<std::string>(&value))
            return *text;
        return std::nullopt;
    };
    o.frame = [](const Element& e) { return app::axFrame(desktop::macElement(e)); };
    o.perform = [](const Element& e, const std::string& action) {
        mac::AXUIElementPerformAction(desktop::macElement(e), action);
    };
    // Left in AppKit's coordinates, with the origin at the bottom left. The drag monitor converts
    // the same reading with `toWindowServer`, so the two can't be compared directly.
    o.pointer = [] { return mac::NSEventMouseLocation(); };
    o.screens = [screens = std::move(screens)] {
        // `Screen` here is the type that goes with `Desktops::Outside`, with just a frame and an
        // id, which is why the source type is spelled out as `dovrane::Screen`.
        std::vector<Screen> result;
        for (const dovrane::Screen& s : screens().mainFirst())
            result.push_back({s.frame, s.id});
        return result;
    };
    o.displayUUID = [](std::uint32_t display) { return mac::CGDisplayUUIDString(display); };
    o.managedSpaces = [] { return mac::CGSCopyManagedDisplaySpaces(mac::CGSMainConnectionID()); };
    o.log = [](const std::string& line) { mac::NSLog(line); };
    return o;
}

namespace {

/// The Dock's process id, asked of the workspace again only after an app
/// launched or quit: the badges' read every 5 s would otherwise ask for the
/// running apps each time, on a desktop where nothing started or ended.
/// One for the process, its two observers kept for the process's life.
class DockPidCache {
public:
    static DockPidCache& shared() {
        // Made on first use, which the language guards against two threads at once, and never
        // deleted. The observers capture `this`, so the object has to be there for as long as a
        // notice can come.
        static DockPidCache* const cache = new DockPidCache;
        return *cache;
    }

    // The workspace is asked with the lock released, so a notice arriving meanwhile can get
    // through `forget` without waiting. Two callers may then both ask, which costs a second lookup
    // and nothing more.
    std::optional<std::int32_t> pid() {
        std::uint64_t asked = 0;
        {
            std::lock_guard lock(mutex_);
            if (known_)
                return pid_;
            // Notes how many changes had been seen before asking. If this is 3 and an app quits
            // during the lookup, `changes_` is 4 by the second lock, so the answer is returned but
            // not kept and the next call asks again.
            asked = changes_;
        }
        std::optional<std::int32_t> found;
        const auto docks = mac::NSRunningApplication::runningApplications("com.apple.dock");
        if (!docks.empty())
            found = docks.front().processIdentifier;
        std::lock_guard lock(mutex_);
        // An app that launched or quit while the answer was on its way may
        // have made it stale: it is used, not kept.
        if (changes_ == asked) {
            known_ = true;
            pid_ = found;
        }
        return found;
    }

private:
    DockPidCache() {
        // The launch or quit of any app clears the cache, not just the Dock's, as the handler
        // doesn't look at which app it was.
        for (const char* name : {mac::NSWorkspaceDidLaunchApplicationNotification,
                                 mac::NSWorkspaceDidTerminateApplicationNotification})
            mac::NSWorkspace::addObserver(name, [this](const auto&) { forget(); });
    }

    // The count matters as much as the flag: clearing `known_` alone wouldn't stop a lookup
    // already under way from storing its old answer.
    void forget() {
        std::lock_guard lock(mutex_);
        ++changes_;
        known_ = false;
    }

    // Guards the three fields below, which notices and callers of `pid` may reach from different
    // threads.
    std::mutex mutex_;
    std::uint64_t changes_ = 0;
    // Kept apart from `pid_` because none is an answer too: with no Dock running, that is
    // remembered until the next launch or quit.
    bool known_ = false;
    std::optional<std::int32_t> pid_;
};

} // namespace

DockBadges::Outside DockBadges::Outside::system() {
    Outside o;
    // The cache is reached when the closure is called, not when it is made, so its observers are
    // added on the first request for a pid.
    o.dockPid = [] { return DockPidCache::shared().pid(); };
    o.walk = desktop::walkDockBadges;
    return o;
}

DockTools DockTools::system() {
    DockTools t;
    t.dockAutohide = [] {
        // Other processes write this domain, so it is synchronised before each read. A missing
        // value counts as not hidden.
        mac::preferences::appSynchronize(dockDomain);
        return mac::preferences::appBooleanValue("autohide", dockDomain).value_or(false);
    };
    // The value is handed back as stored, so none, for nothing saved, stays distinct from a saved
    // false.
    t.savedAutohide = [] {
        mac::preferences::appSynchronize(KeysBridge::appID);
        return mac::preferences::copyAppValue(dockSavedKey, KeysBridge::appID);
    };
    t.setSavedAutohide = [](std::optional<PlistValue> value) {
        // The setter returns an error only on failure, and that is logged and goes no further, so
        // the caller isn't told that the value wasn't kept.
        if (const auto error =
                mac::preferences::setAppValue(dockSavedKey, std::move(value), KeysBridge::appID))
            mac::NSLog("Dovrane: " + *error);
    };
    // True only when the tool started and succeeded. Only a failed start is logged here, so a tool
    // that ran and reported failure gives false without a line.
    t.run = [](const std::string& path, const std::vector<std::string>& arguments) {
        const mac::ProcessResult result = mac::run(mac::LaunchSpec(path, arguments));
        if (!result.launched())
            mac::NSLog("Dovrane: " + path + " failed: " + *result.launchError);
        return result.succeeded();
    };
    t.log = [](const std::string& line) { mac::NSLog(line); };
    return t;
}

} // namespace dovrane::taskbar

namespace dovrane::prefs {

using desktop::Area;
using desktop::ownServices;

PrefsStore::Outside PrefsStore::Outside::system() {
    const auto own = ownServices();
    Outside o;
    o.read = [own](std::string_view key) { return own->settings.object(key); };
    o.write = [own](std::string_view key, PlistValue value) {
        own->settings.set(key, std::move(value));
    };
    o.whenWritten = [own](std::function<void()> then) {
        own->settings.whenWritten([then = std::move(then)] {
            // The order matters: the settings are written first, then synchronised, and only then
            // does `then` run. If `then` tells another process to read the preferences, it would
            // otherwise risk reading the old values.
            mac::preferences::appSynchronize(KeysBridge::appID);
            then();
        });
    };
    o.postPrefsChanged = [] {
        // Carries no values, only the news that something changed. Listeners have to read the
        // preferences again, so it belongs after `whenWritten` has called back.
        mac::DistributedNotificationCenter::defaultCenter().post(KeysBridge::prefsChanged);
    };
    // Does nothing here, so a store built on this outside as it stands changes no palette.
    o.setPalette = [](BarTheme) {};
    o.log = [own](std::string_view line) { own->logs.log(Area::prefs, line); };
    return o;
}

} // namespace dovrane::prefs
