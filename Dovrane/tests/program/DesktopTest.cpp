// What the app draws on the desktop, read from the window server and from
// pictures of the screen: a flyout, a bar on every display in place of the
// Dock, and the tray's clock, volume and power.

#include "ProgramFixture.h"

namespace dovrane::program {

TEST_F(ProgramTest, AFlyoutIsAPanelOfTheAppInTheWindowServerAndInThePicture) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    const pid_t app = agentPid(appLabel);

    // Above a bottom bar's button at x 600 of the 1440 x 900 main display.
    mac::DistributedNotificationCenter::defaultCenter().post(
        "uk.co.kestovan.dovrane.test.openFlyout", std::nullopt,
        {{"anchor", PlistValue(std::string("600 0 40 40"))}});
    Json panel;
    ASSERT_TRUE(eventually([&] {
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("pid", 0) == app && w.value("layer", 0) == 101 &&
                w.value("onScreen", false))
                panel = w;
        // Settled: slid into place and faded in.
        return !panel.is_null() && panel.value("alpha", 0.0) == 1.0 &&
               panel.at("frame")[1].get<double>() == 900 - 41 - 109;
    })) << sim::callService("windows", Json::object()).dump();
    // Content 240 x 88 centred on the anchor: the panel is 288 x 109, its
    // card 6 pt above the anchor (window-server space, y down).
    EXPECT_EQ(panel.at("frame"), Json::array({476, 900 - 41 - 109, 288, 109}));

    // The desktop's picture shows the card where the list says it is.
    const fs::path picture = simulated.dir / "desktop.png";
    const auto shot = simulated.simmac({"screenshot", picture.string()});
    ASSERT_TRUE(shot.succeeded()) << shot.standardError;
    const QImage image(QString::fromStdString(picture.string()));
    ASSERT_EQ(image.size(), QSize(1440, 900));
    // Kept to look at when $DOVRANE_PICTURES names a folder.
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        image.save(QString::fromLocal8Bit(keep) + "/desktop-with-flyout.png");
    const int cardLeft = 476 + 24, cardTop = 900 - 41 - 109 + 16;
    // The card's face in the Windows 10 look, below its rows.
    EXPECT_EQ(image.pixelColor(cardLeft + 120, cardTop + 86), QColor(43, 44, 47));
    // The selected first row.
    EXPECT_EQ(image.pixelColor(cardLeft + 120, cardTop + 10), QColor(69, 70, 75));
    // Beside the panel, the desktop.
    EXPECT_NE(image.pixelColor(cardLeft - 40, cardTop + 40), QColor(43, 44, 47));
}

