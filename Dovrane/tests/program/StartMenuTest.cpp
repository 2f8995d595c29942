// The Start menu and the Win+X menu as the user meets them on the simulated
// Mac: a click on the Start button or a lone Win tap opens the menu, typing
// finds an app that Return brings forward, the power card's Restart… asks
// first; Win+X pops its menu up with letters that choose, and gives the
// focus back when dismissed.

#include "ProgramFixture.h"

namespace dovrane::program {

namespace {

/// A window of the app with that title, when it shows in full.
Json shownWindow(pid_t app, const std::string& title) {
    for (const Json& w : sim::callService("windows", Json::object()))
        if (w.value("pid", 0) == app && w.value("title", "") == title &&
            w.value("onScreen", false) && w.value("alpha", 0.0) == 1.0)
            return w;
    return Json();
}

Json startMenuMac() {
    Json mac = ProgramTest::onePcDisplay();
    const auto installed = [](const char* path, const char* id, const char* name) {
        return Json{{"path", path}, {"bundleID", id}, {"name", name}};
    };
    mac["installed"] = Json::array(
        {installed("/System/Library/CoreServices/Finder.app", "com.apple.finder", "Finder"),
         installed("/Applications/Safari.app", "com.apple.Safari", "Safari"),
         installed("/Applications/TextEdit.app", "com.apple.TextEdit", "TextEdit"),
         installed("/System/Applications/System Settings.app", "com.apple.systempreferences",
                   "System Settings")});
    mac["apps"] = Json::array(
        {Json{{"bundleID", "com.apple.finder"}, {"name", "Finder"}},
         Json{
             {"bundleID", "com.apple.TextEdit"},
             {"name", "TextEdit"},
             {"path", "/Applications/TextEdit.app"},
             {"windows", Json::array({Json{{"title", "Notes"}, {"frame", {200, 150, 600, 400}}}})}},
         Json{
             {"bundleID", "com.apple.Spotlight"}, {"name", "Spotlight"}, {"policy", "accessory"}}});
    mac["frontmost"] = "TextEdit";
    mac["user"] = {{"fullName", "Alex Morgan"}};
    return mac;
}

} // namespace

TEST_F(ProgramTest, TheStartMenuOpensFindsAndAsksBeforeARestart) {
    pid_t app = 0;
    ASSERT_NO_FATAL_FAILURE(startWithExtras(startMenuMac(), app));
    const auto frontmost = [&](const std::string& name) {
        return eventually([&] {
            return sim::callService("frontmost", Json::object()).value("name", "") == name;
        });
    };

    // A click on the Start button, at the bar's left end.
    ASSERT_TRUE(simulated.simmac({"click", "20", "884"}).succeeded());
    Json menu;
    ASSERT_TRUE(eventually([&] { return !(menu = shownWindow(app, "Start")).is_null(); }))
        << sim::callService("windows", Json::object()).dump();
    ASSERT_TRUE(simulated.simmac({"type", "saf"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"key", "return"}).succeeded());
    EXPECT_TRUE(frontmost("Safari"));
    EXPECT_TRUE(eventually([&] { return shownWindow(app, "Start").is_null(); }));

    // A lone Win tap opens it again; its controls name the user. One call
    // presses and releases: two could lie past a tap's second under load.
    ASSERT_TRUE(simulated.simmac({"key", "ctrl"}).succeeded());
    ASSERT_TRUE(eventually([&] { return !shownWindow(app, "Start").is_null(); }));
    EXPECT_NE(simulated.simmac({"controls", "Start"}).standardOutput.find("\"Alex Morgan\""),
              std::string::npos);

    // Restart… asks; Cancel (Esc) restarts nothing, and the focus goes back.
    ASSERT_TRUE(simulated.simmac({"press", "Start", "Power"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"press", "Start", "Restart…"}).succeeded());
    ASSERT_TRUE(eventually([&] { return !shownWindow(app, "Restart now?").is_null(); }));
    EXPECT_TRUE(shownWindow(app, "Start").is_null());
    ASSERT_TRUE(simulated.simmac({"key", "escape"}).succeeded());
    EXPECT_TRUE(eventually([&] { return shownWindow(app, "Restart now?").is_null(); }));
    EXPECT_TRUE(frontmost("Safari"));
    EXPECT_EQ(simulated.simmac({"system-events"}).standardOutput, "");
}

TEST_F(ProgramTest, WinXChoosesByLetterAndGivesTheFocusBackWhenDismissed) {
    pid_t app = 0;
    ASSERT_NO_FATAL_FAILURE(startWithExtras(startMenuMac(), app));
    const auto frontmost = [&](const std::string& name) {
        return eventually([&] {
            return sim::callService("frontmost", Json::object()).value("name", "") == name;
        });
    };
    const auto winX = [&](const char* title) {
        EXPECT_TRUE(simulated.simmac({"key", "ctrl+x"}).succeeded());
        return eventually([&] { return !shownWindow(app, title).is_null(); });
    };

    // "e": File Explorer brings Finder forward.
    ASSERT_TRUE(winX("Win+X")) << sim::callService("windows", Json::object()).dump();
    ASSERT_TRUE(simulated.simmac({"key", "e"}).succeeded());
    EXPECT_TRUE(frontmost("Finder"));
    EXPECT_TRUE(eventually([&] { return shownWindow(app, "Win+X").is_null(); }));

    // Esc: nothing runs, and the app that was in front is again.
    ASSERT_TRUE(simulated.simmac({"click", "600", "300"}).succeeded());
    ASSERT_TRUE(frontmost("TextEdit"));
    ASSERT_TRUE(winX("Win+X"));
    ASSERT_TRUE(simulated.simmac({"key", "escape"}).succeeded());
    EXPECT_TRUE(eventually([&] { return shownWindow(app, "Win+X").is_null(); }));
    EXPECT_TRUE(frontmost("TextEdit"));

    // "u" pops the power commands up on their own; "s" there sleeps.
    ASSERT_TRUE(winX("Win+X"));
    ASSERT_TRUE(simulated.simmac({"key", "u"}).succeeded());
    ASSERT_TRUE(eventually([&] { return !shownWindow(app, "Shut down or sign out").is_null(); }))
        << sim::callService("windows", Json::object()).dump();
    ASSERT_TRUE(simulated.simmac({"key", "s"}).succeeded());
    EXPECT_TRUE(eventually(
        [&] { return simulated.simmac({"system-events"}).standardOutput.starts_with("sleep"); }));

    // "s" on the main menu: Command-Space, which opens Spotlight.
    ASSERT_TRUE(winX("Win+X"));
    ASSERT_TRUE(simulated.simmac({"key", "s"}).succeeded());
    EXPECT_TRUE(eventually([&] {
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("title", "") == "Spotlight")
                return true;
        return false;
    }));
}

} // namespace dovrane::program
