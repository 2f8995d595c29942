// The Taskbar page as a person uses it, driven by its controls' titles
// through the simulated Mac's Accessibility: the real bars follow each
// save, and Quick Launch's "Add…" takes its path from the open panel.

#include "ProgramFixture.h"

#include <future>

namespace dovrane::program {

namespace {

// Every control command and window lookup in this file finds the settings window by this title,
// and the lookups compare it whole, so it must match the window's title to the letter.
const std::string taskbarSettings = "Dovrane Settings";

class TaskbarPageProgram : public ProgramTest {
protected:
    // Set by openTaskbarPage once the app runs and 0 until then. The tests pass it to panelsAt to
    // pick out the app's own bars, so the page has to be opened first.
    pid_t app = 0;

    /// The app with TextEdit's window open, its settings window on the
    /// Taskbar page.
    void openTaskbarPage(const Prefs& prefs) {
        const Json more{
            {"apps", Json::array({Json{
                         {"bundleID", "com.apple.TextEdit"},
                         {"name", "TextEdit"},
                         {"icon", "accessories-text-editor"},
                         {"windows", Json::array({Json{{"title", "Untitled"},
                                                       {"frame", {200, 150, 600, 400}}}})}}})}};
        startMac(DOVRANE_APP_EXECUTABLE, more);
        // The settings are saved before the launch, so the app comes up with the caller's choices
        // and each test knows the state its first click changes.
        savePrefs(prefs);
        ASSERT_NO_FATAL_FAILURE(launch(appLabel));
        // A bare "started" matches the start line of whichever module logs first, so this works
        // for any set of enabled modules.
        ASSERT_TRUE(eventually([&] { return logged("started"); }));
        app = agentPid(appLabel);
        // Both commands are tried again as a pair: the menu item is chosen only after a click on
        // the icon succeeded, and a failed choice clicks the icon again.
        ASSERT_TRUE(eventually([&] {
            return simulated.simmac({"status-click", "DovraneIcon"}).succeeded() &&
                   simulated.simmac({"status-choose", "DovraneIcon", "Settings…"}).succeeded();
        }));
        ASSERT_TRUE(eventually([&] { return logged("showing Dovrane Settings window"); }));
        ASSERT_NO_FATAL_FAILURE(press("Taskbar"));
        ASSERT_TRUE(eventually([&] { return lists("AXGroup  \"Taskbar preview\""); }))
            << controls();
    }

    std::string controls() {
        return simulated.simmac({"controls", taskbarSettings}).standardOutput;
    }
    // A plain substring search over the whole listing, so callers must give the line's exact
    // spacing, such as the two blanks between a role and its quoted title.
    bool lists(const std::string& line) { return controls().find(line) != std::string::npos; }
    void press(const std::string& title) {
        const auto pressed = simulated.simmac({"press", taskbarSettings, title});
        // A fatal failure here only leaves this helper. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test itself stops too.
        ASSERT_TRUE(pressed.succeeded()) << pressed.standardError << controls();
    }
    void set(const std::string& title, const std::string& value) {
        const auto done = simulated.simmac({"set", taskbarSettings, title, value});
        ASSERT_TRUE(done.succeeded()) << done.standardError << controls();
    }

    /// The settings window's frame in the screen's picture.
    QRect settingsFrame() {
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("title", "") == taskbarSettings && w.value("onScreen", false)) {
                const Json& f = w.at("frame");
                return {f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>()};
            }
        return {};
    }
    /// The preview's frame on the screen, as Accessibility lists it.
    QRect previewFrame() {
        controls();
        // The frame is read from this service because controls() returns text. A reply without
        // "controls" counts as an empty list, and the result is then an empty rectangle.
        const Json listed = sim::callService("panel.controlList", Json{{"title", taskbarSettings}});
        for (const Json& c : listed.value("controls", Json::array()))
            if (c.value("title", "") == "Taskbar preview") {
                const Json& f = c.at("frame");
                return {f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>()};
            }
        return {};
    }
    /// The page as the screen shows it, kept under $DOVRANE_PICTURES.
    void keepPage(const std::string& name) {
        const QImage shot = screenshot();
        ASSERT_FALSE(shot.isNull());
        // The window's frame serves directly as a pixel rectangle, which relies on the picture
        // having one pixel for each screen point.
        const QImage window = shot.copy(settingsFrame());
        if (const char* keep = std::getenv("DOVRANE_PICTURES"))
            window.save(QString::fromLocal8Bit(keep) + "/" + QString::fromStdString(name));
    }
};

Prefs taskbarEveryday() {
    // Starting from the fresh settings leaves the theme, position and titles at their first-launch
    // values, and the tests below switch each of these away from that start.
    Prefs p = Prefs::fresh();
    p.enabled = {Module::taskbar, Module::keyboard, Module::windows};
    p.keyboard.layout = KeyboardLayout::pcStyle;
    return p;
}

} // namespace