TEST_F(ProgramTest, EveryDisplayHasItsBarWithAButtonPerWindow) {
    const Json more{
        {"displays",
         Json::array({Json{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"main", true}},
                      Json{{"id", 2}, {"frame", {1440, 0, 1920, 1080}}, {"menuBarHeight", 0}}})},
        {"apps",
         Json::array(
             {Json{{"bundleID", "com.apple.TextEdit"},
                   {"name", "TextEdit"},
                   {"icon", "accessories-text-editor"},
                   {"windows",
                    Json::array({Json{{"title", "Untitled"}, {"frame", {200, 150, 600, 400}}}})}},
              Json{{"bundleID", "com.apple.Safari"},
                   {"name", "Safari"},
                   {"icon", "web-browser"},
                   {"windows",
                    Json::array({Json{{"title", "News"}, {"frame", {1600, 100, 900, 600}}}})}}})}};
    startMac(DOVRANE_DRIVEN_EXECUTABLE, more);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    const pid_t app = agentPid(appLabel);

    // One bar a display, flush with its bottom edge (window-server space).
    std::vector<Json> bars;
    ASSERT_TRUE(eventually([&] { return (bars = panelsAt(app, 25)).size() == 2; }))
        << sim::callService("windows", Json::object()).dump();
    std::set<Json> frames{bars[0].at("frame"), bars[1].at("frame")};
    EXPECT_EQ(frames, (std::set<Json>{Json::array({0, 868, 1440, 32}),
                                      Json::array({1440, 1048, 1920, 32})}));

    // A display plugged in gets its bar; one unplugged loses it.
    ASSERT_TRUE(simulated.simmac({"display", "add", "3", "3360", "0", "1280", "800"}).succeeded());
    EXPECT_TRUE(eventually([&] { return panelsAt(app, 25).size() == 3; }));
    ASSERT_TRUE(simulated.simmac({"display", "remove", "3"}).succeeded());
    EXPECT_TRUE(eventually([&] { return panelsAt(app, 25).size() == 2; }));

    // A second window of TextEdit: two buttons on the main bar.
    sim::callService("open", Json{{"name", "TextEdit"}, {"title", "Notes"}});
    const fs::path picture = simulated.dir / "desktop.png";
    const QColor barColour(43, 44, 47);
    QImage image;
    // A button's face at its left edge, beside its icon: 76 and 260 hold
    // buttons, 444 is after the last.
    const auto buttonAt = [&](int x, int y) { return image.pixelColor(x + 2, y) != barColour; };
    ASSERT_TRUE(eventually([&] {
        if ((image = screenshot()).isNull())
            return false;
        return image.size() == QSize(1440, 900) && buttonAt(260, 884);
    }));
    EXPECT_TRUE(buttonAt(76, 884));
    EXPECT_FALSE(buttonAt(444, 884));
    const auto second = simulated.simmac({"screenshot", picture.string(), "--display", "2"});
    ASSERT_TRUE(second.succeeded()) << second.standardError;
    const QImage other(QString::fromStdString(picture.string()));
    ASSERT_EQ(other.size(), QSize(1920, 1080));
    EXPECT_NE(other.pixelColor(78, 1064), barColour);
    EXPECT_EQ(other.pixelColor(262, 1064), barColour);

    // The sample desktop in the four looks, kept when $DOVRANE_PICTURES
    // names a folder.
    if (const char* keep = std::getenv("DOVRANE_PICTURES")) {
        for (const BarTheme theme :
             {BarTheme::windows10, BarTheme::windows7, BarTheme::xp, BarTheme::classic}) {
            Prefs p;
            p.taskbar.setThemeChoice(theme == BarTheme::windows7  ? ThemeChoice::windows7
                                     : theme == BarTheme::xp      ? ThemeChoice::xp
                                     : theme == BarTheme::classic ? ThemeChoice::classic
                                                                  : ThemeChoice::windows10);
            const std::vector<Json> before = panelsAt(app, 25);
            mac::DistributedNotificationCenter::defaultCenter().post(
                "uk.co.kestovan.dovrane.test.setPrefs", std::nullopt,
                {{"prefs", PlistValue(*writeJson(Codec<Prefs>::encode(p)))}});
            if (theme != BarTheme::windows10)
                eventually([&] {
                    const auto now = panelsAt(app, 25);
                    return now.size() == 2 && now != before;
                });
            simulated.simmac({"screenshot", picture.string()});
            QImage(QString::fromStdString(picture.string()))
                .save(QString::fromLocal8Bit(keep) + "/desktop-" +
                      QString::fromUtf8(std::string(rawValue(theme)).c_str()) + ".png");
        }
    }
}

