// The menus the app pops up, as windows of the simulated Mac's window
// server: seen in pictures of the screen and chosen from by title, the
// menu-bar icon's as much as a picker's on a settings page.

#include "ProgramFixture.h"

namespace dovrane::program {

namespace {

// Drives the app's pop-up menus from outside: the simulated window server lists them as windows,
// and simmac reads their controls and presses them by title. Each test first runs start(), which
// brings the app up with only the taskbar enabled, then opens a menu and finds it by its window
// title. Checks combine the window list, a screenshot and the control text, and then the log, the
// stored settings or the menu's place. The app runs in its own process, so most steps poll with
// eventually() before reading a result.
class MenusProgram : public ProgramTest {
protected:
    // The settings are saved before the launch, so the app finds them on its first read. A fatal
    // failure in here returns only from this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void start() {
        startMac(DOVRANE_APP_EXECUTABLE, onePcDisplay());
        Prefs prefs = Prefs::fresh();
        prefs.enabled = {Module::taskbar};
        savePrefs(prefs);
        ASSERT_NO_FATAL_FAILURE(launch(appLabel));
        ASSERT_TRUE(eventually([&] { return logged("started"); }));
    }

    /// The frame of the window titled `title` on screen; empty when none.
    static QRect onScreen(const std::string& title) {
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("title", "") == title && w.value("onScreen", false)) {
                const Json& f = w.at("frame");
                return {f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>()};
            }
        return {};
    }

    // Unlike onScreen(), this also counts windows that are not showing. -1 means no window has the
    // title, while 0 can also mean a window listed without a layer.
    static int levelOf(const std::string& title) {
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("title", "") == title)
                return w.value("layer", 0);
        return -1;
    }

    std::string controlsOf(const std::string& window) {
        return simulated.simmac({"controls", window}).standardOutput;
    }

    // On failure the message carries the window's controls, so a title that has changed shows at
    // once.
    void press(const std::string& window, const std::string& title) {
        const auto pressed = simulated.simmac({"press", window, title});
        ASSERT_TRUE(pressed.succeeded()) << pressed.standardError << controlsOf(window);
    }

    /// Pixels of `area` of the screen darker than the menus' text.
    static int darkPixels(const QImage& shot, const QRect& area) {
        // QRect's bottom() and right() are the last row and column inside, hence <= in both loops:
        // a top of 10 and a height of 5 cover rows 10 to 14.
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += shot.pixelColor(x, y).lightness() < 100;
        return dark;
    }
};

} // namespace

TEST_F(MenusProgram, TheMenuBarIconsMenuShowsInAPictureAndAChoiceFromItsWindowRuns) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The click is repeated until simmac accepts it, since the icon may not be there yet; the
    // first success ends the loop, so the menu is not clicked again.
    ASSERT_TRUE(eventually([&] {
        return simulated.simmac({"status-click", "DovraneIcon"}).succeeded();
    }));
    const QRect menu = onScreen("DovraneIcon");
    ASSERT_FALSE(menu.isEmpty()) << sim::callService("windows", Json::object()).dump();
    EXPECT_EQ(levelOf("DovraneIcon"), 101);
    const std::string items = controlsOf("DovraneIcon");
    EXPECT_NE(items.find("AXMenuItem  \"Taskbar\"  = 1"), std::string::npos) << items;
    EXPECT_NE(items.find("AXMenuItem  \"Settings…\""), std::string::npos) << items;

    const QImage shot = screenshot();
    ASSERT_FALSE(shot.isNull());
    // The menu's light face under the bar, with its titles written on it.
    EXPECT_GT(shot.pixelColor(menu.right() - 6, menu.top() + 2).lightness(), 235);
    EXPECT_GT(darkPixels(shot, menu), 200);
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        shot.copy(menu.adjusted(-40, -30, 40, 20))
            .save(QString::fromLocal8Bit(keep) + "/menu-bar-icon-menu.png");

    // Pressed in the menu's own window, not through status-choose, so the pop-up itself has to
    // carry the choice to the app.
    ASSERT_NO_FATAL_FAILURE(press("DovraneIcon", "Settings…"));
    EXPECT_TRUE(eventually([&] { return logged("showing Dovrane Settings window"); }));
    // Read without waiting: by the time the settings window is logged, the menu must already be
    // gone.
    EXPECT_TRUE(onScreen("DovraneIcon").isEmpty()) << "the choice closes the menu";
}

TEST_F(MenusProgram, APickerPopsItsOptionsUpAsAWindowToChooseFrom) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Click and choice are retried as a pair: if the choice fails, the next round clicks the icon
    // again before choosing.
    ASSERT_TRUE(eventually([&] {
        return simulated.simmac({"status-click", "DovraneIcon"}).succeeded() &&
               simulated.simmac({"status-choose", "DovraneIcon", "Settings…"}).succeeded();
    }));
    const std::string settings = "Dovrane Settings";
    ASSERT_TRUE(eventually([&] { return !onScreen(settings).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(press(settings, "Taskbar"));
    // The page's controls have to be listed before the picker can be pressed, so wait for the
    // picker, not just the window.
    ASSERT_TRUE(eventually([&] {
        return controlsOf(settings).find("AXPopUpButton  \"Theme\"") != std::string::npos;
    }));

    ASSERT_NO_FATAL_FAILURE(press(settings, "Theme"));
    ASSERT_TRUE(eventually([&] { return !onScreen("Theme").isEmpty(); }));
    EXPECT_EQ(levelOf("Theme"), 101);
    const std::string options = controlsOf("Theme");
    // start() sets no theme, so the marked option is the one Prefs::fresh() gives.
    EXPECT_NE(options.find("AXMenuItem  \"Windows 10\"  = 1"), std::string::npos) << options;
    const QImage shot = screenshot();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(darkPixels(shot, onScreen("Theme")), 100) << "the options are drawn";

    ASSERT_NO_FATAL_FAILURE(press("Theme", "Windows XP"));
    // Waits on the stored settings, which shows that the choice was saved and not only displayed.
    EXPECT_TRUE(eventually([&] { return storedPrefs().taskbar.theme == BarTheme::xp; }));
    EXPECT_TRUE(eventually([&] { return onScreen("Theme").isEmpty(); }));
    EXPECT_NE(controlsOf(settings).find("AXPopUpButton  \"Theme\"  = Windows XP"),
              std::string::npos);
}

TEST_F(MenusProgram, TheBarsMenuOpensAtThePointerAboveTheBar) {
    // Qt's own screen is not the Mac's display: left to Qt, the menu hung
    // well above the bar.
    ASSERT_NO_FATAL_FAILURE(start());
    const pid_t app = agentPid(appLabel);
    ASSERT_TRUE(eventually([&] { return !panelsAt(app, 25).empty(); }));
    ASSERT_TRUE(simulated.simmac({"click", "20", "884", "1"}).succeeded());
    ASSERT_TRUE(eventually([&] { return !onScreen("Menu").isEmpty(); }));
    const QRect menu = onScreen("Menu");
    // The menu's bottom edge meets the pointer: a menu 100 high would have its top at 784 and fill
    // rows 784 to 883, just above the click at 884.
    EXPECT_EQ(menu.topLeft(), QPoint(20, 884 - menu.height()));
    EXPECT_NE(controlsOf("Menu").find("AXMenuItem  \"Taskbar settings\""), std::string::npos);
}

} // namespace dovrane::program
