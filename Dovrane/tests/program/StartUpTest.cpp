// The app's life as launchd runs it: started by hand or by its agent, the
// settings it saves for the keyboard helper, Accessibility coming and going,
// the setup window and the menu-bar icon, and the helper it starts and
// starts again.

#include "ProgramFixture.h"

namespace dovrane::program {

TEST_F(ProgramTest, StartedByHandItHandsOverToItsLaunchdAgent) {
    startMac(DOVRANE_APP_EXECUTABLE);
    mac::LaunchSpec byHand(DOVRANE_APP_EXECUTABLE);
    byHand.standardError = mac::stream::NullDevice{};
    const mac::ProcessResult result = mac::run(byHand);
    EXPECT_TRUE(result.succeeded()) << "exit status " << result.status;

    // launchd's instance runs on, as the accessory app, and started up.
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    const pid_t agent = agentPid(appLabel);
    EXPECT_GT(agent, 0);
    const Json app = appNamed("Dovrane");
    EXPECT_EQ(app.value("pid", 0), agent);
    EXPECT_EQ(app.value("policy", ""), "accessory");
    EXPECT_EQ(app.value("bundleID", ""), appLabel);
    // A first launch: the setup window, and the fresh settings saved. Both
    // come a moment after the trust check, later still on a loaded machine.
    EXPECT_TRUE(eventually([&] { return logged("Dovrane: showing Set up Dovrane window"); }));
    // The settings reach the file off the app's main thread, a moment on.
    EXPECT_TRUE(eventually([&] { return storedPrefs() == Prefs::fresh(); }));

    // Asked to end, as at a logout, it stops its modules on the way out.
    EXPECT_TRUE(eventually([&] { return logged("started windows"); }));
    simulated.stop();
    EXPECT_TRUE(logged("stopped windows"));
}

TEST_F(ProgramTest, TheAgentSavesSettingsForTheHelperAndFollowsAccessibility) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE);
    Prefs prefs;
    prefs.enabled = {Module::keyboard, Module::windows};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    savePrefs(prefs);
    sim::callService("sm.register", Json{{"plist", appLabel + ".plist"}});
    sim::callService("sm.register", Json{{"plist", keysLabel + ".plist"}});

    ASSERT_TRUE(simulated.tool("launchctl", {"kickstart", target(appLabel)}).succeeded());
    ASSERT_TRUE(eventually([&] { return logged("started windows"); }));
    EXPECT_TRUE(logged("started keyboard"));
    EXPECT_FALSE(logged("showing")) << "no window on a later launch with Accessibility";

    // The helper, running as launchd's agent, hears the saved change.
    ASSERT_TRUE(simulated.tool("launchctl", {"kickstart", target(keysLabel)}).succeeded());
    const pid_t helper = agentPid(keysLabel);
    ASSERT_GT(helper, 0);
    // Its signal handlers come last in its start-up, after its observers.
    ASSERT_TRUE(eventually([&] { return catchesTerm(helper); })) << "the helper never started";

    Prefs off = prefs;
    off.enabled = {Module::windows};
    const std::string text = *writeJson(Codec<Prefs>::encode(off));
    mac::DistributedNotificationCenter::defaultCenter().post(
        "uk.co.kestovan.dovrane.test.setPrefs", std::nullopt, {{"prefs", PlistValue(text)}});
    ASSERT_TRUE(eventually([&] { return logged("stopped keyboard"); }));
    EXPECT_TRUE(eventually([&] { return storedPrefs() == off; }));
    // The keyboard module is no longer wanted: the helper read the document
    // again and ended.
    EXPECT_TRUE(eventually([&] { return agentPid(keysLabel) == 0; }));

    // Accessibility switched off: every module stops and the setup shows.
    ASSERT_TRUE(simulated.simmac({"trust", "Dovrane", "accessibility", "off"}).succeeded());
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = false"); }));
    EXPECT_TRUE(eventually([&] { return logged("stopped windows"); }));
    EXPECT_TRUE(eventually([&] { return logged("Dovrane: showing Set up Dovrane window"); }));
    EXPECT_EQ(agentPid(appLabel) > 0, true) << "the app runs on without Accessibility";
}

