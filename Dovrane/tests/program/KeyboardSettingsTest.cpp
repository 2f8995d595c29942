// The Keyboard page as a person uses it, driven through the simulated
// Mac's Accessibility, keyboard and open panel: a rule recorded and saved
// works on the keyboard at once, and an app chosen in the open panel gets
// an exception with everything off, which leaves that app's keys alone.

#include "ProgramFixture.h"

#include <future>

namespace dovrane::program {

namespace {

const std::string keyboardSettingsWindow = "Dovrane Settings";

class KeyboardSettings : public ProgramTest {
protected:
    /// The app and its helper running with the PC-style keyboard, Safari in
    /// front and TextEdit installed but not running; the settings window
    /// open on the Keyboard page.
    void openKeyboardPage(const std::function<void()>& beforeSettings = {}) {
        const Json apps{
            {"installed", Json::array({Json{{"path", "/Applications/TextEdit.app"},
                                            {"bundleID", "com.apple.TextEdit"},
                                            {"name", "TextEdit"}},
                                       Json{{"path", "/Applications/Safari.app"},
                                            {"bundleID", "com.apple.Safari"},
                                            {"name", "Safari"}}})},
            {"apps",
             Json::array({Json{{"bundleID", "com.apple.Safari"},
                               {"name", "Safari"},
                               {"windows", Json::array({Json{{"title", "Start Page"}}})}}})},
            {"frontmost", "Safari"}};
        Json scenario = onePcDisplay();
        for (const auto& [key, value] : apps.items())
            scenario[key] = value;
        startMac(DOVRANE_APP_EXECUTABLE, scenario);
        Prefs prefs = Prefs::fresh();
        prefs.enabled = {Module::keyboard};
        prefs.keyboard.layout = KeyboardLayout::pcStyle;
        ASSERT_NO_FATAL_FAILURE(startAppThenHelper(prefs, "started"));
        ASSERT_TRUE(eventually([&] {
            return simulated.simmac({"taps"}).standardOutput.find("DovraneKeys") !=
                   std::string::npos;
        }));
        if (beforeSettings) {
            ASSERT_NO_FATAL_FAILURE(beforeSettings());
        }
        ASSERT_TRUE(eventually([&] {
            return simulated.simmac({"status-click", "DovraneIcon"}).succeeded() &&
                   simulated.simmac({"status-choose", "DovraneIcon", "Settings…"}).succeeded();
        }));
        ASSERT_TRUE(
            eventually([&] { return lists(keyboardSettingsWindow, "AXRow  \"Keyboard\""); }));
        ASSERT_NO_FATAL_FAILURE(press(keyboardSettingsWindow, "Keyboard"));
        ASSERT_TRUE(eventually([&] {
            return lists(keyboardSettingsWindow, "AXButton  \"Add Rule…\"");
        })) << controls(keyboardSettingsWindow);
    }

