#include "taskbar/TaskbarModule.h"

#include "DovraneKit/TaskbarButtons.h"
#include "app/AppActions.h"
#include "mac/Accessibility.h"
#include "mac/AppKit.h"
#include "mac/Dispatch.h"
#include "mac/Log.h"
#include "mac/Workspace.h"
#include "prefs/PrefsStore.h"
#include "switcher/TaskbarPreviews.h"
#include "taskbar/Dock.h"
#include "taskbar/DockBadges.h"
#include "taskbar/QuickMenu.h"
#include "windows/BarAvoider.h"
#include "windows/WindowStore.h"

namespace dovrane::app {

namespace {

taskbar::AppIcon iconOf(const mac::NSWorkspace::NSImage& image) {
    return {image.iconName, image.name, image.seed};
}

} // namespace

TaskbarModule::Outside TaskbarModule::Outside::system() {
    Outside o;
    o.prefs = [] { return PrefsStore::shared().prefs().taskbar; };
    o.subscribePrefs = [](std::function<void()> changed) {
        return PrefsStore::shared().sinkLater(mac::mainQueue(),
                                              [changed](const Prefs&) { changed(); });
    };
    o.screens = [] {
        std::vector<taskbar::BarScreen> screens;
        for (const mac::NSScreen& s : mac::NSScreens())
            screens.push_back({s.frame, s.visibleFrame, s.number});
        return screens;
    };
    o.observeScreens = [](std::function<void()> changed) {
        const std::uint64_t token = mac::addScreenParametersObserver(std::move(changed));
        return mac::Subscription([token] { mac::removeScreenParametersObserver(token); });
    };
    o.pointer = [] { return mac::NSEventMouseLocation(); };
    o.windows = []() -> const std::vector<WindowInfo>& { return WindowStore::shared().windows(); };
    o.addWindowListener = [](std::function<void()> changed) {
        WindowStore::shared().addListener([changed](const std::vector<WindowInfo>&) { changed(); });
    };
    o.useWindows = [](bool use) {
        WindowStore& store = WindowStore::shared();
        if (use) {
            store.users.insert(Module::taskbar);
            store.start();
        } else {
            store.users.erase(Module::taskbar);
            if (store.users.empty())
                store.stop();
        }
    };
    o.focusWindow = [](std::uint32_t id) { WindowStore::shared().focus(id); };
    o.minimiseWindow = [](std::uint32_t id, bool on) {
        WindowStore::shared().perform(id, setWindowMinimised(on));
    };
    o.closeWindow = [](std::uint32_t id) { WindowStore::shared().close(id); };
    o.activateApp = [](const std::string& bundleID) { app::activateApp(bundleID); };
    o.openNewInstance = [](const std::optional<std::string>& bundleID) {
        app::openNewInstance(bundleID);
    };
    o.pressNewWindow = [](std::int32_t pid, const std::optional<std::string>& bundleID) {
        app::pressNewWindow(mac::systemScheduler(), pid, bundleID);
    };
    o.isRunning = [](std::int32_t pid) {
        return mac::NSRunningApplication::withProcessIdentifier(pid).has_value();
    };
    o.runningApp = [](const std::string& bundleID) -> std::optional<std::int32_t> {
        const auto apps = mac::NSRunningApplication::runningApplications(bundleID);
        if (apps.empty())
            return std::nullopt;
        return apps.front().processIdentifier;
    };
    o.terminate = [](std::int32_t pid) {
        if (const auto app = mac::NSRunningApplication::withProcessIdentifier(pid))
            app->terminate();
    };
    o.makeGroupList = [](taskbar::BarActions& actions, std::function<void()> openChanged) {
        const auto& factory = TaskbarModule::groupListFactory();
        return factory ? factory(actions, std::move(openChanged)) : nullptr;
    };
    o.makePanel = [](const taskbar::BarScreen& screen, std::uint32_t display,
                     const TaskbarPrefs& prefs, taskbar::BarActions& actions) {
        const auto& factory = TaskbarModule::panelFactory();
        return factory ? factory(screen, display, prefs, actions) : nullptr;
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
        return app::appDisplayName(bundleID, pid);
    };
    o.appToOpen = [](const std::string& path) {
        return mac::NSWorkspace::urlForApplicationToOpen(path);
    };
    o.open = [](const std::string& path, const std::optional<std::string>& app,
                std::function<void(std::optional<std::int32_t>)> done) {
        const auto completion =
            [done = std::move(done)](std::optional<mac::NSRunningApplication> running,
                                     std::optional<std::string>) {
                done(running ? std::optional(running->processIdentifier) : std::nullopt);
            };
        if (app)
            mac::NSWorkspace::open(path, *app, {}, completion);
        else
            mac::NSWorkspace::openApplication(path, {}, completion);
    };
    o.reveal = [](const std::string& path) {
        mac::NSWorkspace::activateFileViewerSelecting({path});
    };
    o.makeFrontmost = [](std::int32_t pid) {
        mac::AXUIElementSetAttributeValue(mac::AXUIElementCreateApplication(pid), "AXFrontmost",
                                          true);
    };
    o.log = [](std::string_view line) { mac::NSLog(line); };
    o.dismissPreviews = [] { TaskbarPreviews::shared().dismiss(); };
    o.barMenu = [] {
        std::vector<taskbar::MenuItem> menu;
        for (const QuickMenuItem& item :
             QuickMenu::items(barMenuEntries(PrefsStore::shared().prefs()))) {
            taskbar::MenuItem entry{item.title,   nullptr,      item.keyEquivalent,
                                    item.checked, item.enabled, item.separator};
            if (item.action)
                entry.action = [action = *item.action] { QuickMenu::shared().run(action); };
            menu.push_back(std::move(entry));
        }
        return menu;
    };
    o.editTaskbar = [](const std::function<void(TaskbarPrefs&)>& edit) {
        PrefsStore::shared().modify([&](Prefs& p) { edit(p.taskbar); });
    };
    o.hideDock = [] { app::hideDock(); };
    o.restoreDock = [] { app::restoreDock(); };
    o.barsRebuilt = [] {
        // Made with the first bars and kept: it listens to the store for good.
        static BarAvoider avoider(
            mac::systemScheduler(), WindowStore::shared(),
            [] {
                if (!PrefsStore::shared().prefs().taskbar.keepWindowsClear)
                    return std::vector<Rect>{};
                return TaskbarModule::shared().barFrames();
            },
            BarAvoider::Outside::live(WindowStore::shared()));
        avoider.lastTarget.clear();
        avoider.check(WindowStore::shared().windows());
    };
    o.readBadges = [](bool on) {
        if (on)
            DockBadges::shared().start();
        else
            DockBadges::shared().stop();
    };
    o.badge = [](const std::string& bundleID) { return DockBadges::shared().badge(bundleID); };
    o.onBadges = [](std::function<void(const std::vector<std::string>&)> changed) {
        DockBadges::shared().onChange = std::move(changed);
    };
    o.makePeek = []() -> std::unique_ptr<taskbar::DesktopPeek> {
        const auto& factory = TaskbarModule::peekFactory();
        return factory ? factory() : nullptr;
    };
    o.after = [](double seconds, std::function<void()> fire) {
        return mac::systemScheduler().scheduleTimer(seconds, false,
                                                    [fire = std::move(fire)](Timer&) { fire(); });
    };
    o.dockShowDesktop = [] { mac::CoreDockSendNotification("com.apple.showdesktop.awake"); };
    return o;
}

std::function<std::unique_ptr<TaskbarModule::Panel>(const taskbar::BarScreen&, std::uint32_t,
                                                    const TaskbarPrefs&, taskbar::BarActions&)>&
TaskbarModule::panelFactory() {
    static std::function<std::unique_ptr<Panel>(const taskbar::BarScreen&, std::uint32_t,
                                                const TaskbarPrefs&, taskbar::BarActions&)>
        factory;
    return factory;
}

std::function<std::unique_ptr<taskbar::GroupListHandle>(taskbar::BarActions&,
                                                        std::function<void()>)>&
TaskbarModule::groupListFactory() {
    static std::function<std::unique_ptr<taskbar::GroupListHandle>(taskbar::BarActions&,
                                                                   std::function<void()>)>
        factory;
    return factory;
}

std::function<std::unique_ptr<taskbar::DesktopPeek>()>& TaskbarModule::peekFactory() {
    static std::function<std::unique_ptr<taskbar::DesktopPeek>()> factory;
    return factory;
}

TaskbarModule& TaskbarModule::shared() {
    static TaskbarModule module(Outside::system());
    return module;
}

TaskbarModule::TaskbarModule(Outside outside)
    : outside_(std::move(outside))
    , prefs_(outside_.prefs())
    , panels_(prefs_, {.screens = outside_.screens,
                       .pointer = outside_.pointer,
                       .windows = outside_.windows,
                       .makePanel =
                           [this](const taskbar::BarScreen& screen, std::uint32_t display,
                                  const TaskbarPrefs& prefs) {
                               return outside_.makePanel(screen, display, prefs, actions_);
                           }})
    , groupList_(panels_,
                 {.makeList = outside_.makeGroupList
                                  ? [this](std::function<void()> openChanged) {
                                        return outside_.makeGroupList(actions_,
                                                                      std::move(openChanged));
                                    }
                                  : std::function<std::unique_ptr<taskbar::GroupListHandle>(
                                        std::function<void()>)>(),
                  .dismissPreviews = outside_.dismissPreviews})
    , faces_({.windows = outside_.windows,
              .appLocation = outside_.appLocation,
              .iconForFile = outside_.iconForFile,
              .runningAppIcon = outside_.runningAppIcon,
              .appDisplayName = outside_.appDisplayName,
              .badge = outside_.badge})
    , pins_(prefs_, {.editTaskbar = outside_.editTaskbar,
                     .iconForFile = outside_.iconForFile,
                     .appToOpen = outside_.appToOpen,
                     .open = outside_.open,
                     .reveal = outside_.reveal,
                     .makeFrontmost = outside_.makeFrontmost,
                     .log = outside_.log})
    , clicks_(prefs_, groupList_, faces_, pins_,
              {.focusWindow = outside_.focusWindow,
               .minimiseWindow = outside_.minimiseWindow,
               .closeWindow = outside_.closeWindow,
               .activateApp = outside_.activateApp,
               .openNewInstance = outside_.openNewInstance,
               .pressNewWindow = outside_.pressNewWindow,
               .isRunning = outside_.isRunning,
               .runningApp = outside_.runningApp,
               .terminate = outside_.terminate,
               .appLocation = outside_.appLocation})
    , dock_(prefs_, panels_,
            {.hideDock = outside_.hideDock,
             .restoreDock = outside_.restoreDock,
             .readBadges = outside_.readBadges,
             .onBadges = outside_.onBadges})
    , peek_(prefs_, {.makePeek = outside_.makePeek,
                     .after = outside_.after,
                     .dockShowDesktop = outside_.dockShowDesktop})
    , actions_{clicks_, *this, *this, faces_, clicks_, pins_} {
    groupList_.make();
    // For the life of the process; `running_` gates it.
    outside_.addWindowListener([this] {
        if (running_)
            refresh();
    });
}

TaskbarModule::~TaskbarModule() {
    // The peek ends before the bars close, as at stop.
    peek_.end();
    panels_.closeAll();
}

void TaskbarModule::start() {
    if (running_)
        return;
    running_ = true;
    prefs_ = outside_.prefs();
    rebuildPanels();
    outside_.useWindows(true);
    screensSub_ = outside_.observeScreens([this] {
        if (running_)
            rebuildPanels();
    });
    prefsSub_ = outside_.subscribePrefs([this] { prefsChanged(); });
    dock_.start();
    applyPrefs(std::nullopt);
}

void TaskbarModule::stop() {
    if (!running_)
        return;
    running_ = false;
    peek_.end();
    dock_.stop();
    prefsSub_.cancel();
    screensSub_.cancel();
    groupList_.close();
    panels_.closeAll();
    outside_.useWindows(false);
}

void TaskbarModule::rebuildPanels() {
    panels_.rebuild();
    refresh();
    if (outside_.barsRebuilt)
        outside_.barsRebuilt();
}

void TaskbarModule::refresh() {
    panels_.refresh();
    groupList_.followBars();
}

void TaskbarModule::prefsChanged() {
    if (!running_)
        return;
    const TaskbarPrefs next = outside_.prefs();
    if (next == prefs_)
        return;
    const TaskbarPrefs old = std::exchange(prefs_, next);
    if (old.position != prefs_.position || old.displays != prefs_.displays)
        groupList_.close();
    applyPrefs(old);
    if (old.theme != prefs_.theme) {
        // The list is drawn in the look it was made in.
        groupList_.close();
        groupList_.make();
        panels_.closeAll();
        rebuildPanels();
    } else if (old.position != prefs_.position || old.displays != prefs_.displays ||
               old.height != prefs_.height || old.glass != prefs_.glass ||
               old.keepWindowsClear != prefs_.keepWindowsClear || old.autoHide != prefs_.autoHide) {
        rebuildPanels();
    } else {
        for (const auto& panel : panels_.all())
            if (panel->barPrefs() != prefs_)
                panel->setBarPrefs(prefs_);
        refresh();
    }
}

void TaskbarModule::applyPrefs(const std::optional<TaskbarPrefs>& old) {
    dock_.follow(old);
    if (!prefs_.peek || !prefs_.showDesktopButton)
        peek_.end();
}

void TaskbarModule::startMenuKey() {
    if (running_ && prefs_.winKeyStart)
        if (Panel* panel = panelUnderMouse())
            toggleStart(panel->displayID());
}

void TaskbarModule::focusButtonKey(std::optional<long long> index) {
    if (!index || !running_ || *index < 1)
        return;
    Panel* panel = panelUnderMouse();
    if (!panel)
        return;
    panel->reveal(false);
    panel->clickVisibleButton(std::size_t(*index));
}

void TaskbarModule::showDesktopKey() {
    if (running_)
        toggleDesktop();
}

void TaskbarModule::toggleStart(std::optional<std::uint32_t> display) {
    Panel* panel = panels_.of(display);
    if (!panel)
        return;
    panel->reveal(false);
}

void TaskbarModule::reorder(const std::vector<std::optional<std::string>>& apps,
                            const std::vector<std::string>& pinned) {
    panels_.setAppOrder(apps);
    // A changed pinned list is written, and the refresh follows from the
    // settings change.
    if (!pins_.repin(pinned))
        refresh();
}

} // namespace dovrane::app