TEST_F(ProgramTest, TheMenuBarIconOpensTheSettingsAndTheSetupFollowsAccessibility) {
    startMac(DOVRANE_APP_EXECUTABLE);
    ASSERT_TRUE(simulated.simmac({"trust", "Dovrane", "accessibility", "off"}).succeeded());
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: showing Set up Dovrane window"); }));
    const pid_t app = agentPid(appLabel);

    auto windowTitled = [&](const std::string& title) {
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("pid", 0) == app && w.value("title", "") == title &&
                w.value("onScreen", false))
                return w;
        return Json();
    };
    auto picture = [&](const std::string& name) {
        const fs::path file = simulated.dir / name;
        const auto shot = simulated.simmac({"screenshot", file.string()});
        EXPECT_TRUE(shot.succeeded()) << shot.standardError;
        QImage image(QString::fromStdString(file.string()));
        if (const char* keep = std::getenv("DOVRANE_PICTURES"))
            image.save(QString::fromLocal8Bit(keep) + "/" + QString::fromStdString(name));
        return image;
    };
    // The first step's badge (the window's title bar, heading, progress and
    // bar above the card): how many of its pixels are the accent, how many green.
    struct Badge {
        int blue = 0, green = 0;
    };
    auto firstBadge = [&](const QImage& image) {
        const Json frame = windowTitled("Set up Dovrane").at("frame");
        const int left = frame[0].get<int>() + 24 + 14, top = frame[1].get<int>() + 28 + 80;
        Badge b;
        for (int y = top; y < top + 36; ++y)
            for (int x = left; x < left + 22; ++x) {
                const QColor c = image.pixelColor(x, y);
                b.blue += c.blue() > c.red() + 100;
                b.green += c.green() > c.red() + 60 && c.green() > c.blue() + 30;
            }
        return b;
    };

    // Without Accessibility the first step is current: its circle is blue.
    ASSERT_TRUE(eventually([&] { return !windowTitled("Set up Dovrane").is_null(); }));
    const Badge current = firstBadge(picture("setup-before.png"));
    EXPECT_GT(current.blue, 20);
    EXPECT_EQ(current.green, 0);

    ASSERT_TRUE(simulated.simmac({"trust", "Dovrane", "accessibility", "on"}).succeeded());
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    ASSERT_TRUE(eventually([&] {
        const Badge done = firstBadge(picture("setup-after.png"));
        return done.green > 20 && done.blue == 0;
    })) << "the first step never showed as done";

    // The icon in the menu bar, and its menu.
    const auto items = simulated.simmac({"status-items"});
    EXPECT_NE(items.standardOutput.find("DovraneIcon  Dovrane"), std::string::npos)
        << items.standardOutput;
    const auto menu = simulated.simmac({"status-click", "DovraneIcon"});
    ASSERT_TRUE(menu.succeeded()) << menu.standardError;
    EXPECT_NE(menu.standardOutput.find("  Settings…  ⌘,\n"), std::string::npos)
        << menu.standardOutput;
    EXPECT_EQ(menu.standardOutput.find("Dump windows"), std::string::npos);

    ASSERT_TRUE(simulated.simmac({"status-choose", "DovraneIcon", "Settings…"}).succeeded());
    ASSERT_TRUE(eventually([&] { return !windowTitled("Dovrane Settings").is_null(); }))
        << sim::callService("windows", Json::object()).dump();
    EXPECT_EQ(windowTitled("Dovrane Settings").at("frame")[2], 760);
    // The window comes forward a couple of turns after it is made.
    EXPECT_TRUE(eventually([&] { return logged("Dovrane: showing Dovrane Settings window"); }));
}

