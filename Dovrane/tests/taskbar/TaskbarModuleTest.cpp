// The taskbar module without widgets: panels per display and what each
// settings change does to them, the bars' frames, the icon cache, and the
// helper's requests.

#include "taskbar/TaskbarModule.h"

#include <gtest/gtest.h>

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
    std::vector<TaskbarButton> hiddenButtons() const override { return {}; }
    void updateBadges(const std::vector<std::string>&) override {}
};

struct TaskbarModuleTest : ::testing::Test {
    TaskbarPrefs prefs;
    std::vector<BarScreen> screens{{{0, 0, 1440, 900}, {0, 0, 1440, 876}, 1},
                                   {{1440, -180, 1920, 1080}, {1440, -180, 1920, 1080}, 2}};
    std::vector<WindowInfo> windows;
    std::function<void()> windowsChanged, prefsHeard, screensHeard;
    std::vector<std::string> log;
    std::map<std::uint32_t, FakePanel*> made;
    Point pointer{100, 100};
    int storeUsers = 0;
    int iconLookups = 0;
    std::map<std::string, std::string> locations{
        {"com.apple.TextEdit", "/Applications/TextEdit.app"}};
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
        o.activateApp = [this](const std::string& app) { log.push_back("activate " + app); };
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
        o.setPinned = [this](const std::vector<std::string>& pinned) { prefs.pinned = pinned; };
        o.restoreDock = [this] { log.push_back("restore dock"); };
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

TEST_F(TaskbarModuleTest, AClickFocusesMinimisesRestoresOrLaunches) {
    const auto single = [](TaskbarButton b) { return BarItem(BarItem::Single{std::move(b)}); };
    module->click(single({TaskbarButton::Window{5}, "a", "x", false, false}), false);
    module->click(single({TaskbarButton::Window{6}, "a", "x", true, false}), false);
    module->click(single({TaskbarButton::Window{7}, "a", "x", false, true}), false);
    module->click(single({TaskbarButton::Pinned{"b"}, "b", "b", false, false}), false);
    EXPECT_EQ(log, (std::vector<std::string>{"focus 5", "minimise 6", "focus 7", "activate b"}));
}

} // namespace
} // namespace dovrane::app
