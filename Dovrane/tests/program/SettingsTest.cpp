// The settings window as a person uses it, driven by its controls' titles
// through the simulated Mac's Accessibility: the pages save what they
// change, and the app follows.

#include "ProgramFixture.h"

namespace dovrane::program {

namespace {

// Checks that the settings pages and the running app stay in step. Each test opens the window
// through `openSettings`, works controls by their titles, and then looks for the effect in the
// stored preferences, the app's defaults, the log or the controls themselves. The app answers from
// another process, so effects are mostly polled with `eventually`. `picture` also checks that a
// page was really drawn, which the list of controls can't show.
const std::string settingsWindow = "Dovrane Settings";

class SettingsProgram : public ProgramTest {
protected:
    /// The app started with `prefs`, its settings window opened from the
    /// menu-bar icon.
    void openSettings(const Prefs& prefs) {
        startMac(DOVRANE_APP_EXECUTABLE, onePcDisplay());
        // Comes before the launch so that the app starts with these preferences, and after
        // `startMac`, which sets up the Mac they are meant for.
        savePrefs(prefs);
        ASSERT_NO_FATAL_FAILURE(launch(appLabel));
        ASSERT_TRUE(eventually([&] { return logged("started"); }));
        // Retried as a pair, because the choice can fail while the menu is still opening; the icon
        // is then clicked again.
        ASSERT_TRUE(eventually([&] {
            return simulated.simmac({"status-click", "DovraneIcon"}).succeeded() &&
                   simulated.simmac({"status-choose", "DovraneIcon", "Settings…"}).succeeded();
        }));
        ASSERT_TRUE(eventually([&] { return logged("showing Dovrane Settings window"); }));
    }

    // A fresh listing each time. A check that must allow for delay has to call it, or `lists`,
    // inside `eventually`.
    std::string controls() { return simulated.simmac({"controls", settingsWindow}).standardOutput; }
    bool lists(const std::string& line) { return controls().find(line) != std::string::npos; }
    void press(const std::string& title) {
        const auto pressed = simulated.simmac({"press", settingsWindow, title});
        ASSERT_TRUE(pressed.succeeded()) << pressed.standardError << controls();
    }
    // Gives the control a value outright, where `press` only pushes it. The ASSERT leaves just
    // this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void set(const std::string& title, const std::string& value) {
        const auto done = simulated.simmac({"set", settingsWindow, title, value});
        ASSERT_TRUE(done.succeeded()) << done.standardError << controls();
    }

    /// The settings window as the screen shows it, kept under
    /// $DOVRANE_PICTURES when that is set.
    void picture(const std::string& name) {
        QImage shot = screenshot();
        ASSERT_FALSE(shot.isNull());
        // Stays null unless a settings window is on the screen, which the ASSERT after the loop
        // turns into a clear failure before the frame is indexed.
        Json frame;
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("title", "") == settingsWindow && w.value("onScreen", false))
                frame = w.at("frame");
        ASSERT_FALSE(frame.is_null());
        const QImage window = shot.copy(frame[0].get<int>(), frame[1].get<int>(),
                                        frame[2].get<int>(), frame[3].get<int>());
        // The page is drawn: its rows are white on the page's grey.
        int white = 0;
        // Looks at every fourth pixel both ways, one in sixteen, starting right of the sidebar and
        // below the top. More than 500 hits thus stand for roughly 8000 white pixels; a white
        // patch of 400 by 300 would give 100 × 75 = 7500 hits.
        for (int y = 60; y < window.height(); y += 4)
            for (int x = 220; x < window.width(); x += 4)
                white += window.pixelColor(x, y) == QColor(Qt::white);
        // Checked whether or not pictures are kept. As an EXPECT it lets the run go on, so a
        // picture of the empty page can still be saved.
        EXPECT_GT(white, 500) << name << " shows no page";
        if (const char* keep = std::getenv("DOVRANE_PICTURES"))
            window.save(QString::fromLocal8Bit(keep) + "/" + QString::fromStdString(name));
    }
};

// The tests lean on these modules being on: "stopped windows" and "stopped extras" can be logged
// only for modules that were running.
Prefs everyday() {
    Prefs p = Prefs::fresh();
    p.enabled = {Module::keyboard, Module::windows, Module::extras, Module::switcher};
    p.keyboard.layout = KeyboardLayout::pcStyle;
    return p;
}

} // namespace