TEST_F(ProgramTest, TheAppStartsTheHelperWhoseWinDigitFocusesAButtonAndRestartsItWhenKilled) {
    // Pings every 0.2 s until trusted; the liveness ping keeps its 30 s.
    ::setenv("DOVRANE_TEST_KEYS_TIMING", "0.2 30", 1);
    Json mac = onePcDisplay();
    mac["apps"] = Json::array(
        {Json{{"bundleID", "com.apple.finder"}, {"name", "Finder"}},
         Json{{"bundleID", "com.apple.TextEdit"},
              {"name", "TextEdit"},
              {"windows",
               Json::array({Json{{"title", "Untitled"}, {"frame", {200, 150, 600, 400}}}})}},
         Json{{"bundleID", "com.apple.Safari"},
              {"name", "Safari"},
              {"windows",
               Json::array({Json{{"title", "News"}, {"frame", {300, 200, 700, 500}}}})}}});
    mac["frontmost"] = "Finder";
    startMac(DOVRANE_DRIVEN_EXECUTABLE, mac);
    ::unsetenv("DOVRANE_TEST_KEYS_TIMING");
    Prefs prefs;
    prefs.enabled = {Module::taskbar, Module::keyboard, Module::windows};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    prefs.taskbar.pinned.clear();
    savePrefs(prefs);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("started keyboard"); }));

    // The app registered the helper's agent and launchd started it.
    pid_t helper = 0;
    ASSERT_TRUE(eventually([&] {
        return (helper = agentPid(keysLabel)) > 0 && catchesTerm(helper);
    })) << "the app never started the helper";

    // The bar lists the windows in the window list's order, one app a button.
    std::vector<std::string> apps;
    ASSERT_TRUE(eventually([&] {
        apps.clear();
        std::istringstream dump(windowDump());
        for (std::string line; std::getline(dump, line);)
            for (const char* app : {"com.apple.TextEdit", "com.apple.Safari"})
                if (line.find(std::string("\t") + app + "\t") != std::string::npos)
                    apps.push_back(app);
        return apps.size() == 2;
    }));
    const std::string second = apps[1] == "com.apple.Safari" ? "Safari" : "TextEdit";

    // Win+2 (the left Control key of a PC keyboard stands for Win).
    ASSERT_TRUE(simulated.simmac({"key", "ctrl+2"}).succeeded());
    std::string front;
    EXPECT_TRUE(eventually([&] {
        front = simulated.simmac({"frontmost"}).standardOutput;
        return front.find(second) != std::string::npos;
    })) << front;

    // Killed without a word: the app sees it end and has launchd start it
    // again at once, well before a liveness ping could miss it (30 s here;
    // a machine whose every core is busy takes a few seconds to start it).
    EXPECT_FALSE(logged("Dovrane: the keys helper ended"));
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    pid_t again = 0;
    EXPECT_TRUE(eventually([&] {
        again = agentPid(keysLabel);
        return again > 0 && again != helper && catchesTerm(again);
    })) << "the helper was not started again";
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(20));
    EXPECT_TRUE(logged("Dovrane: the keys helper ended; starting it again"));
    EXPECT_FALSE(logged("Dovrane: the keys helper stopped answering"));
}

// Settings a user can pile up once held the main thread at every start past
// the watchdog's 10 s, which aborted the app each time: a workspace call and
// an icon drawn per pinned app and Quick Launch path, per bar, and the whole
// settings file parsed and written again for each key written at start.
void ProgramTest::barsComeUpWith(const Prefs& prefs) {
    startMac(DOVRANE_APP_EXECUTABLE, onePcDisplay());
    savePrefs(prefs);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    pid_t app = 0;
    ASSERT_TRUE(eventually([&] { return (app = agentPid(appLabel)) > 0; }));
    ASSERT_TRUE(eventually([&] { return panelsAt(app, 25).size() == 1; }))
        << "no bar; the app's log:\n"
        << appLog();
    // How soon the bars come is the start-up figure's business; what fails
    // here is a main thread held past the watchdog, at start or after it.
    // It stays up, answering the watchdog, while the icons come in.
    mac::RunLoop::main().runFor(12);
    EXPECT_EQ(agentPid(appLabel), app);
    EXPECT_FALSE(logged("main thread hasn't answered"));
    EXPECT_EQ(storedPrefs().taskbar.pinned.size(), prefs.taskbar.pinned.size());
}

TEST_F(ProgramTest, TwentyThousandPinnedAppsAndFiveThousandLaunchersStillBringTheBarsUp) {
    Prefs prefs;
    prefs.enabled = {Module::taskbar};
    prefs.taskbar.pinned.clear();
    for (int i = 0; i < 20000; ++i)
        prefs.taskbar.pinned.push_back("com.example.pinned" + std::to_string(i));
    for (int i = 0; i < 5005; ++i)
        prefs.taskbar.quickLaunch.push_back("/Users/me/Documents/file" + std::to_string(i) +
                                            ".txt");
    barsComeUpWith(prefs);
}

TEST_F(ProgramTest, ATwentyMegabytePinnedEntryStillBringsTheBarsUp) {
    Prefs prefs;
    prefs.enabled = {Module::taskbar};
    prefs.taskbar.pinned = {"com." + std::string(20 << 20, 'x')};
    barsComeUpWith(prefs);
    // Said once, cut short: the whole entry would make the log 20 MB.
    const std::string log = appLog();
    const std::string said = "a pinned entry is too long to name an app";
    const auto first = log.find(said);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(said, first + 1), std::string::npos);
    EXPECT_LT(log.size(), std::size_t(1 << 20));
}

} // namespace dovrane::program
