// The taskbar and the keyboard module over the Mac: the bars' screens,
// windows, apps and workspace, the Dock; the helper's agent, its settings
// and notices, and the hot keys it put aside.

#include "DovraneKeys/SymbolicHotKeys.h"
#include "DovraneKit/KeysBridge.h"
#include "app/AppRoot.h"
#include "app/LaunchdSupervision.h"
#include "desktop/AppActions.h"
#include "desktop/Wiring.h"
#include "mac/Accessibility.h"
#include "mac/AppKit.h"
#include "mac/Bundle.h"
#include "mac/Clock.h"
#include "mac/Dispatch.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/Log.h"
#include "mac/Process.h"
#include "mac/ServiceManagement.h"
#include "mac/SymbolicHotKeys.h"
#include "mac/UserDefaults.h"
#include "mac/WindowServer.h"
#include "mac/Workspace.h"
#include "taskbar/Dock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace dovrane::desktop {

using namespace app;
using namespace windows;

namespace {

taskbar::AppIcon iconOf(const mac::NSWorkspace::NSImage& image) {
    return {image.iconName, image.name, image.seed};
}

/// The helper's own routine, built into the app too: everything it turned
/// off and recorded goes back on.
void restoreSymbolicHotKeys(const Logs& logs) {
    // The routine is given the app's means to do its work, but the helper's defaults domain,
    // `keys::keysID`: the record of what was turned off was written there, and the app's own
    // domain does not hold it.
    keys::SymbolicHotKeys::Outside o;
    o.isEnabled = [](std::int32_t id) { return mac::CGSIsSymbolicHotKeyEnabled(id); };
    o.setEnabled = [](std::int32_t id, bool on) {
        return mac::CGSSetSymbolicHotKeyEnabled(id, on);
    };
    o.read = [](std::string_view key) { return mac::preferences::copyAppValue(key, keys::keysID); };
    o.write = [](std::string_view key, std::optional<PlistValue> value) {
        mac::preferences::setAppValue(key, std::move(value), keys::keysID);
    };
    o.synchronize = [] { mac::preferences::appSynchronize(keys::keysID); };
    o.bootTime = [] { return mac::systemClock().bootTime(); };
    o.log = logs.to(Area::keyboard);
    // The empty argument asks for no hot key to be off, so those recorded as turned off are
    // switched on again.
    keys::SymbolicHotKeys(std::move(o)).applySymbolicHotKeys({});
}

/// The pid of launchd's running instance of `label`, else 0.
pid_t runningInstance(std::string_view label) {
    // Names the service in the user's own login domain, for example "gui/501/" followed by the
    // label for user 501.
    mac::LaunchSpec launch("/bin/launchctl", {"print", "gui/" + std::to_string(::getuid()) + "/" +
                                                           std::string(label)});
    launch.standardOutput = mac::stream::Capture{};
    launch.standardError = mac::stream::NullDevice{};
    // Waits for launchctl to finish, so callers keep this off the main thread.
    const mac::ProcessResult result = mac::run(launch);
    // The number is read from the tool's printed text. "pid = " is six characters long, hence the
    // 6 below, and atoi stops at the first character that is not a digit: "pid = 512" followed by
    // a line break gives 512.
    const auto at = result.standardOutput.find("pid = ");
    // A job that is loaded but not running prints no such line, and an unknown label makes the
    // command fail. Both give 0, which callers take as no helper.
    return result.succeeded() && at != std::string::npos
               ? static_cast<pid_t>(std::atoi(result.standardOutput.c_str() + at + 6))
               : 0;
}

} // namespace

