#include "taskbar/TaskbarModule.h"

#include "DovraneKit/TaskbarButtons.h"
#include "app/AppActions.h"
#include "mac/Accessibility.h"
#include "mac/AppKit.h"
#include "mac/Dispatch.h"
#include "mac/Log.h"
#include "mac/Workspace.h"

#include <algorithm>

namespace dovrane::app {

namespace {

/// The button that speaks for an item: the single one, or a group's first.
const TaskbarButton& representative(const BarItem::Kind& kind) {
    if (const auto* group = std::get_if<BarItem::Group>(&kind))
        return group->buttons.front();
    return std::get<BarItem::Single>(kind).button;
}

const TaskbarButton& firstButton(const BarItem& item) {
    return representative(item.kind);
}

std::optional<std::uint32_t> windowIdOf(const TaskbarButton& button) {
    if (const auto* window = std::get_if<TaskbarButton::Window>(&button.kind))
        return window->id;
    return std::nullopt;
}

} // namespace

TaskbarModule::TaskbarModule(Outside outside)
    : outside_(std::move(outside))
    , prefs_(outside_.prefs()) {
    makeGroupList();
    // For the life of the process; `running_` gates it.
    outside_.addWindowListener([this] {
        if (running_)
            refresh();
    });
}

TaskbarModule::~TaskbarModule() {
    endPeek();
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
    outside_.onBadges([this](const std::vector<std::string>& changed) {
        for (auto& panel : panels_)
            panel->updateBadges(changed);
    });
    applyPrefs(std::nullopt);
}

void TaskbarModule::stop() {
    if (!running_)
        return;
    running_ = false;
    endPeek();
    outside_.readBadges(false);
    outside_.restoreDock();
    prefsSub_.cancel();
    screensSub_.cancel();
    closeGroupList();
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
    if (groupList_ && groupList_->isOpen()) {
        if (Panel* panel = panelOf(groupList_->displayID()))
            panel->layoutIfNeeded();
        else
            groupList_->close();
    }
}

void TaskbarModule::prefsChanged() {
    if (!running_)
        return;
    const TaskbarPrefs next = outside_.prefs();
    if (next == prefs_)
        return;
    const TaskbarPrefs old = std::exchange(prefs_, next);
    if (old.position != prefs_.position || old.displays != prefs_.displays)
        closeGroupList();
    applyPrefs(old);
    if (old.theme != prefs_.theme) {
        // The list is drawn in the look it was made in.
        closeGroupList();
        makeGroupList();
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

void TaskbarModule::applyPrefs(const std::optional<TaskbarPrefs>& old) {
    if (!old || old->hideDock != prefs_.hideDock) {
        if (prefs_.hideDock)
            outside_.hideDock();
        else
            outside_.restoreDock();
    }
    if (!old || old->badges != prefs_.badges)
        outside_.readBadges(prefs_.badges);
    if (!prefs_.peek || !prefs_.showDesktopButton)
        endPeek();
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

void TaskbarModule::toggleDesktop() {
    endPeek();
    outside_.dockShowDesktop();
}

taskbar::DesktopPeek* TaskbarModule::peek() {
    if (!peek_ && outside_.makePeek)
        peek_ = outside_.makePeek();
    return peek_.get();
}

void TaskbarModule::endPeek() {
    if (peekTimer_)
        std::exchange(peekTimer_, nullptr)->invalidate();
    if (peek_)
        peek_->hide();
}

void TaskbarModule::desktopHover(bool inside) {
    if (peekTimer_)
        std::exchange(peekTimer_, nullptr)->invalidate();
    if (!inside) {
        if (peek_)
            peek_->hide();
        return;
    }
    if (!prefs_.peek)
        return;
    peekTimer_ = outside_.after(0.5, [this] {
        if (taskbar::DesktopPeek* cover = peek())
            cover->show();
    });
}

std::optional<std::string> TaskbarModule::badge(const std::string& bundleID) {
    return outside_.badge(bundleID);
}

void TaskbarModule::makeGroupList() {
    groupList_ = outside_.makeGroupList
                     ? outside_.makeGroupList(*this, [this] { groupListOpenChanged(); })
                     : nullptr;
}

void TaskbarModule::closeGroupList() {
    if (groupList_)
        groupList_->close();
}

void TaskbarModule::groupListOpenChanged() {
    for (auto& panel : panels_) {
        const bool here =
            groupList_ && groupList_->isOpen() && groupList_->displayID() == panel->displayID();
        panel->setOpenList(here ? groupList_->source() : std::nullopt);
    }
    if (groupList_ && groupList_->isOpen() && outside_.dismissPreviews)
        outside_.dismissPreviews();
}

void TaskbarModule::showList(std::uint32_t display, const std::vector<TaskbarButton>& buttons,
                             const taskbar::ListSource& source, const Rect& anchor) {
    if (!groupList_)
        return;
    if (groupList_->isOpen()) {
        const std::uint32_t was = groupList_->displayID();
        const bool same = groupList_->source() == source;
        groupList_->setDisplayID(display);
        groupList_->show(buttons, source, anchor);
        // A second use of the same button closes the list; from another
        // bar it moves there.
        if (same && display == was)
            groupList_->close();
        else
            groupListOpenChanged();
        return;
    }
    groupList_->setDisplayID(display);
    groupList_->show(buttons, source, anchor);
    groupList_->toggle(anchor);
}

void TaskbarModule::click(const BarItem& item, bool shift, const taskbar::ButtonPlace& place) {
    if (shift) {
        closeGroupList();
        if (const auto* group = std::get_if<BarItem::Group>(&item.kind))
            outside_.openNewInstance(group->bundleID);
        else
            outside_.openNewInstance(std::get<BarItem::Single>(item.kind).button.bundleID);
        return;
    }
    if (const auto* group = std::get_if<BarItem::Group>(&item.kind)) {
        if (place.display)
            showList(*place.display, group->buttons, group->bundleID, place.anchor);
        return;
    }
    closeGroupList();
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
        clickAction(std::get<BarItem::Single>(item.kind).button));
}

void TaskbarModule::showOverflow(std::optional<std::uint32_t> display) {
    Panel* panel = panelOf(display);
    if (!panel)
        return;
    showList(panel->displayID(), panel->hiddenButtons(), taskbar::OverflowList{},
             panel->overflowFrame().value_or(Rect{}));
}

void TaskbarModule::reanchorList(std::optional<std::uint32_t> display) {
    if (!groupList_ || !groupList_->isOpen() || !groupList_->source())
        return;
    Panel* panel = panelOf(display);
    if (!panel || panel->displayID() != groupList_->displayID())
        return;
    if (const auto* bundleID = std::get_if<std::string>(&*groupList_->source())) {
        const auto group = panel->shownGroup(*bundleID);
        if (!group) {
            groupList_->close();
            return;
        }
        groupList_->show(group->second, std::nullopt, group->first);
        return;
    }
    const auto anchor = panel->overflowFrame();
    if (!anchor) {
        groupList_->close();
        return;
    }
    groupList_->show(panel->hiddenButtons(), std::nullopt, *anchor);
}

void TaskbarModule::newWindow(const BarItem::Kind& kind) {
    closeGroupList();
    const TaskbarButton& button = representative(kind);
    if (const auto info = windowInfo(button))
        outside_.pressNewWindow(info->pid, info->bundleID);
    else
        outside_.openNewInstance(button.bundleID);
}

void TaskbarModule::activateForDrop(const BarItem::Kind& kind) {
    activate(representative(kind));
}

void TaskbarModule::activate(const TaskbarButton& button) {
    if (const auto id = windowIdOf(button))
        outside_.focusWindow(*id);
    else if (button.bundleID)
        outside_.activateApp(*button.bundleID);
}

void TaskbarModule::closeWindow(std::uint32_t window) {
    outside_.closeWindow(window);
}

std::vector<taskbar::MenuItem> TaskbarModule::contextMenu(const BarItem::Kind& kind) {
    closeGroupList();
    std::vector<taskbar::MenuItem> menu;
    const TaskbarButton& button = representative(kind);
    if (const auto* group = std::get_if<BarItem::Group>(&kind)) {
        menu.push_back({"New window", [this, kind] { newWindow(kind); }});
        std::vector<std::uint32_t> windows;
        for (const TaskbarButton& b : group->buttons)
            if (const auto id = windowIdOf(b))
                windows.push_back(*id);
        menu.push_back({"Close all windows", [this, windows] {
                            for (const std::uint32_t id : windows)
                                outside_.closeWindow(id);
                        }});
    } else if (const auto id = windowIdOf(button)) {
        menu.push_back({"Close window", [this, id = *id] { outside_.closeWindow(id); }});
    }
    const auto info = windowInfo(button);
    const auto pid = info ? std::optional<std::int32_t>(info->pid) : std::nullopt;
    const std::string name = outside_.appDisplayName(button.bundleID, pid);

    std::optional<std::int32_t> app;
    if (pid && outside_.isRunning(*pid))
        app = pid;
    else if (button.bundleID)
        app = outside_.runningApp(*button.bundleID);
    if (app)
        menu.push_back({"Quit " + name, [this, pid = *app] { outside_.terminate(pid); }});

    if (const auto& bundleID = button.bundleID) {
        const bool pinned =
            std::find(prefs_.pinned.begin(), prefs_.pinned.end(), *bundleID) != prefs_.pinned.end();
        menu.push_back({(pinned ? "Unpin " : "Pin ") + name,
                        [this, pinned, id = *bundleID] { togglePin(pinned, id); }});
        if (const auto path = outside_.appLocation(*bundleID);
            path && std::find(prefs_.quickLaunch.begin(), prefs_.quickLaunch.end(), *path) ==
                        prefs_.quickLaunch.end())
            menu.push_back(
                {"Add to Quick Launch", [this, path = *path] { addToQuickLaunch(path); }});
    }
    return menu;
}

void TaskbarModule::togglePin(bool wasPinned, const std::string& bundleID) {
    outside_.editTaskbar([&](TaskbarPrefs& t) {
        if (wasPinned)
            std::erase(t.pinned, bundleID);
        else
            t.pinned.push_back(bundleID);
    });
}

void TaskbarModule::addToQuickLaunch(const std::string& path) {
    outside_.editTaskbar([&](TaskbarPrefs& t) { t.quickLaunch.push_back(path); });
}

std::optional<taskbar::AppIcon> TaskbarModule::fileIcon(const std::string& path) {
    return outside_.iconForFile(path);
}

std::string TaskbarModule::fileName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    // As Finder shows it: an app without its extension.
    if (name.size() > 4 && name.ends_with(".app"))
        name.resize(name.size() - 4);
    return name;
}

void TaskbarModule::openPath(const std::string& path) {
    const auto frontmost = [this](std::optional<std::int32_t> pid) {
        if (pid)
            outside_.makeFrontmost(*pid);
    };
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    // Only an exact "app" extension opens as an app itself.
    if (dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "app") {
        outside_.open(path, std::nullopt, frontmost);
        return;
    }
    if (const auto app = outside_.appToOpen(path))
        outside_.open(path, *app, frontmost);
    else
        outside_.log("Dovrane: nothing opens " + path);
}

void TaskbarModule::removeFromQuickLaunch(const std::string& path) {
    outside_.editTaskbar([&](TaskbarPrefs& t) { std::erase(t.quickLaunch, path); });
}

void TaskbarModule::reorder(const std::vector<std::optional<std::string>>& apps,
                            const std::vector<std::string>& pinned) {
    appOrder_ = apps;
    if (pinned == prefs_.pinned) {
        refresh();
        return;
    }
    // The refresh follows from the settings change.
    outside_.editTaskbar([&](TaskbarPrefs& t) { t.pinned = pinned; });
}

} // namespace dovrane::app
