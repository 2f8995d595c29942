#include "taskbar/TaskbarModule.h"

#include "DovraneKit/TaskbarButtons.h"
#include "app/AppActions.h"
#include "mac/AppKit.h"
#include "mac/Dispatch.h"
#include "mac/Workspace.h"
#include "prefs/PrefsStore.h"
#include "taskbar/Dock.h"
#include "windows/BarAvoider.h"
#include "windows/WindowStore.h"

#include <algorithm>

namespace dovrane::app {

namespace {

const TaskbarButton& firstButton(const BarItem& item) {
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
        return group->buttons.front();
    return std::get<BarItem::Single>(item.kind).button;
}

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
    o.activateApp = [](const std::string& bundleID) { app::activateApp(bundleID); };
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
    o.setPinned = [](const std::vector<std::string>& pinned) {
        PrefsStore::shared().modify([&](Prefs& p) { p.taskbar.pinned = pinned; });
    };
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

TaskbarModule& TaskbarModule::shared() {
    static TaskbarModule module(Outside::system());
    return module;
}

TaskbarModule::TaskbarModule(Outside outside)
    : outside_(std::move(outside))
    , prefs_(outside_.prefs()) {
    // For the life of the process; `running_` gates it.
    outside_.addWindowListener([this] {
        if (running_)
            refresh();
    });
}

TaskbarModule::~TaskbarModule() {
    for (auto& panel : panels_)
        panel->close();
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
}

void TaskbarModule::stop() {
    if (!running_)
        return;
    running_ = false;
    outside_.restoreDock();
    prefsSub_.cancel();
    screensSub_.cancel();
    for (auto& panel : panels_)
        panel->close();
    panels_.clear();
    outside_.useWindows(false);
}

void TaskbarModule::rebuildPanels() {
    std::vector<std::unique_ptr<Panel>> pool = std::move(panels_);
    panels_.clear();
    std::vector<taskbar::BarScreen> screens = outside_.screens();
    if (prefs_.displays == BarDisplays::main && screens.size() > 1)
        screens.resize(1);
    for (const taskbar::BarScreen& screen : screens)
        if (auto panel = takePanel(screen, pool))
            panels_.push_back(std::move(panel));
    for (auto& gone : pool)
        gone->close();
    refresh();
    if (outside_.barsRebuilt)
        outside_.barsRebuilt();
}

std::unique_ptr<TaskbarModule::Panel>
TaskbarModule::takePanel(const taskbar::BarScreen& screen,
                         std::vector<std::unique_ptr<Panel>>& pool) {
    if (!screen.number)
        return nullptr;
    const auto it = std::find_if(pool.begin(), pool.end(),
                                 [&](const auto& p) { return p->displayID() == *screen.number; });
    if (it != pool.end()) {
        std::unique_ptr<Panel> panel = std::move(*it);
        pool.erase(it);
        panel->place(prefs_, screen);
        return panel;
    }
    return outside_.makePanel(screen, *screen.number, prefs_, *this);
}

void TaskbarModule::refresh() {
    const std::vector<WindowInfo>& windows = outside_.windows();
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        const auto display = listedDisplay(panels_[i]->displayID(), prefs_, i == 0);
        panels_[i]->setButtons(taskbarButtons(windows, prefs_, display, appOrder_), prefs_.combine);
    }
}

void TaskbarModule::prefsChanged() {
    if (!running_)
        return;
    const TaskbarPrefs next = outside_.prefs();
    if (next == prefs_)
        return;
    const TaskbarPrefs old = std::exchange(prefs_, next);
    if (old.theme != prefs_.theme) {
        for (auto& panel : panels_)
            panel->close();
        panels_.clear();
        rebuildPanels();
    } else if (old.position != prefs_.position || old.displays != prefs_.displays ||
               old.height != prefs_.height || old.glass != prefs_.glass ||
               old.keepWindowsClear != prefs_.keepWindowsClear || old.autoHide != prefs_.autoHide) {
        rebuildPanels();
    } else {
        for (auto& panel : panels_)
            if (panel->barPrefs() != prefs_)
                panel->setBarPrefs(prefs_);
        refresh();
    }
}

std::vector<Rect> TaskbarModule::barFrames() const {
    std::vector<Rect> frames;
    if (prefs_.autoHide)
        return frames;
    for (const auto& panel : panels_)
        frames.push_back(panel->frame());
    return frames;
}

std::optional<taskbar::AppIcon> TaskbarModule::appIcon(const std::string& bundleID,
                                                       std::optional<std::int32_t> pid) {
    if (const auto it = icons_.find(bundleID); it != icons_.end())
        return it->second;
    std::optional<taskbar::AppIcon> icon;
    if (const auto location = outside_.appLocation(bundleID))
        icon = outside_.iconForFile(*location);
    else if (pid)
        icon = outside_.runningAppIcon(*pid);
    // A miss is not kept, so a later call tries again.
    if (icon)
        icons_.emplace(bundleID, *icon);
    return icon;
}

std::optional<WindowInfo> TaskbarModule::windowInfo(const TaskbarButton& button) const {
    const auto* window = std::get_if<TaskbarButton::Window>(&button.kind);
    if (!window)
        return std::nullopt;
    for (const WindowInfo& w : outside_.windows())
        if (w.id == window->id)
            return w;
    return std::nullopt;
}

std::optional<taskbar::AppIcon> TaskbarModule::buttonIcon(const TaskbarButton& button) {
    const auto info = windowInfo(button);
    if (button.bundleID)
        return appIcon(*button.bundleID,
                       info ? std::optional<std::int32_t>(info->pid) : std::nullopt);
    if (info)
        return outside_.runningAppIcon(info->pid);
    return std::nullopt;
}

std::string TaskbarModule::appName(const TaskbarButton& button) const {
    if (std::holds_alternative<TaskbarButton::Window>(button.kind) && !button.title.empty())
        return button.title;
    const auto info = windowInfo(button);
    return outside_.appDisplayName(button.bundleID,
                                   info ? std::optional<std::int32_t>(info->pid) : std::nullopt);
}

std::string TaskbarModule::appName(const BarItem& item) {
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind)) {
        const auto info = group->buttons.empty() ? std::nullopt : windowInfo(group->buttons[0]);
        return outside_.appDisplayName(
            group->bundleID, info ? std::optional<std::int32_t>(info->pid) : std::nullopt);
    }
    return appName(firstButton(item));
}