taskbar::TaskbarModule::Outside wireTaskbar(AppRoot& root) {
    taskbar::TaskbarModule::Outside o;
    // Returns a reference into the preferences store, so a caller sees the current values but
    // should not keep the reference across a change.
    o.prefs = [&root]() -> const TaskbarPrefs& { return root.prefs.prefs().taskbar; };
    o.subscribePrefs = [&root](std::function<void()> changed) {
        // The new values are dropped on the way: the module is told that something changed and
        // reads it through `prefs`. Delivery is on a later turn of the main queue.
        return root.prefs.sinkLater(root.scheduler.mainQueue(),
                                    [changed](const Prefs&) { changed(); });
    };
    o.screens = [&root] {
        std::vector<taskbar::BarScreen> screens;
        // The main screen leads the list, so code that takes the first bar gets the one on the
        // main screen.
        for (const Screen& s : root.screens.current().mainFirst())
            screens.push_back({s.frame, s.visibleFrame, s.id});
        return screens;
    };
    o.observeScreens = [&root](std::function<void()> changed) {
        return root.screens.subscribe(std::move(changed));
    };
    o.pointer = [] { return mac::NSEventMouseLocation(); };
    // The store's own list, not a copy. It can change with the next window event, so it should not
    // be held past the current turn.
    o.windows = [&root]() -> const std::vector<WindowInfo>& { return root.windowStore.windows(); };
    o.addWindowListener = [&root](std::function<void()> changed) {
        root.windowStore.addListener([changed](const std::vector<WindowInfo>&) { changed(); });
    };
    o.useWindows = [&root](bool use) {
        WindowStore& store = root.windowStore;
        // The set of users decides how long the store runs. Here the taskbar enters itself and
        // starts the store, whether or not another module has done so before.
        if (use) {
            store.users.insert(Module::taskbar);
            store.start();
        } else {
            store.users.erase(Module::taskbar);
            // Stopped when the last user has gone, so turning the taskbar off does not take the
            // windows away from the switcher.
            if (store.users.empty())
                store.stop();
        }
    };
    o.focusWindow = [&root](std::uint32_t id) { root.windowStore.focus(id); };
    o.minimiseWindow = [&root](std::uint32_t id, bool on) {
        root.windowStore.setMinimised(id, on);
    };
    o.closeWindow = [&root](std::uint32_t id) { root.windowStore.close(id); };
    o.activateApp = [](const std::string& bundleID) { desktop::activateApp(bundleID); };
    o.openNewInstance = [](const std::optional<std::string>& bundleID) {
        desktop::openNewInstance(bundleID);
    };
    o.pressNewWindow = [&root](std::int32_t pid, const std::optional<std::string>& bundleID) {
        desktop::pressNewWindow(root.scheduler, pid, bundleID);
    };
    o.isRunning = [](std::int32_t pid) {
        return mac::NSRunningApplication::withProcessIdentifier(pid).has_value();
    };
    o.runningApp = [](const std::string& bundleID) -> std::optional<std::int32_t> {
        const auto apps = mac::NSRunningApplication::runningApplications(bundleID);
        // Several instances can share one identifier; the first one listed stands for the app.
        if (apps.empty())
            return std::nullopt;
        return apps.front().processIdentifier;
    };
    o.terminate = [](std::int32_t pid) {
        // A process that has already gone is passed over. terminate() is a request to quit, which
        // the app may delay or refuse, for instance over unsaved work.
        if (const auto app = mac::NSRunningApplication::withProcessIdentifier(pid))
            app->terminate();
    };
    o.makeStartMenu = startMenuMaker(root);
    o.makeGroupList =
        [&root](taskbar::BarActions& actions,
                std::function<void()> openChanged) -> std::unique_ptr<taskbar::GroupListHandle> {
        // Looked up when a list is needed, not at wiring time, so views filled in later still
        // count. The panel and peek makers below do the same.
        const auto& make = root.views.groupList;
        return make ? make(actions, std::move(openChanged)) : nullptr;
    };
    o.makePanel =
        [&root](const taskbar::BarScreen& screen, std::uint32_t display, const TaskbarPrefs& prefs,
                taskbar::BarActions& actions) -> std::unique_ptr<taskbar::BarPanelHandle> {
        const auto& make = root.views.barPanel;
        auto panel = make ? make(screen, display, prefs, actions) : nullptr;
        // The start-up milestone is reported only for a panel that was really made; without a view
        // for the bars it is not reached.
        if (panel)
            root.stalls.reached("the bars are on screen");
        return panel;
    };
    o.appLocation = [](const std::string& bundleID) {
        return mac::NSWorkspace::urlForApplication(bundleID);
    };
    o.iconForFile = [](const std::string& path) -> std::optional<taskbar::AppIcon> {
        return iconOf(mac::NSWorkspace::iconForFile(path));
    };
    o.runningAppIcon = [](std::int32_t pid) -> std::optional<taskbar::AppIcon> {
        const auto image = mac::NSWorkspace::iconOfRunningApplication(pid);
        if (!image)
            return std::nullopt;
        return iconOf(*image);
    };
    o.appDisplayName = [](const std::optional<std::string>& bundleID,
                          std::optional<std::int32_t> pid) {
        return desktop::appDisplayName(bundleID, pid);
    };
    // One thread asks the workspace for every face the bars show.
    o.background = [queue = std::shared_ptr<Queue>(root.scheduler.makeSerialQueue(
                        "uk.co.kestovan.dovrane.faces", QoS::utility))](std::function<void()> job) {
        // A serial queue, so jobs run one after another in the order given and off the main
        // thread. The closure shares ownership of the queue, which lives as long as any copy of
        // it.
        queue->async(std::move(job));
    };
    // The way back for the results of `background`, since the bars may be touched on the main
    // thread alone.
    o.onMain = [&root](std::function<void()> block) {
        root.scheduler.mainQueue().async(std::move(block));
    };
    o.appToOpen = [](const std::string& path) {
        return mac::NSWorkspace::urlForApplicationToOpen(path);
    };
    o.open = [](const std::string& path, const std::optional<std::string>& app,
                std::function<void(std::optional<std::int32_t>)> done) {
        // Reduces the workspace's answer to a process number, or none when the open failed. The
        // error text is not passed on. It has a name because both branches below use it.
        const auto completion =
            [done = std::move(done)](std::optional<mac::NSRunningApplication> running,
                                     std::optional<std::string>) {
                done(running ? std::optional(running->processIdentifier) : std::nullopt);
            };
        // With an app given, the path is a document for that app to open; without one, the path is
        // itself the application to launch.
        if (app)
            mac::NSWorkspace::open(path, *app, {}, completion);
        else
            mac::NSWorkspace::openApplication(path, {}, completion);
    };
    o.reveal = [&root](const std::string& path) { root.services.apps.reveal({path}); };
    o.makeFrontmost = [&root](std::int32_t pid) {
        root.services.ax.setAttribute(root.services.ax.application(pid), "AXFrontmost", true);
    };
    o.log = root.services.logs.to(Area::taskbar);
    o.dismissPreviews = [&root] { root.previews.dismiss(); };
    o.barMenu = [&root] {
        // Built afresh each time the menu is asked for, so check marks and enabled states match
        // the preferences of that moment.
        std::vector<taskbar::MenuItem> menu;
        for (const taskbar::QuickMenuItem& item :
             taskbar::QuickMenu::items(barMenuEntries(root.prefs.prefs()))) {
            taskbar::MenuItem entry{item.title,   nullptr,      item.keyEquivalent,
                                    item.checked, item.enabled, item.separator};
            // Entries without an action, such as separators, keep the null from above. The others
            // copy their action into the closure, because `item` is gone by the time the user
            // picks one.
            if (item.action)
                entry.action = [&root, action = *item.action] { root.quickMenu.run(action); };
            menu.push_back(std::move(entry));
        }
        return menu;
    };
    o.editTaskbar = [&root](const std::function<void(TaskbarPrefs&)>& edit) {
        // The edit is given the taskbar's part of the preferences and leaves the rest untouched,
        // yet it goes through the store's one way of changing them, so subscribers hear of it.
        root.prefs.modify([&](Prefs& p) { edit(p.taskbar); });
    };
    o.hideDock = [&root] { root.dock.hide(); };
    o.restoreDock = [&root] { root.dock.restore(); };
    o.barsRebuilt = [&root] {
        // Made at the first rebuild and then kept, so later rebuilds reuse the same avoider and do
        // not add a second one listening to the window store.
        if (!root.barAvoider) {
            BarAvoider::Outside avoiding =
                BarAvoider::Outside::live(root.windowStore, root.screens.source());
            avoiding.position = [&root] { return root.prefs.prefs().taskbar.position; };
            root.barAvoider.emplace(
                root.scheduler, root.windowStore,
                [&root] {
                    // With the option off there are no frames to keep clear of. The avoider stays
                    // in place and finds nothing to do, so turning the option on again needs no
                    // rewiring.
                    if (!root.prefs.prefs().taskbar.keepWindowsClear)
                        return std::vector<Rect>{};
                    return root.taskbar.barFrames();
                },
                std::move(avoiding));
        }
        // The targets remembered from before belong to the old bar frames. They are forgotten
        // first, and then the windows are checked at once, without waiting for the next window
        // event.
        root.barAvoider->lastTarget.clear();
        root.barAvoider->check(root.windowStore.windows());
    };
    o.readBadges = [&root](bool on) {
        if (on)
            root.badges.start();
        else
            root.badges.stop();
    };
    o.badge = [&root](const std::string& bundleID) { return root.badges.badge(bundleID); };
    o.onBadges = [&root](std::function<void(const std::vector<std::string>&)> changed) {
        // There is one slot for this callback, so a second subscriber would replace the first.
        root.badges.onChange = std::move(changed);
    };
    o.makePeek = [&root]() -> std::unique_ptr<taskbar::DesktopPeek> {
        const auto& make = root.views.desktopPeek;
        return make ? make() : nullptr;
    };
    o.after = [&root](double seconds, std::function<void()> fire) {
        // A timer that fires once. It is returned to the caller, who can therefore hold on to it,
        // unlike a block queued on the main queue.
        return root.scheduler.scheduleTimer(seconds, false,
                                            [fire = std::move(fire)](Timer&) { fire(); });
    };
    o.dockShowDesktop = [] { mac::CoreDockSendNotification("com.apple.showdesktop.awake"); };
    return o;
}

