// Other apps' windows as the app sees and moves them: the window store's
// list, snapping by keyboard and by dragging, the Alt+Space window menu and
// the Alt+Tab switcher with its thumbnails.

#include "ProgramFixture.h"

namespace dovrane::program {

TEST_F(ProgramTest, TheWindowStoreListsTheWindowsThatOpenAndClose) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE);
    Prefs prefs;
    prefs.enabled = {Module::windows};
    savePrefs(prefs);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("started windows"); }));

    // Asked for again on every turn: the app follows the simulated Mac at
    // its own pace.
    const auto dump = [&] { return windowDump(); };
    const auto opened = simulated.simmac({"open", "TextEdit", "Notes", "100", "120", "640", "480"});
    ASSERT_TRUE(opened.succeeded());
    // The command prints the new window's number on its first line. With no line break, find gives
    // npos and substr keeps the whole output.
    const std::string number = opened.standardOutput.substr(0, opened.standardOutput.find('\n'));
    // The dump separates its fields with tabs: number, process, bundle ID, quoted title, then
    // position and size. Matching the full line proves that they all belong to the same window.
    const std::string line = number + "\t" + std::to_string(appNamed("TextEdit").value("pid", 0)) +
                             "\tcom.apple.TextEdit\t\"Notes\"\t100,120 640x480\t-";
    std::string text;
    EXPECT_TRUE(eventually([&] { return (text = dump()).find(line) != std::string::npos; }))
        << text;

    ASSERT_TRUE(simulated.simmac({"close", number}).succeeded());
    EXPECT_TRUE(eventually([&] {
        text = dump();
        // The " windows" text must be present as well, because an empty or failed dump would also
        // lack "Notes" and would pass for a closed window.
        return text.find(" windows\n") != std::string::npos &&
               text.find("\"Notes\"") == std::string::npos;
    })) << text;
}

TEST_F(ProgramTest, WinLeftTypedOnTheKeyboardSnapsTheFrontWindowToTheLeftHalf) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE, onePcDisplay());
    Prefs prefs;
    prefs.enabled = {Module::keyboard, Module::windows};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    ASSERT_NO_FATAL_FAILURE(startAppThenHelper(prefs, "started windows"));

    const auto opened =
        simulated.simmac({"open", "TextEdit", "Letter", "200", "150", "600", "400"});
    ASSERT_TRUE(opened.succeeded());
    // The key is typed only once the app's own list has the window, since the app follows the
    // simulated Mac with a delay and could otherwise have nothing to snap.
    ASSERT_TRUE(eventually([&] { return windowDump().find("\"Letter\"") != std::string::npos; }));

    // With the PC layout, the left Control key stands for Win, so this is Win+Left.
    ASSERT_TRUE(simulated.simmac({"key", "ctrl+left"}).succeeded());
    std::string windows;
    EXPECT_TRUE(eventually([&] {
        windows = simulated.simmac({"windows"}).standardOutput;
        // The screen is 1440 by 900 and its top 24 points belong to the menu bar, so the left half
        // is 1440 / 2 = 720 wide and 900 - 24 = 876 high. The taskbar module is off and takes
        // nothing from the bottom.
        return windows.find("\"Letter\"  0,24 720x876") != std::string::npos;
    })) << windows;
}

