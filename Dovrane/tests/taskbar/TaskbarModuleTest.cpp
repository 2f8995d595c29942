// The taskbar module without widgets: panels per display and what each
// settings change does to them, the bars' frames, the icon cache, and the
// helper's requests.

#include "taskbar/TaskbarModule.h"

#include "mac/ManualLoop.h"

#include <gtest/gtest.h>
#include <set>

namespace dovrane::app {
namespace {

using taskbar::BarScreen;

struct FakePanel : taskbar::BarPanelHandle {
    std::uint32_t display;
    std::vector<std::string>* log;
    TaskbarPrefs prefs;
    BarScreen screen;
    int placed = 0;
    int reveals = 0;
    bool closed = false;
    std::vector<TaskbarButton> buttons;
    std::vector<std::size_t> clicked;

    FakePanel(std::uint32_t d, std::vector<std::string>* l)
        : display(d)
        , log(l) {}
    std::uint32_t displayID() const override { return display; }
    void place(const TaskbarPrefs& p, const BarScreen& s) override {
        ++placed;
        prefs = p;
        screen = s;
        log->push_back("place " + std::to_string(display));
    }
    void reveal(bool) override { ++reveals; }
    void close() override {
        closed = true;
        log->push_back("close " + std::to_string(display));
    }
    Rect frame() const override {
        return {screen.frame.minX(), screen.frame.minY(), screen.frame.width(), prefs.height};
    }
    const TaskbarPrefs& barPrefs() const override { return prefs; }
    void setBarPrefs(const TaskbarPrefs& p) override {
        prefs = p;
        log->push_back("prefs " + std::to_string(display));
    }
    void setButtons(const std::vector<TaskbarButton>& b, CombineMode) override { buttons = b; }
    std::optional<Rect> startButtonFrame() const override { return std::nullopt; }
    void setStartOpen(bool) override {}
    bool clickVisibleButton(std::size_t n) override {
        clicked.push_back(n);
        return n <= buttons.size();
    }
    std::vector<TaskbarButton> hiddenButtons() const override { return hidden; }
    std::vector<std::string> badgeChanges;
    void updateBadges(const std::vector<std::string>& changed) override {
        badgeChanges.insert(badgeChanges.end(), changed.begin(), changed.end());
    }
    void setOpenList(std::optional<taskbar::ListSource> source) override { openList = source; }
    void layoutIfNeeded() override { ++layouts; }
    std::optional<std::pair<Rect, std::vector<TaskbarButton>>>
    shownGroup(const std::string& bundleID) const override {
        const auto it = groups.find(bundleID);
        if (it == groups.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<Rect> overflowFrame() const override { return overflow; }

    std::vector<TaskbarButton> hidden;
    std::optional<taskbar::ListSource> openList;
    int layouts = 0;
    std::map<std::string, std::pair<Rect, std::vector<TaskbarButton>>> groups;
    std::optional<Rect> overflow;
};

/// The group list as the module sees it: what it was asked to show, where.
struct FakeGroupList : taskbar::GroupListHandle {
    std::vector<std::string>* log;
    std::function<void()> openChanged;
    bool open = false;
    std::optional<taskbar::ListSource> shownSource;
    std::uint32_t display = 0;
    std::vector<TaskbarButton> buttons;
    Rect anchor;

    bool isOpen() const override { return open; }
    const std::optional<taskbar::ListSource>& source() const override { return shownSource; }
    std::uint32_t displayID() const override { return display; }
    void setDisplayID(std::uint32_t d) override { display = d; }
    void show(const std::vector<TaskbarButton>& b, std::optional<taskbar::ListSource> s,
              const Rect& a) override {
        buttons = b;
        if (s)
            shownSource = s;
        anchor = a;
        log->push_back("show " + std::to_string(b.size()));
    }
    void toggle(const Rect&) override {
        open = !open;
        log->push_back(open ? "open" : "close");
        openChanged();
    }
    void close() override {
        if (!open)
            return;
        open = false;
        log->push_back("close");
        openChanged();
    }
};

struct FakePeek : taskbar::DesktopPeek {
    std::vector<std::string>* log;
    bool shown = false;
    explicit FakePeek(std::vector<std::string>* l)
        : log(l) {}
    void show() override {
        if (!std::exchange(shown, true))
            log->push_back("peek");
    }
    void hide() override {
        if (std::exchange(shown, false))
            log->push_back("unpeek");
    }
    bool isShown() const override { return shown; }
};

struct TaskbarModuleTest : ::testing::Test {
    mac::ManualLoop loop;
    FakePeek* peek = nullptr;
    TaskbarPrefs prefs;
    std::vector<BarScreen> screens{{{0, 0, 1440, 900}, {0, 0, 1440, 876}, 1},
                                   {{1440, -180, 1920, 1080}, {1440, -180, 1920, 1080}, 2}};
    std::vector<WindowInfo> windows;
    std::function<void()> windowsChanged, prefsHeard, screensHeard;
    std::vector<std::string> log;
    std::vector<std::string> dock;
    std::function<void(const std::vector<std::string>&)> badgesChanged;
    std::map<std::uint32_t, FakePanel*> made;
    Point pointer{100, 100};
    int storeUsers = 0;
    int iconLookups = 0;
    std::map<std::string, std::string> locations{
        {"com.apple.TextEdit", "/Applications/TextEdit.app"}};
    std::set<std::int32_t> runningPids;
    std::map<std::string, std::int32_t> runningApps;
    int writes = 0;
    FakeGroupList* groupList = nullptr;
    int previewDismissals = 0;
    std::unique_ptr<TaskbarModule> module;

    TaskbarModuleTest() {
        TaskbarModule::Outside o;
        o.prefs = [this] { return prefs; };
        o.subscribePrefs = [this](std::function<void()> f) {
            prefsHeard = std::move(f);
            return mac::Subscription([this] { prefsHeard = nullptr; });
        };
        o.screens = [this] { return screens; };
        o.observeScreens = [this](std::function<void()> f) {
            screensHeard = std::move(f);
            return mac::Subscription([this] { screensHeard = nullptr; });
        };
        o.pointer = [this] { return pointer; };
        o.windows = [this]() -> const std::vector<WindowInfo>& { return windows; };
        o.addWindowListener = [this](std::function<void()> f) { windowsChanged = std::move(f); };
        o.useWindows = [this](bool use) { storeUsers += use ? 1 : -1; };
        o.focusWindow = [this](std::uint32_t id) { log.push_back("focus " + std::to_string(id)); };
        o.minimiseWindow = [this](std::uint32_t id, bool) {
            log.push_back("minimise " + std::to_string(id));
        };
        o.closeWindow = [this](std::uint32_t id) { log.push_back("close " + std::to_string(id)); };
        o.activateApp = [this](const std::string& app) { log.push_back("activate " + app); };
        o.openNewInstance = [this](const std::optional<std::string>& app) {
            log.push_back("new instance " + app.value_or("(none)"));
        };
        o.pressNewWindow = [this](std::int32_t pid, const std::optional<std::string>& app) {
            log.push_back("new window " + std::to_string(pid) + " " + app.value_or("(none)"));
        };
        o.isRunning = [this](std::int32_t pid) { return runningPids.contains(pid); };
        o.runningApp = [this](const std::string& app) -> std::optional<std::int32_t> {
            const auto it = runningApps.find(app);
            return it == runningApps.end() ? std::nullopt : std::optional(it->second);
        };
        o.terminate = [this](std::int32_t pid) { log.push_back("quit " + std::to_string(pid)); };
        o.makeGroupList = [this](taskbar::BarActions&, std::function<void()> openChanged) {
            auto list = std::make_unique<FakeGroupList>();
            list->log = &log;
            list->openChanged = std::move(openChanged);
            groupList = list.get();
            return list;
        };
        o.makePanel = [this](const BarScreen& s, std::uint32_t display, const TaskbarPrefs& p,
                             taskbar::BarActions&) {
            log.push_back("new " + std::to_string(display));
            auto panel = std::make_unique<FakePanel>(display, &log);
            panel->prefs = p;
            panel->screen = s;
            made[display] = panel.get();
            return panel;
        };
        o.appLocation = [this](const std::string& app) -> std::optional<std::string> {
            ++iconLookups;
            const auto it = locations.find(app);
            return it == locations.end() ? std::nullopt : std::optional(it->second);
        };
        o.iconForFile = [](const std::string& path) -> std::optional<taskbar::AppIcon> {
            return taskbar::AppIcon{"text-editor", path, path};
        };
        o.runningAppIcon = [](std::int32_t pid) -> std::optional<taskbar::AppIcon> {
            if (pid == 0)
                return std::nullopt;
            return taskbar::AppIcon{std::nullopt, "pid " + std::to_string(pid), ""};
        };
        o.appDisplayName = [](const std::optional<std::string>& app, std::optional<std::int32_t>) {
            return app.value_or("");
        };
        o.appToOpen = [this](const std::string& path) -> std::optional<std::string> {
            if (path.ends_with(".txt"))
                return "/Applications/TextEdit.app";
            if (path.find('.', path.find_last_of('/')) == std::string::npos)
                return "/System/Library/CoreServices/Finder.app";
            return std::nullopt;
        };
        o.open = [this](const std::string& path, const std::optional<std::string>& app,
                        std::function<void(std::optional<std::int32_t>)> done) {
            log.push_back("open " + path + (app ? " with " + *app : ""));
            done(path.find("Gone") == std::string::npos ? std::optional(77) : std::nullopt);
        };
        o.reveal = [this](const std::string& path) { log.push_back("reveal " + path); };
        o.makeFrontmost = [this](std::int32_t pid) {
            log.push_back("frontmost " + std::to_string(pid));
        };
        o.log = [this](std::string_view line) { log.push_back(std::string(line)); };
        o.editTaskbar = [this](const std::function<void(TaskbarPrefs&)>& edit) {
            ++writes;
            edit(prefs);
        };
        o.hideDock = [this] { dock.push_back("hide"); };
        o.restoreDock = [this] { dock.push_back("restore"); };
        o.readBadges = [this](bool on) { dock.push_back(on ? "badges" : "no badges"); };
        o.badge = [](const std::string&) { return std::nullopt; };
        o.onBadges = [this](std::function<void(const std::vector<std::string>&)> f) {
            badgesChanged = std::move(f);
        };
        o.makePeek = [this] {
            auto cover = std::make_unique<FakePeek>(&log);
            peek = cover.get();
            return cover;
        };
        o.after = [this](double seconds, std::function<void()> fire) {
            return loop.scheduleTimer(seconds, false, [fire = std::move(fire)](Timer&) { fire(); });
        };
        o.dockShowDesktop = [this] { log.push_back("dock shows desktop"); };
        o.dismissPreviews = [this] { ++previewDismissals; };
        module = std::make_unique<TaskbarModule>(std::move(o));
    }

    void change(const std::function<void(TaskbarPrefs&)>& edit) {
        edit(prefs);
        log.clear();
        if (prefsHeard)
            prefsHeard();
    }
};

TEST_F(TaskbarModuleTest, OnePanelPerDisplayAndTheMainOnlyWhenAsked) {
    module->start();
    EXPECT_EQ(log, (std::vector<std::string>{"new 1", "new 2"}));
    EXPECT_EQ(storeUsers, 1);
    FakePanel* first = made[1];

    change([](TaskbarPrefs& p) { p.displays = BarDisplays::main; });
    EXPECT_EQ(log, (std::vector<std::string>{"place 1", "close 2"}));
    ASSERT_EQ(module->panels().size(), 1u);
    EXPECT_EQ(module->panels()[0].get(), first);
}

TEST_F(TaskbarModuleTest, EachSettingsChangeDoesWhatItNeeds) {
    struct Case {
        const char* what;
        std::function<void(TaskbarPrefs&)> edit;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"nothing of the taskbar", [](TaskbarPrefs&) {}, {}},
        {"button widths", [](TaskbarPrefs& p) { p.maxButtonWidth = 150; }, {"prefs 1", "prefs 2"}},
        {"labels", [](TaskbarPrefs& p) { p.showLabels = false; }, {"prefs 1", "prefs 2"}},
        {"height", [](TaskbarPrefs& p) { p.height = 40; }, {"place 1", "place 2"}},
        {"position",
         [](TaskbarPrefs& p) { p.position = BarPosition::top; },
         {"place 1", "place 2"}},
        {"glass", [](TaskbarPrefs& p) { p.glass = true; }, {"place 1", "place 2"}},
        {"auto-hide", [](TaskbarPrefs& p) { p.autoHide = true; }, {"place 1", "place 2"}},
        {"keep windows clear",
         [](TaskbarPrefs& p) { p.keepWindowsClear = false; },
         {"place 1", "place 2"}},
        {"theme",
         [](TaskbarPrefs& p) { p.theme = BarTheme::classic; },
         {"close 1", "close 2", "new 1", "new 2"}},
    };
    module->start();
    for (const Case& c : cases) {
        change(c.edit);
        EXPECT_EQ(log, c.expected) << c.what;
        for (const auto& panel : module->panels())
            EXPECT_EQ(panel->barPrefs(), prefs) << c.what;
    }
}

TEST_F(TaskbarModuleTest, ScreensComingAndGoingRebuildThePanels) {
    module->start();
    screens.pop_back();
    log.clear();
    screensHeard();
    EXPECT_EQ(log, (std::vector<std::string>{"place 1", "close 2"}));
    // A screen without a number gets no bar.
    screens.push_back({{1440, 0, 800, 600}, {1440, 0, 800, 600}, std::nullopt});
    screens.push_back({{2240, 0, 800, 600}, {2240, 0, 800, 600}, 3});
    log.clear();
    screensHeard();
    EXPECT_EQ(log, (std::vector<std::string>{"place 1", "new 3"}));
}

TEST_F(TaskbarModuleTest, BarFramesAreTheWindowsOfThePanelsAndNoneWhileHiding) {
    module->start();
    EXPECT_EQ(module->barFrames(), (std::vector<Rect>{{0, 0, 1440, 32}, {1440, -180, 1920, 32}}));
    change([](TaskbarPrefs& p) { p.autoHide = true; });
    EXPECT_TRUE(module->barFrames().empty());
}

TEST_F(TaskbarModuleTest, EveryBarListsTheWindowsOfItsDisplayAndFollowsTheList) {
    module->start();
    windows = {{10, 100, "com.apple.TextEdit", "Untitled", {}, false, true, 1},
               {11, 101, "com.apple.Safari", "News", {}, false, false, 2}};
    windowsChanged();
    ASSERT_EQ(made[1]->buttons.size(), 1u);
    EXPECT_EQ(made[1]->buttons[0].title, "Untitled");
    ASSERT_EQ(made[2]->buttons.size(), 1u);
    EXPECT_EQ(made[2]->buttons[0].title, "News");

    // Stopped: the list goes on changing, the bars are gone and hear nothing.
    module->stop();
    EXPECT_EQ(storeUsers, 0);
    EXPECT_TRUE(module->panels().empty());
    windows.clear();
    windowsChanged();
    EXPECT_EQ(prefsHeard, nullptr);
}

TEST_F(TaskbarModuleTest, DockHidingAndBadgesFollowTheSettingsAndEndAtStop) {
    module->start();
    change([](TaskbarPrefs& p) { p.maxButtonWidth = 150; });
    change([](TaskbarPrefs& p) { p.hideDock = false; });
    change([](TaskbarPrefs& p) { p.badges = false; });
    change([](TaskbarPrefs& p) { p.hideDock = true; });
    module->stop();
    EXPECT_EQ(dock, (std::vector<std::string>{"hide", "badges", "restore", "no badges", "hide",
                                              "no badges", "restore"}));
    // Off at start: a Dock an earlier run left hidden comes back.
    prefs.hideDock = false;
    dock.clear();
    module->start();
    EXPECT_EQ(dock, (std::vector<std::string>{"restore", "no badges"}));
}

TEST_F(TaskbarModuleTest, ThePeekShowsAfterHalfASecondOnTheButtonAndEndsAtOnce) {
    module->start();
    log.clear();
    // Away after 0.4 s: nothing.
    module->desktopHover(true);
    loop.advance(0.4);
    module->desktopHover(false);
    loop.advance(1);
    EXPECT_TRUE(log.empty());

    // Resting 0.5 s: the cover; leaving: gone.
    module->desktopHover(true);
    loop.advance(0.5);
    module->desktopHover(false);
    EXPECT_EQ(log, (std::vector<std::string>{"peek", "unpeek"}));

    // A click while it shows ends it and asks the Dock.
    log.clear();
    module->desktopHover(true);
    loop.advance(0.5);
    module->toggleDesktop();
    EXPECT_EQ(log, (std::vector<std::string>{"peek", "unpeek", "dock shows desktop"}));

    // Turning the peek off ends a cover that shows, and hovering does nothing.
    module->desktopHover(true);
    loop.advance(0.5);
    log.clear();
    change([](TaskbarPrefs& p) { p.peek = false; });
    EXPECT_EQ(log, (std::vector<std::string>{"unpeek", "prefs 1", "prefs 2"}));
    log.clear();
    module->desktopHover(true);
    loop.advance(1);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(peek->isShown());
}

TEST_F(TaskbarModuleTest, BadgeChangesReachEveryBar) {
    module->start();
    badgesChanged({"com.apple.mail"});
    EXPECT_EQ(made[1]->badgeChanges, (std::vector<std::string>{"com.apple.mail"}));
    EXPECT_EQ(made[2]->badgeChanges, (std::vector<std::string>{"com.apple.mail"}));
}

TEST_F(TaskbarModuleTest, IconsComeFromTheAppsLocationOrItsProcessAndMissesAreNotKept) {
    EXPECT_EQ(module->appIcon("com.apple.TextEdit", std::nullopt)->themeIcon, "text-editor");
    EXPECT_EQ(module->appIcon("com.apple.TextEdit", std::nullopt)->themeIcon, "text-editor");
    EXPECT_EQ(iconLookups, 1);
    EXPECT_EQ(module->appIcon("org.example.Tool", 42)->name, "pid 42");
    EXPECT_FALSE(module->appIcon("org.example.Gone", std::nullopt));
    EXPECT_FALSE(module->appIcon("org.example.Gone", std::nullopt));
    EXPECT_EQ(iconLookups, 4);
}

TEST_F(TaskbarModuleTest, WinDigitClicksTheButtonOfTheBarUnderThePointer) {
    module->start();
    windows = {{10, 100, "a", "One", {}, false, false, 2},
               {11, 100, "a", "Two", {}, false, false, 2}};
    windowsChanged();
    pointer = {2000, 300};
    module->focusButtonKey(2);
    module->focusButtonKey(std::nullopt);
    module->focusButtonKey(0);
    EXPECT_EQ(made[2]->clicked, (std::vector<std::size_t>{2}));
    EXPECT_EQ(made[2]->reveals, 1);
    EXPECT_TRUE(made[1]->clicked.empty());
}

TaskbarButton windowButton(std::uint32_t id, std::optional<std::string> app, bool active = false,
                           bool minimised = false) {
    return {TaskbarButton::Window{id}, std::move(app), "w" + std::to_string(id), active, minimised};
}

TaskbarButton pinnedButton(const std::string& app) {
    return {TaskbarButton::Pinned{app}, app, app, false, false};
}

BarItem singleItem(TaskbarButton b) {
    return BarItem(BarItem::Single{std::move(b)});
}

BarItem groupItem(const std::string& app, std::vector<std::uint32_t> ids) {
    std::vector<TaskbarButton> buttons;
    for (const std::uint32_t id : ids)
        buttons.push_back(windowButton(id, app));
    return BarItem(BarItem::Group{app, std::move(buttons)});
}

TEST_F(TaskbarModuleTest, AClickFocusesMinimisesRestoresOrLaunchesAndShiftOpensAnInstance) {
    const taskbar::ButtonPlace place{1, {}};
    module->click(singleItem(windowButton(5, "a")), false, place);
    module->click(singleItem(windowButton(6, "a", true)), false, place);
    module->click(singleItem(windowButton(7, "a", false, true)), false, place);
    module->click(singleItem(pinnedButton("b")), false, place);
    module->click(singleItem(windowButton(8, "c", true)), true, place);
    module->click(singleItem(windowButton(9, std::nullopt)), true, place);
    module->click(groupItem("d", {1, 2}), true, place);
    EXPECT_EQ(
        log, (std::vector<std::string>{"focus 5", "minimise 6", "focus 7", "activate b",
                                       "new instance c", "new instance (none)", "new instance d"}));
}

TEST_F(TaskbarModuleTest, GroupAndOverflowClicksOpenSwitchMoveAndCloseTheList) {
    module->start();
    ASSERT_NE(groupList, nullptr);
    made[1]->hidden = {windowButton(20, "z"), pinnedButton("y")};
    made[1]->overflow = Rect{900, 0, 40, 32};
    const taskbar::ButtonPlace one{1, {100, 0, 160, 32}}, two{2, {1500, -180, 160, 32}};
    const auto step = [&](const std::function<void()>& act) {
        log.clear();
        act();
        return log;
    };
    using L = std::vector<std::string>;
    const taskbar::ListSource mail{std::string("mail")};

    // Opens at the button, the button marked open on its bar only.
    EXPECT_EQ(step([&] {
                  module->click(groupItem("mail", {1, 2}), false, one);
              }),
              (L{"show 2", "open"}));
    EXPECT_EQ(groupList->display, 1u);
    EXPECT_EQ(groupList->anchor, one.anchor);
    EXPECT_EQ(made[1]->openList, mail);
    EXPECT_EQ(made[2]->openList, std::nullopt);
    // Another group switches the open list without closing it.
    EXPECT_EQ(step([&] {
                  module->click(groupItem("notes", {3, 4, 5}), false, one);
              }),
              (L{"show 3"}));
    EXPECT_EQ(made[1]->openList, taskbar::ListSource(std::string("notes")));
    // The same group on another display moves it there.
    EXPECT_EQ(step([&] { module->click(groupItem("notes", {6, 7}), false, two); }), (L{"show 2"}));
    EXPECT_EQ(made[1]->openList, std::nullopt);
    EXPECT_EQ(made[2]->openList, taskbar::ListSource(std::string("notes")));
    // The overflow of the first bar takes it over.
    EXPECT_EQ(step([&] { module->showOverflow(1); }), (L{"show 2"}));
    EXPECT_EQ(groupList->anchor, (Rect{900, 0, 40, 32}));
    EXPECT_EQ(made[1]->openList, taskbar::ListSource(taskbar::OverflowList{}));
    // Its button again closes it.
    EXPECT_EQ(step([&] { module->showOverflow(1); }), (L{"show 2", "close"}));
    EXPECT_EQ(made[1]->openList, std::nullopt);
    // A single button's click closes an open list; a group outside a panel
    // does nothing.
    module->click(groupItem("mail", {1, 2}), false, one);
    EXPECT_EQ(step([&] { module->click(singleItem(windowButton(9, "a")), false, one); }),
              (L{"close", "focus 9"}));
    EXPECT_EQ(step([&] {
                  module->click(groupItem("mail", {1, 2}), false, {std::nullopt, {}});
              }),
              L{});
}

TEST_F(TaskbarModuleTest, TheGroupListClosesTheWindowPreviewsAndKeepsThemShutWhileOpen) {
    module->start();
    EXPECT_FALSE(module->popupOpen());
    module->click(groupItem("mail", {1, 2}), false, {1, {100, 0, 160, 32}});
    ASSERT_TRUE(groupList->open);
    EXPECT_EQ(previewDismissals, 1);
    EXPECT_TRUE(module->popupOpen());
    // Switched to another group while open: told again, as it opens anew there.
    module->click(groupItem("notes", {3, 4}), false, {1, {300, 0, 160, 32}});
    EXPECT_EQ(previewDismissals, 2);

    groupList->close();
    EXPECT_EQ(previewDismissals, 2) << "closing is no reason to dismiss";
    EXPECT_FALSE(module->popupOpen());
}

TEST_F(TaskbarModuleTest, TheOpenListFollowsItsButtonAndClosesWhenItIsGone) {
    module->start();
    made[1]->groups["mail"] = {Rect{100, 0, 160, 32}, {windowButton(1, "mail")}};
    module->click(groupItem("mail", {1, 2}), false, {1, {100, 0, 160, 32}});
    ASSERT_TRUE(groupList->open);

    // The bar laid out again: the list moves with the button and lists what
    // the button now holds; a bar of another display is not its business.
    made[1]->groups["mail"] = {
        Rect{260, 0, 160, 32},
        {windowButton(1, "mail"), windowButton(2, "mail"), windowButton(3, "mail")}};
    module->reanchorList(2);
    EXPECT_EQ(groupList->anchor, (Rect{100, 0, 160, 32}));
    module->reanchorList(1);
    EXPECT_EQ(groupList->anchor, (Rect{260, 0, 160, 32}));
    EXPECT_EQ(groupList->buttons.size(), 3u);
    EXPECT_EQ(groupList->shownSource, taskbar::ListSource(std::string("mail")));
    // A refresh lays the list's bar out at once.
    windowsChanged();
    EXPECT_EQ(made[1]->layouts, 1);

    made[1]->groups.clear();
    module->reanchorList(1);
    EXPECT_FALSE(groupList->open);

    // The overflow shrinks to nothing while its list is open.
    made[1]->overflow = Rect{900, 0, 40, 32};
    module->showOverflow(1);
    ASSERT_TRUE(groupList->open);
    made[1]->overflow.reset();
    module->reanchorList(1);
    EXPECT_FALSE(groupList->open);

    // Its display goes: the next refresh closes it.
    module->click(groupItem("mail", {1, 2}), false, {2, {1500, -180, 160, 32}});
    ASSERT_TRUE(groupList->open);
    screens.pop_back();
    screensHeard();
    EXPECT_FALSE(groupList->open);
}

TEST_F(TaskbarModuleTest, NewWindowPressesTheAppsMenuOrOpensAnInstance) {
    windows = {{10, 100, "com.apple.TextEdit", "Untitled", {}, false, true, 1}};
    module->newWindow(singleItem(windowButton(10, "com.apple.TextEdit")).kind);
    module->newWindow(groupItem("com.apple.TextEdit", {10, 11}).kind);
    module->newWindow(singleItem(windowButton(12, "gone")).kind);
    module->newWindow(singleItem(pinnedButton("com.apple.Safari")).kind);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "new window 100 com.apple.TextEdit", "new window 100 com.apple.TextEdit",
                       "new instance gone", "new instance com.apple.Safari"}));
}