tray::MacTray::App wireTray(AppRoot& root) {
    tray::MacTray::App o;
    o.taskbarPrefs = [&root]() -> const TaskbarPrefs& { return root.prefs.prefs().taskbar; };
    o.settingsChanges = [&root](std::function<void()> changed) {
        // The store publishes before it stores; a later turn of the main
        // queue reads the stored value.
        return root.prefs.sinkLater(root.scheduler.mainQueue(),
                                    [changed = std::move(changed)](const Prefs&) { changed(); });
    };
    o.appIcon = [&root](const std::string& bundleID, std::int32_t pid) {
        // Goes through the taskbar, so the tray and the bars get an app's icon from one source.
        return root.taskbar.appIcon(bundleID, pid);
    };
    o.listsWindowOf = [&root](std::int32_t pid) {
        const auto& windows = root.windowStore.windows();
        // True as soon as one listed window belongs to the process; with no windows listed the
        // answer is false.
        return std::any_of(windows.begin(), windows.end(),
                           [pid](const WindowInfo& w) { return w.pid == pid; });
    };
    return o;
}

keyboard::KeyboardModule::Outside wireKeyboard(AppRoot& root) {
    using Module = keyboard::KeyboardModule;
    // Makes the service object anew at each call, so the status and the unregistering below do not
    // work from an object kept since start-up.
    const auto agent = [] { return mac::SMAppService::agent(std::string(Module::plist)); };
    keyboard::KeyboardModule::Outside o;
    // The helper's pid as the last watch found it, so that stopping need not
    // ask launchd again while that helper still runs.
    const auto watchedHelper = std::make_shared<std::atomic<pid_t>>(0);
    o.agentStatus = [agent] {
        // The status is carried over by its number, so the values of the two enumerations must
        // stay in step.
        return keyboard::KeyboardModule::AgentStatus(int(agent().status()));
    };
    o.ensureRegistered = [&root] {
        LaunchdSupervision(wireLaunchd(root, Area::keyboard))
            .ensureAgentRegistered(Module::plist, Module::label);
    };
    o.unregister = [agent, watchedHelper] {
        // The helper owns the hot keys and their record while it runs, and
        // puts them back as it leaves: the app touches them only once it
        // has gone, or a few seconds on for one that hangs.
        pid_t helper = watchedHelper->load();
        // The remembered number is used only while that process exists. Otherwise launchd is
        // asked, which covers a helper that was restarted and a watch that had no answer yet.
        if (helper <= 0 || !mac::processExists(helper))
            helper = runningInstance(Module::label);
        // The process number has to be known before this line, because launchd no longer lists the
        // job afterwards. The wait that follows takes at most 1000 steps of 5 milliseconds, about
        // five seconds, and is skipped when no helper was found. It blocks its thread.
        auto error = agent().unregister();
        // Looked at often: the quit waits on nothing else meanwhile.
        for (int tries = 0; helper > 0 && mac::processExists(helper) && tries < 1000; ++tries)
            ::usleep(5'000);
        // This is the outcome of unregistering alone; a helper still there after the wait is not
        // reported.
        return error;
    };
    o.openLoginItems = [] { mac::SMAppService::openSystemSettingsLoginItems(); };
    o.setupVisible = [&root] { return root.setupSlot.isVisible(); };
    o.bundleBuild = [] { return mac::Bundle::main().string("CFBundleVersion"); };
    // Through the app's settings, which write after the turn off the main
    // thread: a write straight to the domain waits for the disk, a second
    // or more while it is busy.
    o.readString = [&root](std::string_view key) -> std::optional<std::string> {
        const auto value = root.services.settings.object(key);
        // A value of another type under this key is treated as missing, so the caller starts over
        // and does not misread it.
        if (!value || !value->asString())
            return std::nullopt;
        return *value->asString();
    };
    // No value removes the key, so a later read finds it absent and not an empty text.
    o.writeString = [&root](std::string_view key, std::optional<std::string> value) {
        if (value)
            root.services.settings.set(key, PlistValue(std::move(*value)));
        else
            root.services.settings.remove(key);
    };
    o.launchctl = [](const std::vector<std::string>& arguments) -> std::optional<std::string> {
        mac::LaunchSpec launch("/bin/launchctl", arguments);
        launch.standardError = mac::stream::NullDevice{};
        // Returns once the tool has started and does not wait for it. The caller learns whether it
        // could be launched, not how it ended.
        const auto started = mac::ChildProcess::start(launch);
        if (!started.process)
            return started.error;
        return std::nullopt;
    };
    o.hidutil = [](const std::vector<std::string>& arguments) -> std::optional<std::string> {
        mac::LaunchSpec launch("/usr/bin/hidutil", arguments);
        launch.standardOutput = mac::stream::NullDevice{};
        // Unlike launchctl above, this waits for the tool to finish. The answer is again the
        // launch error alone; the exit status is not part of it.
        const mac::ProcessResult result = mac::run(launch);
        return result.launchError;
    };
    o.restoreHotKeys = [&root] { restoreSymbolicHotKeys(root.services.logs); };
    o.offMain = [queue = std::shared_ptr(root.scheduler.makeSerialQueue(
                     "uk.co.kestovan.dovrane.keys.stop", QoS::utility)),
                 &root](std::function<void()> work, std::function<void()> done) {
        // `done` is queued from inside the job, so it reaches the main queue after `work` has
        // returned. The queue is serial: a second stop waits for the first and cannot overlap it.
        queue->async([work = std::move(work), done = std::move(done), &root]() mutable {
            work();
            root.scheduler.mainQueue().async(std::move(done));
        });
    };
    o.watchHelper = [watchedHelper](std::function<void()> ended) -> std::shared_ptr<void> {
        // Asking launchd for the pid runs launchctl and waits for it: not on
        // the main thread. The watch starts once the answer is back, unless
        // it was let go by then.
        auto watch = std::make_shared<std::shared_ptr<void>>();
        // The job holds the watch weakly. A strong hold would keep it alive after the caller had
        // let go, and the exit would then be reported to someone no longer interested.
        mac::globalQueue(QoS::utility)
            .async([slot = std::weak_ptr(watch), ended = std::move(ended),
                    watchedHelper]() mutable {
                const pid_t helper = runningInstance(Module::label);
                // With no helper running there is nothing to watch, and `ended` is not called.
                if (helper <= 0)
                    return;
                // Stored from a background thread and read by `unregister`, possibly on another,
                // hence the atomic.
                watchedHelper->store(helper);
                mac::mainQueue().async([slot, helper, ended = std::move(ended)]() mutable {
                    // The real watch is placed inside the object the caller already holds, so
                    // letting go of that one object ends both. If it went while launchd was being
                    // asked, the lock fails and no watch is made.
                    if (const auto held = slot.lock())
                        *held = mac::watchProcessExit(helper, mac::mainQueue(), std::move(ended));
                });
            });
        // Handed back still empty; it is filled on the main queue if a helper is found.
        return watch;
    };
    o.uid = [] { return unsigned(::getuid()); };
    o.post = [](const KeysBridge::Message& message) {
        const KeysBridge::Notice notice = KeysBridge::encode(message);
        mac::DistributedNotificationCenter::defaultCenter().post(notice.name, notice.object,
                                                                 notice.userInfo);
    };
    o.observe =
        [](std::string_view name,
           std::function<void(const std::optional<std::string>&, const PlistMap&)> handler) {
            // No queue is named, so the handler runs where the notification centre delivers the
            // notice and is not queued a second time.
            return mac::DistributedNotificationCenter::defaultCenter().addObserver(
                std::string(name), std::nullopt, nullptr,
                [handler = std::move(handler)](const mac::Notification& n) {
                    handler(n.object, n.userInfo);
                });
        };
    // These three are the key's own entry points in the taskbar, separate from those the mouse and
    // the menus use, such as `toggleDesktop`.
    o.startMenu = [&root] { root.taskbar.startMenuKey(); };
    o.focusButton = [&root](std::optional<long long> index) { root.taskbar.focusButtonKey(index); };
    o.showDesktop = [&root] { root.taskbar.showDesktopKey(); };
    o.log = root.services.logs.to(Area::keyboard);
    return o;
}

taskbar::Desktops::Outside wireDesktops(AppRoot& root) {
    // Takes the system's services as they are, over the app's shared source of screens, and
    // replaces the log alone. Its lines go under the taskbar's area.
    taskbar::Desktops::Outside o = taskbar::Desktops::Outside::system(root.screens.source());
    o.log = [&root](const std::string& line) { root.services.logs.log(Area::taskbar, line); };
    return o;
}

} // namespace dovrane::desktop