TEST_F(SettingsProgram, GeneralOpensFirstAndPauseStopsTheModules) {
    ASSERT_NO_FATAL_FAILURE(openSettings(everyday()));
    // Once this control is listed the page is there, so the two checks after it read the list
    // without waiting.
    ASSERT_TRUE(eventually([&] { return lists("AXCheckBox  \"Pause Dovrane\"  = 0"); }))
        << controls();
    EXPECT_NE(controls().find("AXRow  \"General\"  = 1"), std::string::npos);
    EXPECT_NE(controls().find("AXButton  \"Check Now…\""), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(picture("settings-general.png"));

    // Pausing has to show in three places: the stored flag, a module that stops, and the check box
    // itself.
    ASSERT_NO_FATAL_FAILURE(press("Pause Dovrane"));
    EXPECT_TRUE(eventually([&] { return storedPrefs().paused; }));
    EXPECT_TRUE(eventually([&] { return logged("stopped windows"); }));
    EXPECT_TRUE(eventually([&] { return lists("\"Pause Dovrane\"  = 1"); }));

    // The updater's flag lives in the app's defaults.
    ASSERT_NO_FATAL_FAILURE(press("Check for updates automatically"));
    // The app writes the flag from its own process, so each try synchronises first; otherwise an
    // older cached value could be read again and again.
    EXPECT_TRUE(eventually([&] {
        mac::preferences::appSynchronize(KeysBridge::appID);
        const auto flag =
            mac::preferences::copyAppValue("SUEnableAutomaticChecks", KeysBridge::appID);
        // The flag must exist, be a boolean and be false. A missing key doesn't count as switched
        // off.
        return flag && flag->asBool() && !*flag->asBool();
    }));
    // The pause is never undone, so this also shows that a check can be asked for while the
    // modules are stopped.
    ASSERT_NO_FATAL_FAILURE(press("Check Now…"));
    EXPECT_TRUE(eventually([&] { return logged("update check asked for"); }));
}

TEST_F(SettingsProgram, ExtrasSwitchesTheModuleOffAndClearsTheRunHistory) {
    // Written before the app starts, so that there is a history for Clear to remove.
    mac::preferences::setAppValue(
        "runHistory", PlistValue(PlistValue::Array{PlistValue("notes.txt")}), KeysBridge::appID);
    ASSERT_NO_FATAL_FAILURE(openSettings(everyday()));
    ASSERT_NO_FATAL_FAILURE(press("Extras"));
    ASSERT_TRUE(eventually([&] { return lists("AXCheckBox  \"Run box\"  = 1"); })) << controls();
    EXPECT_NE(controls().find("AXRow  \"Extras\"  = 1"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(picture("settings-extras.png"));

    ASSERT_NO_FATAL_FAILURE(press("Clear"));
    // Clearing has to remove the key altogether; an empty list left behind would not pass.
    EXPECT_TRUE(eventually([&] {
        mac::preferences::appSynchronize(KeysBridge::appID);
        return !mac::preferences::copyAppValue("runHistory", KeysBridge::appID);
    }));
    EXPECT_TRUE(eventually([&] { return lists("AXButton  \"Clear\"  (disabled)"); }));

    // The page's switch shares its title with the sidebar's row.
    ASSERT_NO_FATAL_FAILURE(set("Extras", "0"));
    EXPECT_TRUE(eventually([&] { return !storedPrefs().enabled.contains(Module::extras); }));
    EXPECT_TRUE(eventually([&] { return logged("stopped extras"); }));
}

TEST_F(SettingsProgram, TheSwitcherNoticeLeadsToTheKeyboardPage) {
    Prefs prefs = everyday();
    // The switcher stays on while the keyboard module is off, the state in which its page offers
    // the Keyboard… button.
    prefs.enabled.erase(Module::keyboard);
    ASSERT_NO_FATAL_FAILURE(openSettings(prefs));
    ASSERT_NO_FATAL_FAILURE(press("Switcher"));
    ASSERT_TRUE(eventually([&] { return lists("AXButton  \"Keyboard…\""); })) << controls();
    ASSERT_NO_FATAL_FAILURE(picture("settings-switcher.png"));

    ASSERT_NO_FATAL_FAILURE(press("Keyboard…"));
    EXPECT_TRUE(eventually([&] { return lists("AXRow  \"Keyboard\"  = 1"); })) << controls();
    // The button only leads to the other page: it must not switch the keyboard module on by
    // itself.
    EXPECT_EQ(storedPrefs().enabled, prefs.enabled);
}

} // namespace dovrane::program