TEST_F(TaskbarModuleTest, TheButtonMenusOfferWhatFitsTheButton) {
    prefs.pinned = {"com.apple.Safari", "com.apple.Notes"};
    prefs.quickLaunch = {"/Applications/Safari.app"};
    locations = {{"com.apple.TextEdit", "/Applications/TextEdit.app"},
                 {"com.apple.Safari", "/Applications/Safari.app"},
                 {"com.apple.Notes", "/Applications/Notes.app"}};
    windows = {{10, 100, "com.apple.TextEdit", "Untitled", {}, false, true, 1},
               {11, 100, "com.apple.TextEdit", "Notes", {}, false, false, 1}};
    runningPids = {100};
    runningApps = {{"com.apple.Safari", 200}};
    module->start();
    struct Case {
        const char* what;
        BarItem item;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"a window of a running app",
         singleItem(windowButton(10, "com.apple.TextEdit")),
         {"Close window", "Quit com.apple.TextEdit", "Pin com.apple.TextEdit",
          "Add to Quick Launch"}},
        {"a group",
         groupItem("com.apple.TextEdit", {10, 11}),
         {"New window", "Close all windows", "Quit com.apple.TextEdit", "Pin com.apple.TextEdit",
          "Add to Quick Launch"}},
        {"a pinned app that is not running",
         singleItem(pinnedButton("com.apple.Notes")),
         {"Unpin com.apple.Notes", "Add to Quick Launch"}},
        {"a pinned app running, already in Quick Launch",
         singleItem(pinnedButton("com.apple.Safari")),
         {"Quit com.apple.Safari", "Unpin com.apple.Safari"}},
        {"a window without an app", singleItem(windowButton(12, std::nullopt)), {"Close window"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        for (const taskbar::MenuItem& item : module->contextMenu(c.item.kind))
            titles.push_back(item.title);
        EXPECT_EQ(titles, c.titles) << c.what;
    }

    // What the entries do.
    const auto choose = [&](const BarItem& item, const std::string& title) {
        log.clear();
        for (const taskbar::MenuItem& entry : module->contextMenu(item.kind))
            if (entry.title == title)
                entry.action();
        return log;
    };
    using L = std::vector<std::string>;
    EXPECT_EQ(choose(groupItem("com.apple.TextEdit", {10, 11}), "Close all windows"),
              (L{"close 10", "close 11"}));
    EXPECT_EQ(choose(singleItem(windowButton(10, "com.apple.TextEdit")), "Quit com.apple.TextEdit"),
              (L{"quit 100"}));
    EXPECT_EQ(choose(singleItem(pinnedButton("com.apple.Safari")), "Quit com.apple.Safari"),
              (L{"quit 200"}));
    choose(singleItem(windowButton(10, "com.apple.TextEdit")), "Add to Quick Launch");
    EXPECT_EQ(prefs.quickLaunch,
              (std::vector<std::string>{"/Applications/Safari.app", "/Applications/TextEdit.app"}));
}

TEST_F(TaskbarModuleTest, PinAppendsAndUnpinRemovesEveryOccurrence) {
    prefs.pinned = {"a", "b", "a"};
    module->start();
    for (const auto& entry : module->contextMenu(singleItem(pinnedButton("a")).kind))
        if (entry.title == "Unpin a")
            entry.action();
    EXPECT_EQ(prefs.pinned, (std::vector<std::string>{"b"}));
    change([](TaskbarPrefs&) {});
    for (const auto& entry : module->contextMenu(singleItem(windowButton(3, "c")).kind))
        if (entry.title == "Pin c")
            entry.action();
    EXPECT_EQ(prefs.pinned, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(writes, 2);
}

TEST_F(TaskbarModuleTest, ADropWritesThePinnedListOnlyWhenItChanged) {
    prefs.pinned = {"a", "b"};
    module->start();
    windows = {{10, 100, "c", "C", {}, false, false, 1}};
    // Only the order: kept in memory, the bars refreshed (they now list
    // the window that came meanwhile).
    module->reorder({"c", "a", "b"}, {"a", "b"});
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(made[1]->buttons.size(), 3u);
    // A pinned app moved: one write.
    module->reorder({"b", "a", "c"}, {"b", "a"});
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(prefs.pinned, (std::vector<std::string>{"b", "a"}));
}

TEST_F(TaskbarModuleTest, QuickLaunchOpensAppsDocumentsAndFoldersAndRemovesEveryCopy) {
    using L = std::vector<std::string>;
    const auto opening = [&](const std::string& path) {
        log.clear();
        module->openPath(path);
        return log;
    };
    EXPECT_EQ(opening("/Applications/Safari.app"),
              (L{"open /Applications/Safari.app", "frontmost 77"}));
    EXPECT_EQ(opening("/Users/me/notes.txt"),
              (L{"open /Users/me/notes.txt with /Applications/TextEdit.app", "frontmost 77"}));
    EXPECT_EQ(opening("/Users/me/Documents"),
              (L{"open /Users/me/Documents with /System/Library/CoreServices/Finder.app",
                 "frontmost 77"}));
    // Only a lower-case ".app" is an app of its own; nothing opens this one.
    EXPECT_EQ(opening("/Applications/Odd.App"),
              (L{"Dovrane: nothing opens /Applications/Odd.App"}));
    // A failed launch is not reported.
    EXPECT_EQ(opening("/Applications/Gone.app"), (L{"open /Applications/Gone.app"}));

    log.clear();
    module->revealPath("/Users/me/notes.txt");
    EXPECT_EQ(log, (L{"reveal /Users/me/notes.txt"}));
    EXPECT_EQ(module->fileName("/Applications/Safari.app"), "Safari");
    EXPECT_EQ(module->fileName("/Users/me/notes.txt"), "notes.txt");

    prefs.quickLaunch = {"/a.app", "/b.txt", "/a.app"};
    module->removeFromQuickLaunch("/a.app");
    EXPECT_EQ(prefs.quickLaunch, (std::vector<std::string>{"/b.txt"}));
    EXPECT_EQ(writes, 1);
}

TEST_F(TaskbarModuleTest, AFileHeldOverAButtonBringsItsWindowOrAppForward) {
    module->activateForDrop(groupItem("a", {4, 5}).kind);
    module->activateForDrop(singleItem(pinnedButton("b")).kind);
    EXPECT_EQ(log, (std::vector<std::string>{"focus 4", "activate b"}));
}

} // namespace
} // namespace dovrane::app