TaskbarModule::Panel* TaskbarModule::panelUnderMouse() const {
    if (panels_.empty())
        return nullptr;
    const Point mouse = outside_.pointer();
    const auto screens = outside_.screens();
    for (const auto& panel : panels_)
        for (const taskbar::BarScreen& screen : screens)
            if (screen.number == panel->displayID() && screen.frame.contains(mouse))
                return panel.get();
    return panels_.front().get();
}

TaskbarModule::Panel* TaskbarModule::panelOf(std::optional<std::uint32_t> display) const {
    if (!display)
        return nullptr;
    for (const auto& panel : panels_)
        if (panel->displayID() == *display)
            return panel.get();
    return nullptr;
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
    Panel* panel = panelOf(display);
    if (!panel)
        return;
    panel->reveal(false);
}

void TaskbarModule::toggleDesktop() {}

void TaskbarModule::click(const BarItem& item, bool) {
    const auto* single = std::get_if<BarItem::Single>(&item.kind);
    if (!single)
        return;
    std::visit(
        [this](const auto& action) {
            using A = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<A, clickaction::Focus> ||
                          std::is_same_v<A, clickaction::Restore>)
                outside_.focusWindow(action.window);
            else if constexpr (std::is_same_v<A, clickaction::Minimise>)
                outside_.minimiseWindow(action.window, true);
            else
                outside_.activateApp(action.bundleID);
        },
        clickAction(single->button));
}

void TaskbarModule::reorder(const std::vector<std::optional<std::string>>& apps,
                            const std::vector<std::string>& pinned) {
    appOrder_ = apps;
    if (pinned != prefs_.pinned)
        outside_.setPinned(pinned);
    refresh();
}

} // namespace dovrane::app