TEST_F(ProgramTest, AltSpaceOpensTheWindowMenuWhoseLettersChoose) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE, onePcDisplay());
    Prefs prefs;
    prefs.enabled = {Module::keyboard, Module::windows};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    ASSERT_NO_FATAL_FAILURE(startAppThenHelper(prefs, "started windows"));
    const pid_t app = agentPid(appLabel);

    // Letter is opened last and so is in front for the first menu. Both windows get the same
    // frame, which lets menuPanel check a single position whichever of them the menu belongs to.
    for (const char* title : {"Notes", "Letter"}) {
        ASSERT_TRUE(
            simulated.simmac({"open", "TextEdit", title, "200", "150", "600", "400"}).succeeded());
        ASSERT_TRUE(eventually([&] {
            return windowDump().find("\"" + std::string(title) + "\"") != std::string::npos;
        }));
    }
    // Unlike the lookups for panels, this one doesn't ask whether the window is on screen, because
    // a minimised window must still be found.
    const auto window = [&](const std::string& title) {
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("title", "") == title)
                return w;
        return Json();
    };
    // The menu pops up from the app's key panel, 28 pt below the window's
    // top-left corner, and takes the keyboard while TextEdit stays in front.
    const auto menuPanel = [&] {
        // The panel is 1 point high, so at y 177 its lower edge is at 178, which is the window's
        // 150 plus 28.
        for (const Json& w : panelsAt(app, 101))
            if (w.at("frame") == Json::array({200, 177, 1, 1}))
                return true;
        return false;
    };

    ASSERT_TRUE(simulated.simmac({"key", "alt+space"}).succeeded());
    ASSERT_TRUE(eventually(menuPanel)) << sim::callService("windows", Json::object()).dump();
    ASSERT_TRUE(simulated.simmac({"key", "n"}).succeeded());
    EXPECT_TRUE(eventually([&] {
        // Both are needed: the letter must have minimised the front window, and the menu must have
        // closed after the choice.
        return window("Letter").value("minimised", false) && !menuPanel();
    })) << sim::callService("windows", Json::object()).dump();
    // Opening the menu and choosing from it must not bring Dovrane forward.
    EXPECT_EQ(sim::callService("frontmost", Json::object()).value("name", ""), "TextEdit");

    // Esc dismisses it, and the letters then reach TextEdit again.
    ASSERT_TRUE(simulated.simmac({"key", "alt+space"}).succeeded());
    // Letter is minimised by now, so this menu belongs to Notes, at the same position.
    ASSERT_TRUE(eventually(menuPanel));
    ASSERT_TRUE(simulated.simmac({"key", "escape"}).succeeded());
    ASSERT_TRUE(eventually([&] { return !menuPanel(); }));
    // One look is enough here, as the panel has already gone: Esc must close the menu without
    // choosing anything.
    EXPECT_FALSE(window("Notes").value("minimised", false));

    // Move: the hint hangs below the window's top edge, centred on it, until
    // a click anywhere ends the move.
    ASSERT_TRUE(simulated.simmac({"key", "alt+space"}).succeeded());
    ASSERT_TRUE(eventually(menuPanel));
    ASSERT_TRUE(simulated.simmac({"key", "m"}).succeeded());
    Json hint;
    ASSERT_TRUE(eventually([&] {
        // The hint stays null until a settled panel turns up. A frame taken halfway through the
        // slide would make the position checks below depend on timing.
        for (const Json& w : panelsAt(app, 101))
            // Settled: faded in and at the end of its slide below the edge.
            if (w.value("title", "") == "Move and size" && w.value("alpha", 0.0) == 1.0 &&
                w.at("frame")[1].get<double>() > 150)
                hint = w;
        return !hint.is_null();
    })) << sim::callService("windows", Json::object()).dump();
    const Json frame = hint.at("frame");
    // Notes spans x 200 to 800, so its centre is 200 + 600 / 2 = 500, and the middle of the hint
    // must fall exactly there.
    EXPECT_EQ(frame[0].get<double>() + frame[2].get<double>() / 2, 500) << hint.dump();
    EXPECT_GT(frame[1].get<double>(), 150) << hint.dump();
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        simulated.simmac({"screenshot", std::string(keep) + "/move-size-hint.png"});
    // This point is well outside Notes, which ends at x 800 and y 550, so a click need not land on
    // the window to end the move.
    ASSERT_TRUE(simulated.simmac({"click", "1300", "700"}).succeeded());
    EXPECT_TRUE(eventually([&] {
        for (const Json& w : panelsAt(app, 101))
            if (w.value("title", "") == "Move and size")
                return false;
        return true;
    }));
    // Nothing moved the window between choosing Move and the click, so ending the move must leave
    // its frame as it was.
    EXPECT_EQ(window("Notes").at("frame"), Json::array({200, 150, 600, 400}));
}

TEST_F(ProgramTest, ATitleBarDraggedToTheLeftEdgeSnapsTheWindowToTheLeftHalf) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE, onePcDisplay());
    Prefs prefs;
    prefs.enabled = {Module::windows};
    savePrefs(prefs);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("started windows"); }));
    const pid_t app = agentPid(appLabel);
    ASSERT_TRUE(
        simulated.simmac({"open", "TextEdit", "Letter", "200", "150", "600", "400"}).succeeded());
    ASSERT_TRUE(eventually([&] { return windowDump().find("\"Letter\"") != std::string::npos; }));

    // The preview is the app's panel, ordered just below the dragged window.
    Json preview;
    const auto previewBelowLetter = [&] {
        const Json windows = sim::callService("windows", Json::object());
        // The list runs from front to back, so entry i - 1 is the one directly in front of entry
        // i. Starting at 1 keeps that index valid, also for an empty list.
        for (std::size_t i = 1; i < windows.size(); ++i)
            if (windows[i].value("pid", 0) == app && windows[i].value("onScreen", false) &&
                windows[i].value("title", "") == "Snap preview") {
                // The preview is stored even when the window above it is the wrong one. The later
                // steps use this and call the lambda just to refresh the variable.
                preview = windows[i];
                return windows[i - 1].value("title", "") == "Letter";
            }
        return false;
    };
    const auto mouse = [&](const char* what, double x, double y) {
        return simulated.simmac({"mouse", what, std::to_string(x), std::to_string(y)}).succeeded();
    };
    // Letter's top edge is at y 150, so y 160 is within its title bar. The short drag after it
    // starts the move away from any edge.
    ASSERT_TRUE(mouse("down", 400, 160));
    ASSERT_TRUE(mouse("drag", 420, 170));
    // The app asks for the window's state once it moves; the zone shows at
    // a drag after the answer.
    double y = 450;
    // Each try drags to a new y, beginning with 451, so the app keeps receiving movement until it
    // has its answer and can show the zone. x stays at 1, by the left edge, and the order is
    // checked only after a drag that succeeded.
    ASSERT_TRUE(eventually([&] { return mouse("drag", 1, ++y) && previewBelowLetter(); }))
        << sim::callService("windows", Json::object()).dump();
    EXPECT_TRUE(eventually([&] {
        previewBelowLetter();
        // The left half is 0,24 with a size of 720x876. The preview sits 6 points inside it on
        // every side: 0 + 6, 24 + 6, 720 - 12 = 708 and 876 - 12 = 864. Full alpha means that the
        // fade-in is over.
        return preview.value("alpha", 0.0) == 1.0 &&
               preview.at("frame") == Json::array({6, 30, 708, 864});
    })) << preview.dump();
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        simulated.simmac({"screenshot", std::string(keep) + "/snap-preview-left.png"});

    // The button is released at the last drag's y, so the pointer is still in the zone whose
    // preview was just checked.
    ASSERT_TRUE(mouse("up", 1, y));
    std::string windows;
    EXPECT_TRUE(eventually([&] {
        windows = simulated.simmac({"windows"}).standardOutput;
        return windows.find("\"Letter\"  0,24 720x876") != std::string::npos;
    })) << windows;
    EXPECT_TRUE(eventually([&] {
        // The lambda leaves the variable alone when it finds no preview, so without this reset the
        // old entry would stay and the wait could never end.
        preview = Json();
        previewBelowLetter();
        return preview.is_null();
    })) << "the preview fades out and is ordered out";
}