    std::string controls(const std::string& window) {
        return simulated.simmac({"controls", window}).standardOutput;
    }
    bool lists(const std::string& window, const std::string& line) {
        return controls(window).find(line) != std::string::npos;
    }
    void press(const std::string& window, const std::string& title) {
        const auto pressed = simulated.simmac({"press", window, title});
        ASSERT_TRUE(pressed.succeeded()) << pressed.standardError << controls(window);
    }
    void set(const std::string& window, const std::string& title, const std::string& value) {
        const auto done = simulated.simmac({"set", window, title, value});
        ASSERT_TRUE(done.succeeded()) << done.standardError << controls(window);
    }
    /// Presses a button that runs the open panel, which waits for `paths`.
    void chooseInPanel(const std::string& window, const std::string& button,
                       const std::string& path) {
        // The press is answered once the panel is done with.
        auto pressing = std::async(std::launch::async, [&] {
            return simulated.simmac({"press", window, button});
        });
        ASSERT_TRUE(eventually([&] { return simulated.simmac({"open-panel", path}).succeeded(); }));
        const auto pressed = pressing.get();
        ASSERT_TRUE(pressed.succeeded()) << pressed.standardError;
    }
    /// The last key-down that reached `app`, as `simmac events` lists it.
    std::string lastKeyDownTo(const std::string& app) {
        std::istringstream events(simulated.simmac({"events", "12"}).standardOutput);
        std::string last;
        for (std::string line; std::getline(events, line);)
            if (line.starts_with("keyDown ") && line.find("→ " + app) != std::string::npos)
                last = line;
        return last;
    }
};

} // namespace

TEST_F(KeyboardSettings, ARecordedRuleOpensTextEditFromTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(openKeyboardPage());
    ASSERT_NO_FATAL_FAILURE(press(keyboardSettingsWindow, "Add Rule…"));
    const std::string sheet = "Rule";
    ASSERT_TRUE(eventually([&] { return lists(sheet, "\"Shortcut\"  = Record"); }))
        << controls(sheet);

    // The shortcut from the keyboard: the keys go to the app that has the
    // sheet, whose recorder takes them.
    ASSERT_NO_FATAL_FAILURE(press(sheet, "Shortcut"));
    ASSERT_TRUE(eventually([&] { return lists(sheet, "\"Shortcut\"  = Press keys…"); }));
    ASSERT_TRUE(simulated.simmac({"activate", std::to_string(agentPid(appLabel))}).succeeded());
    ASSERT_TRUE(simulated.simmac({"key", "ctrl+alt+t"}).succeeded());
    ASSERT_TRUE(eventually([&] { return lists(sheet, "\"Shortcut\"  = Change"); }))
        << controls(sheet);

    ASSERT_NO_FATAL_FAILURE(set(sheet, "Does", "Open app"));
    ASSERT_NO_FATAL_FAILURE(chooseInPanel(sheet, "Choose…", "/Applications/TextEdit.app"));
    ASSERT_TRUE(eventually([&] {
        return lists(sheet, "AXButton  \"Save\"") && !lists(sheet, "\"Save\"  (disabled)");
    })) << controls(sheet);
    // The sheet is gone by the time the press is answered.
    simulated.simmac({"press", sheet, "Save"});

    KeyRule saved;
    ASSERT_TRUE(eventually([&] {
        const auto rules = storedPrefs().keyboard.userRules;
        if (rules.size() != 1)
            return false;
        saved = rules.front();
        return true;
    }));
    EXPECT_EQ(saved.to, KeyRule::Output(KeyRule::OpenApp{"com.apple.TextEdit"}));
    EXPECT_EQ(saved.source, "user");
    EXPECT_TRUE(appNamed("TextEdit").is_null()) << "not running yet";

    // Typed in Safari, the shortcut opens TextEdit.
    ASSERT_TRUE(eventually([&] {
        simulated.simmac({"activate", "Safari"});
        simulated.simmac({"key", "ctrl+alt+t"});
        return !appNamed("TextEdit").is_null();
    })) << simulated.simmac({"events", "12"}).standardOutput
        << simulated.simmac({"frontmost"}).standardOutput;
}

TEST_F(KeyboardSettings, AnAppChosenForAnExceptionGetsItsKeysUnchanged) {
    // Without an exception Control+C reaches Safari as Command+C.
    ASSERT_NO_FATAL_FAILURE(openKeyboardPage([&] {
        ASSERT_TRUE(eventually([&] {
            simulated.simmac({"activate", "Safari"});
            simulated.simmac({"key", "ctrl+c"});
            return lastKeyDownTo("Safari").starts_with("keyDown c (8) ⌘ ");
        })) << simulated.simmac({"events", "12"}).standardOutput;
    }));

    ASSERT_NO_FATAL_FAILURE(chooseInPanel(keyboardSettingsWindow, "Choose from Applications…",
                                          "/Applications/Safari.app"));
    const std::string sheet = "Per-app exception";
    ASSERT_TRUE(eventually([&] { return lists(sheet, "\"All Windows shortcuts off here\"  = 1"); }))
        << controls(sheet);
    // The sheet is gone by the time the press is answered.
    simulated.simmac({"press", sheet, "Done"});
    ASSERT_TRUE(eventually([&] {
        const auto& overrides = storedPrefs().keyboard.appOverrides;
        return overrides.contains("com.apple.Safari") && overrides.at("com.apple.Safari").allOff;
    }));
    EXPECT_TRUE(eventually([&] {
        return lists(keyboardSettingsWindow, "AXButton  \"Safari\"  = All shortcuts off");
    })) << controls(keyboardSettingsWindow);

    // With everything off in Safari the helper lets the hardware's own
    // Control+C through: no Command, nothing posted in its place.
    EXPECT_TRUE(eventually([&] {
        simulated.simmac({"activate", "Safari"});
        simulated.simmac({"key", "ctrl+c"});
        const std::string last = lastKeyDownTo("Safari");
        return last.starts_with("keyDown c (8) ⌃ from pid 0 ") &&
               last.find(" tag 0 ") != std::string::npos;
    })) << simulated.simmac({"events", "12"}).standardOutput;
}

} // namespace dovrane::program