TEST_F(ProgramTest, TheTaskbarHidesTheDockAndItComesBackAtQuitAndAfterACrash) {
    const Json dockApp{{"path", "/System/Library/CoreServices/Dock.app"},
                       {"bundleID", "com.apple.dock"},
                       {"name", "Dock"},
                       {"policy", "prohibited"},
                       {"relaunches", true}};
    startMac(
        DOVRANE_DRIVEN_EXECUTABLE,
        Json{{"displays",
              Json::array({Json{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"dockHeight", 70}}})},
             {"installed", Json::array({dockApp})},
             {"apps", Json::array({Json{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}},
                                   Json{{"bundleID", "com.apple.dock"},
                                        {"name", "Dock"},
                                        {"path", "/System/Library/CoreServices/Dock.app"},
                                        {"policy", "prohibited"}}})}});
    const auto dockHidden = [&] {
        const Json dock = sim::callService("dock", Json::object());
        const Json displays = sim::callService("displays", Json::object());
        return dock.value("autohide", false) && displays[0].value("dockHeight", -1.0) == 0;
    };
    const auto dockShown = [&] {
        const Json dock = sim::callService("dock", Json::object());
        const Json displays = sim::callService("displays", Json::object());
        return dock.value("running", false) && !dock.value("autohide", true) &&
               displays[0].value("dockHeight", -1.0) == 70;
    };
    const auto saved = [] {
        mac::preferences::appSynchronize(KeysBridge::appID);
        return mac::preferences::copyAppValue("dockAutohideBefore", KeysBridge::appID);
    };
    const auto launch = [&] {
        EXPECT_TRUE(simulated.tool("launchctl", {"kickstart", target(appLabel)}).succeeded());
        return agentPid(appLabel);
    };
    const auto ended = [](pid_t pid) { return ::kill(pid, 0) != 0; };
    sim::callService("sm.register", Json{{"plist", appLabel + ".plist"}});
    ASSERT_TRUE(dockShown());

    // The taskbar hides the Dock, remembering that it was shown.
    pid_t app = launch();
    ASSERT_TRUE(eventually(dockHidden)) << appLog();
    EXPECT_EQ(saved(), PlistValue(false));

    // Quitting puts it back before the process ends.
    ASSERT_EQ(::kill(app, SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return ended(app); }));
    EXPECT_TRUE(dockShown());
    EXPECT_FALSE(saved());

    // A crash leaves it hidden; the next start without the taskbar mends it.
    app = launch();
    ASSERT_TRUE(eventually(dockHidden));
    ASSERT_TRUE(eventually([&] { return saved().has_value(); }));
    ASSERT_EQ(::kill(app, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return ended(app); }));
    EXPECT_TRUE(dockHidden());
    Prefs noTaskbar;
    noTaskbar.enabled.erase(Module::taskbar);
    savePrefs(noTaskbar);
    app = launch();
    EXPECT_TRUE(eventually(dockShown));
    EXPECT_TRUE(eventually([&] { return !saved(); }));
}

TEST_F(ProgramTest, TheTrayClockFollowsTheMacAndOpensItsCalendarAndNotificationCentre) {
    const Json more{
        {"displays", Json::array({Json{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"main", true}}})},
        {"locale", "en_GB"},
        {"timeZone", "Europe/London"},
        {"apps", Json::array({Json{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}},
                              Json{{"bundleID", "com.apple.controlcenter"},
                                   {"name", "Control Centre"},
                                   {"policy", "accessory"},
                                   {"extras", Json::array({"com.apple.menuextra.clock"})}}})}};
    startMac(DOVRANE_DRIVEN_EXECUTABLE, more);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    const pid_t app = agentPid(appLabel);
    ASSERT_TRUE(eventually([&] { return panelsAt(app, 25).size() == 1; }));

    // The clock is the rightmost item of the bar (window-server space).
    const fs::path picture = simulated.dir / "desktop.png";
    const auto clockPixels = [&] { return screenshot().copy(1330, 868, 106, 32); };
    QImage before;
    ASSERT_TRUE(eventually([&] { return !(before = clockPixels()).isNull(); }));

    // Another region and zone, and an hour on the clock: the text changes
    // at once.
    ASSERT_TRUE(simulated.simmac({"timezone", "Pacific/Auckland"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"locale", "de_DE"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"clock", "+3600"}).succeeded());
    EXPECT_TRUE(eventually([&] { return clockPixels() != before; }));
    ASSERT_TRUE(simulated.simmac({"locale", "en_GB"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"clock", "-3600"}).succeeded());

    // A click on the clock opens the calendar above it; pictures of it in
    // two looks, kept when $DOVRANE_PICTURES names a folder.
    for (const ThemeChoice look : {ThemeChoice::windows10, ThemeChoice::windows7}) {
        Prefs p;
        p.taskbar.setThemeChoice(look);
        p.taskbar.notifications = true;
        const std::vector<Json> bars = panelsAt(app, 25);
        mac::DistributedNotificationCenter::defaultCenter().post(
            "uk.co.kestovan.dovrane.test.setPrefs", std::nullopt,
            {{"prefs", PlistValue(*writeJson(Codec<Prefs>::encode(p)))}});
        if (look != ThemeChoice::windows10) {
            ASSERT_TRUE(eventually([&] { return panelsAt(app, 25) != bars; }));
        }
        mac::RunLoop::main().runFor(0.3);
        // Notifications take the right end now; the clock stands left of it.
        ASSERT_TRUE(simulated.simmac({"click", "1370", "884"}).succeeded());
        Json calendar;
        ASSERT_TRUE(eventually([&] {
            const auto open = panelsAt(app, 101);
            // Settled: faded in and slid into place above the bar.
            if (open.size() != 1 || open[0].value("alpha", 0.0) != 1.0 ||
                open[0].at("frame")[1].get<double>() + open[0].at("frame")[3].get<double>() > 868)
                return false;
            calendar = open[0];
            return true;
        })) << sim::callService("windows", Json::object()).dump();
        // Above the bar, at the right end of the screen.
        EXPECT_LE(calendar.at("frame")[1].get<double>() + calendar.at("frame")[3].get<double>(),
                  868);
        EXPECT_GT(calendar.at("frame")[0].get<double>(), 1000);
        ASSERT_TRUE(simulated.simmac({"screenshot", picture.string()}).succeeded());
        if (const char* keep = std::getenv("DOVRANE_PICTURES"))
            QImage(QString::fromStdString(picture.string()))
                .save(QString::fromLocal8Bit(keep) + "/calendar-" +
                      (look == ThemeChoice::windows10 ? "windows10" : "windows7") + ".png");
        // A second click closes it.
        mac::RunLoop::main().runFor(0.5);
        ASSERT_TRUE(simulated.simmac({"click", "1370", "884"}).succeeded());
        EXPECT_TRUE(eventually([&] { return panelsAt(app, 101).empty(); }));
        mac::RunLoop::main().runFor(0.5);
    }

    // The notifications item presses Control Centre's menu-bar clock.
    ASSERT_TRUE(simulated.simmac({"click", "1422", "884"}).succeeded());
    EXPECT_TRUE(eventually(
        [&] { return simulated.simmac({"notification-centre"}).standardOutput == "open\n"; }));
}