TEST_F(TaskbarPageProgram, TheBarsFollowTheTitlesSwitchAndThePosition) {
    ASSERT_NO_FATAL_FAILURE(openTaskbarPage(taskbarEveryday()));
    ASSERT_NO_FATAL_FAILURE(keepPage("settings-taskbar.png"));
    const QColor barColour(43, 44, 47);
    // TextEdit's button: a labelled one runs past x 120, an icon alone not.
    const auto faceAt = [&](const QImage& shot, int x) {
        // At this height the point lies in the bar at the bottom of the screen, so a colour other
        // than the bar's own means that something is drawn at x.
        return shot.pixelColor(x, 884) != barColour;
    };
    QImage shot;
    ASSERT_TRUE(eventually([&] { return faceAt(shot = screenshot(), 150); }));

    ASSERT_NO_FATAL_FAILURE(press("Show window titles"));
    // The saved setting is waited for before the picture, so a failure tells whether the switch or
    // the redrawing of the bars went wrong.
    EXPECT_TRUE(eventually([&] { return !storedPrefs().taskbar.showLabels; }));
    EXPECT_TRUE(eventually([&] { return !faceAt(shot = screenshot(), 150); }));
    // Without titles the width slider is disabled but still shows its value of 96.
    EXPECT_TRUE(lists("AXSlider  \"Minimum button width\"  = 96  (disabled)")) << controls();

    ASSERT_NO_FATAL_FAILURE(set("Position", "Top"));
    EXPECT_TRUE(eventually([&] {
        const auto bars = panelsAt(app, 25);
        // all_of is true for an empty list, so without the first test a moment with no bars at all
        // would pass as bars at the top.
        return !bars.empty() && std::ranges::all_of(bars, [](const Json& bar) {
            return bar.at("frame")[1].get<double>() < 100;
        });
    })) << sim::callService("windows", Json::object()).dump();
    EXPECT_TRUE(eventually([&] { return storedPrefs().taskbar.position == BarPosition::top; }));
}

TEST_F(TaskbarPageProgram, WindowsXpRedrawsTheBarsAndThePreview) {
    ASSERT_NO_FATAL_FAILURE(openTaskbarPage(taskbarEveryday()));
    const std::vector<Json> before = panelsAt(app, 25);
    QImage shot = screenshot();
    const QRect preview = previewFrame();
    // QImage::copy takes the whole picture when given a null rectangle, so a preview that was not
    // found would turn the comparison below into one of entire screens.
    ASSERT_FALSE(preview.isEmpty()) << controls();
    const QImage previewBefore = shot.copy(preview);

    ASSERT_NO_FATAL_FAILURE(set("Theme", "Windows XP"));
    EXPECT_TRUE(eventually([&] { return storedPrefs().taskbar.theme == BarTheme::xp; }));
    EXPECT_TRUE(eventually([&] { return panelsAt(app, 25) != before; }));
    EXPECT_TRUE(eventually([&] {
        shot = screenshot();
        // The rectangle measured before the change is used again, so both copies cover the same
        // part of the screen. The last test looks at the real bar, which must have lost its
        // earlier colour at x 30.
        return !shot.isNull() && shot.copy(preview) != previewBefore &&
               shot.pixelColor(30, 884) != QColor(43, 44, 47);
    }));
    ASSERT_NO_FATAL_FAILURE(keepPage("settings-taskbar-xp.png"));
}

TEST_F(TaskbarPageProgram, AddInQuickLaunchSavesThePathAndTheBarsShowIt) {
    ASSERT_NO_FATAL_FAILURE(openTaskbarPage(taskbarEveryday()));
    const QImage before = screenshot();
    // The press waits on the program, which waits on the open panel.
    auto pressing = std::async(std::launch::async, [&] {
        // This runs on a thread of its own because the command returns only after the open panel
        // is answered. A deferred call would not begin until get(), and the loop below would wait
        // for a panel nobody had opened.
        return simulated.simmac({"press", taskbarSettings, "Add…"});
    });
    ASSERT_TRUE(eventually([&] {
        return simulated.simmac({"open-panel", "/Applications/TextEdit.app"}).succeeded();
    }));
    // Only now can the press finish, as the panel has its answer. get() waits for it and hands
    // over its result.
    EXPECT_TRUE(pressing.get().succeeded());
    EXPECT_TRUE(eventually([&] {
        // The whole list is compared, so the path must be the only entry: one saved twice would
        // fail.
        return storedPrefs().taskbar.quickLaunch ==
               std::vector<std::string>{"/Applications/TextEdit.app"};
    }));
    EXPECT_TRUE(eventually([&] { return lists("AXButton  \"Remove\""); })) << controls();
    // The launcher right of Start on the bar.
    EXPECT_TRUE(eventually([&] {
        const QImage now = screenshot();
        // The area spans x 44 to 83 and y 870 to 897. Comparing just this part keeps changes
        // elsewhere on the screen, such as in the settings window, from counting.
        return !now.isNull() && now.copy(44, 870, 40, 28) != before.copy(44, 870, 40, 28);
    }));
}

} // namespace dovrane::program