TEST_F(ProgramTest, AltTabTabReleaseFocusesTheWindowTwoBackAndTheSwitcherShowsThumbnails) {
    Json mac = onePcDisplay();
    // macOS lets an app picture other apps' windows only with Screen Recording, so Dovrane needs
    // it for the thumbnails. The helper gets Accessibility alone.
    mac["trust"] = {{"Dovrane", {{"accessibility", true}, {"screenRecording", true}}},
                    {"DovraneKeys", {{"accessibility", true}}}};
    startMac(DOVRANE_DRIVEN_EXECUTABLE, mac);
    Prefs prefs;
    prefs.enabled = {Module::keyboard, Module::switcher};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    ASSERT_NO_FATAL_FAILURE(startAppThenHelper(prefs, "started switcher"));

    // Three windows used in turn: Three is the latest, One two back.
    int x = 100;
    for (const char* title : {"One", "Two", "Three"}) {
        // The windows open at x 160, 220 and 280. Waiting for each one to be listed before opening
        // the next fixes the order of use that the switcher goes by.
        const auto opened = simulated.simmac(
            {"open", "TextEdit", title, std::to_string(x += 60), "120", "640", "480"});
        ASSERT_TRUE(opened.succeeded()) << opened.standardError;
        ASSERT_TRUE(eventually([&] {
            return windowDump().find("\"" + std::string(title) + "\"") != std::string::npos;
        }));
    }
    const pid_t app = agentPid(appLabel);

    // Held past 0.12 s: the panel comes up, and its tiles get their pictures.
    ASSERT_TRUE(simulated.simmac({"key", "down", "alt"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"key", "tab"}).succeeded());
    Json panel;
    ASSERT_TRUE(eventually([&] {
        for (const Json& w : panelsAt(app, 101))
            if (w.at("frame")[2].get<double>() > 200)
                panel = w;
        return !panel.is_null();
    })) << sim::callService("windows", Json::object()).dump();
    // The first Tab went one window back, from Three to Two, and this one goes on to One.
    ASSERT_TRUE(simulated.simmac({"key", "tab"}).succeeded());

    QImage image;
    const Json frame = panel.at("frame");
    // The first tile's picture area: the window's white document, not the
    // dark placeholder (12 pt margin, 8 pt chrome, then the picture).
    const auto tileShowsWindow = [&] {
        if ((image = screenshot()).isNull())
            return false;
        // The point is 12 + 8 + 60 = 80 points in from the panel's left and top edges, which is 60
        // into the picture and so clear of its border.
        const QColor c = image.pixelColor(int(frame[0].get<double>()) + 12 + 8 + 60,
                                          int(frame[1].get<double>()) + 12 + 8 + 60);
        return c.lightness() > 200;
    };
    ASSERT_TRUE(eventually(tileShowsWindow)) << "no thumbnail in the switcher";
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        image.save(QString::fromLocal8Bit(keep) + "/switcher.png");

    ASSERT_TRUE(simulated.simmac({"key", "up", "alt"}).succeeded());
    std::string windows;
    EXPECT_TRUE(eventually([&] {
        windows = simulated.simmac({"windows"}).standardOutput;
        // The list is front to back, so One must come before both others. If One were missing,
        // find would give npos, the largest value, and both comparisons would fail. The switcher's
        // panel must be gone as well.
        return windows.find("\"One\"") < windows.find("\"Two\"") &&
               windows.find("\"One\"") < windows.find("\"Three\"") && panelsAt(app, 101).empty();
    })) << windows;
}

} // namespace dovrane::program