TEST_F(ProgramTest, TheTrayShowsTheVolumeAndThePowerThatSimmacChanges) {
    const Json more{
        {"displays", Json::array({Json{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"main", true}}})},
        {"locale", "en_GB"},
        {"timeZone", "Europe/London"},
        {"audio",
         Json{{"devices", Json::array({Json{
                              {"id", 41}, {"name", "MacBook Pro Speakers"}, {"volume", 0.75}}})}}},
        {"power",
         Json::array({Json{{"current", 80}, {"max", 100}, {"charging", true}, {"ac", true}}})}};
    startMac(DOVRANE_DRIVEN_EXECUTABLE, more);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    const pid_t app = agentPid(appLabel);
    ASSERT_TRUE(eventually([&] { return panelsAt(app, 25).size() == 1; }));

    // The battery, sound and Bluetooth items stand left of the clock.
    const fs::path picture = simulated.dir / "desktop.png";
    const auto trayPixels = [&] { return screenshot().copy(1150, 868, 180, 32); };
    const auto keep = [&](const char* name) {
        if (const char* folder = std::getenv("DOVRANE_PICTURES"))
            QImage(QString::fromStdString(picture.string()))
                .save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    };
    QImage before;
    // Settled once the battery has shown itself.
    ASSERT_TRUE(eventually([&] {
        const QImage now = trayPixels();
        const bool settled = !now.isNull() && now == before;
        before = now;
        return settled;
    }));
    keep("tray-charging");

    // Each change redraws one item only, and the battery stands left of the
    // sound item: the pixels that change say which item drew it.
    const auto changed = [](const QImage& a, const QImage& b) {
        QRect box;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    ASSERT_TRUE(simulated.simmac({"volume", "20"}).succeeded());
    QImage quieter;
    ASSERT_TRUE(eventually([&] { return (quieter = trayPixels()) != before; }));
    const QRect sound = changed(before, quieter);
    EXPECT_LE(sound.width(), 34) << "one item redrawn for the volume";
    ASSERT_TRUE(simulated.simmac({"power", "battery"}).succeeded());
    QImage unplugged;
    ASSERT_TRUE(eventually([&] { return (unplugged = trayPixels()) != quieter; }));
    const QRect battery = changed(quieter, unplugged);
    EXPECT_LE(battery.width(), 34) << "one item redrawn for the power source";
    EXPECT_LT(battery.right(), sound.left()) << "the battery stands left of the sound item";
    keep("tray-unplugged");
    EXPECT_EQ(simulated.simmac({"volume"}).standardOutput, "MacBook Pro Speakers  20%\n");
}

} // namespace dovrane::program
