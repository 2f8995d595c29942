// The taskbar module without widgets: panels per display and what each
// settings change does to them, the bars' frames, and the helper's
// requests.

#include "TaskbarModuleFixture.h"

namespace dovrane::taskbar::testing {
namespace {

// Drives the module with fakes and compares what it did as ordered strings in `log` ("new",
// "place", "prefs", "close", each with a display number). Settings go in through `change`, while
// screens and windows are edited in the fixture's lists and take effect once `screensHeard` or
// `windowsChanged` announces them. `made` finds the fake panel of a display by its number, and
// `startMenu` is the menu made last. Each test calls `start` first, and those that compare the log
// after a screen change or a start request clear it just before that step.
TEST_F(TaskbarModuleTest, OnePanelPerDisplayAndTheMainOnlyWhenAsked) {
    module->start();
    EXPECT_EQ(log, (std::vector<std::string>{"new 1", "new 2"}));
    EXPECT_EQ(storeUsers, 1);
    // Taken before the change, so that the last check can tell a panel that was kept and placed
    // again from a new one for the same display.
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
    // The expected entries show three depths of change: "prefs" where only the buttons are
    // affected, "place" where the bar's frame or behaviour changes, and close then new for a
    // theme, which no existing panel survives. An edit that touches nothing must leave the log
    // empty.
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
        // Checked for "place" as well as "prefs", so placing a panel has to hand it the new
        // settings too. After the theme case the loop walks the new panels.
        for (const auto& panel : module->panels())
            EXPECT_EQ(panel->barPrefs(), prefs) << c.what;
    }
}

TEST_F(TaskbarModuleTest, ScreensComingAndGoingRebuildThePanels) {
    module->start();
    screens.pop_back();
    // The entries of `start` are still in the log. Without this they would come before the ones
    // compared below.
    log.clear();
    screensHeard();
    EXPECT_EQ(log, (std::vector<std::string>{"place 1", "close 2"}));
    // A screen without a number gets no bar.
    screens.push_back({{1440, 0, 800, 600}, {1440, 0, 800, 600}, std::nullopt});
    screens.push_back({{2240, 0, 800, 600}, {2240, 0, 800, 600}, 3});
    log.clear();
    screensHeard();
    // Three screens are listed but two entries appear: display 1 keeps its panel, display 3 gets a
    // new one, and the screen with `nullopt` leaves no trace.
    EXPECT_EQ(log, (std::vector<std::string>{"place 1", "new 3"}));
}

TEST_F(TaskbarModuleTest, BarFramesAreTheWindowsOfThePanelsAndNoneWhileHiding) {
    module->start();
    EXPECT_EQ(module->barFrames(), (std::vector<Rect>{{0, 0, 1440, 32}, {1440, -180, 1920, 32}}));
    change([](TaskbarPrefs& p) { p.autoHide = true; });
    // The panels still exist, since auto-hide merely places them again, but a bar that hides
    // reports no frame.
    EXPECT_TRUE(module->barFrames().empty());
}

TEST_F(TaskbarModuleTest, EveryBarListsTheWindowsOfItsDisplayAndFollowsTheList) {
    module->start();
    // The last field is the display, 1 for "Untitled" and 2 for "News", and it decides which bar
    // gets the button.
    windows = {{10, 100, "com.apple.TextEdit", "Untitled", {}, false, true, 1},
               {11, 101, "com.apple.Safari", "News", {}, false, false, 2}};
    windowsChanged();
    ASSERT_EQ(made[1]->buttons.size(), 1u);
    EXPECT_EQ(made[1]->buttons[0].title, "Untitled");
    ASSERT_EQ(made[2]->buttons.size(), 1u);
    EXPECT_EQ(made[2]->buttons[0].title, "News");

    // Stopped: the list goes on changing, the bars are gone and hear nothing.
    module->stop();
    // `stop` gives back the use of the store that `start` took, so the count returns from 1 to 0.
    EXPECT_EQ(storeUsers, 0);
    EXPECT_TRUE(module->panels().empty());
    windows.clear();
    windowsChanged();
    // The module's settings listener is gone as well, so a later change of settings has nobody to
    // call.
    EXPECT_EQ(prefsHeard, nullptr);
}

TEST_F(TaskbarModuleTest, WinDigitClicksTheButtonOfTheBarUnderThePointer) {
    module->start();
    windows = {{10, 100, "a", "One", {}, false, false, 2},
               {11, 100, "a", "Two", {}, false, false, 2}};
    windowsChanged();
    pointer = {2000, 300};
    // Digits count from 1, and x 2000 lies on display 2, so this clicks "Two" there. The `nullopt`
    // and 0 that follow name no button: they neither click nor reveal the bar, which is why one
    // click and one reveal are expected.
    module->focusButtonKey(2);
    module->focusButtonKey(std::nullopt);
    module->focusButtonKey(0);
    EXPECT_EQ(made[2]->clicked, (std::vector<std::size_t>{2}));
    EXPECT_EQ(made[2]->reveals, 1);
    EXPECT_TRUE(made[1]->clicked.empty());
}

TEST_F(TaskbarModuleTest, StartOpensAtTheStartButtonOfItsBarWhichAloneLooksOpen) {
    module->start();
    log.clear();
    module->toggleStart(2);
    EXPECT_EQ(log, (std::vector<std::string>{"start open"}));
    // The anchor is in screen coordinates: the left 48 of the second bar's frame, which itself
    // begins at 1440, −180.
    EXPECT_EQ(startMenu->anchor, (Rect{1440, -180, 48, 32}));
    EXPECT_EQ(made[2]->reveals, 1);
    EXPECT_TRUE(made[2]->startOpen);
    EXPECT_FALSE(made[1]->startOpen);
    EXPECT_TRUE(module->popupOpen());
    EXPECT_EQ(previewDismissals, 1);

    // A second use closes it wherever it came from.
    module->toggleStart(1);
    // Asked for display 1 while open on display 2, the menu closes instead of moving over.
    EXPECT_FALSE(startMenu->open);
    EXPECT_FALSE(made[2]->startOpen);
    EXPECT_FALSE(made[1]->startOpen);
    EXPECT_FALSE(module->popupOpen());

    // Without a bar there is nothing to open it at.
    log.clear();
    module->toggleStart(7);
    EXPECT_TRUE(log.empty());
}

TEST_F(TaskbarModuleTest, EverythingElseOnTheBarClosesTheStartMenu) {
    const std::pair<const char*, std::function<void()>> closers[] = {
        {"a press on the bar", [this] { actions->buttons.barMouseDown(); }},
        {"Show desktop", [this] { actions->buttons.toggleDesktop(); }},
        {"the overflow button", [this] { actions->buttons.showOverflow(1); }},
        {"a task button",
         [this] {
             actions->tasks.click(singleItem(windowButton(5, "com.a")), false, {1, {}});
         }},
        {"a task button's menu",
         [this] { actions->tasks.contextMenu(singleItem(windowButton(5, "com.a")).kind); }},
        {"moving the bar",
         [this] { change([](TaskbarPrefs& p) { p.position = BarPosition::top; }); }},
        {"stopping", [this] { module->stop(); }},
    };
    for (const auto& [what, close] : closers) {
        // Runs on every turn, mostly with the module already running, so a repeated `start` must
        // be harmless here.
        module->start();
        // A closer that failed leaves the menu open, as `EXPECT_FALSE` does not end the test. The
        // next toggle would then close it and blame the wrong case.
        if (startMenu->open)
            module->toggleStart(1);
        module->toggleStart(1);
        ASSERT_TRUE(startMenu->open) << what;
        close();
        EXPECT_FALSE(startMenu->open) << what;
        // A stopped module's bars are gone.
        if (module->running()) {
            EXPECT_FALSE(made[1]->startOpen) << what;
        }
    }
}

TEST_F(TaskbarModuleTest, ANewLookMakesANewStartMenuAndOthersKeepIt) {
    module->start();
    module->toggleStart(1);
    FakeStartMenu* first = startMenu;
    change([](TaskbarPrefs& p) { p.maxButtonWidth = 150; });
    EXPECT_EQ(startMenu, first);
    EXPECT_TRUE(first->open);
    change([](TaskbarPrefs& p) { p.theme = BarTheme::xp; });
    EXPECT_EQ(startMenusMade, 2);
    // `first` is compared by address and no longer read, as the old menu need not outlive the
    // theme change.
    EXPECT_NE(startMenu, first);
    // Being open is not carried over to the new menu.
    EXPECT_FALSE(startMenu->open);
    EXPECT_EQ(module->startMenu(), startMenu);
}

TEST_F(TaskbarModuleTest, TheWinKeyOpensTheStartMenuOnTheBarUnderThePointerWhenAllowed) {
    module->start();
    pointer = {2000, 100};
    module->startMenuKey();
    EXPECT_TRUE(made[2]->startOpen);
    module->startMenuKey();
    EXPECT_FALSE(startMenu->open);
    // The menu is already closed at this point, so finding it closed afterwards shows that the key
    // did not open it.
    change([](TaskbarPrefs& p) { p.winKeyStart = false; });
    module->startMenuKey();
    EXPECT_FALSE(startMenu->open);
}

} // namespace
} // namespace dovrane::taskbar::testing
