// The Run box as the user meets it: Win+R on the simulated keyboard opens
// it at the Start button, what it runs comes forward and is remembered, a
// command that fails at once brings it back with the reason, Down lists the
// history and Browse fills the field from the open panel.

#include "ProgramFixture.h"

#include <cmath>

namespace dovrane::program {

namespace {

/// The Run box's panel, when it shows.
Json runBoxOf(pid_t app) {
    for (const Json& w : sim::callService("windows", Json::object()))
        if (w.value("pid", 0) == app && w.value("title", "") == "Run" &&
            w.value("onScreen", false) && w.value("alpha", 0.0) == 1.0)
            return w;
    return Json();
}

bool listShows(pid_t app) {
    for (const Json& w : sim::callService("windows", Json::object()))
        if (w.value("pid", 0) == app && w.value("title", "") == "Run completions" &&
            w.value("onScreen", false))
            return true;
    return false;
}

/// Pixels of the error colour inside a frame of the picture.
int errorPixels(const QImage& image, const Json& frame) {
    int found = 0;
    const int x0 = frame[0].get<int>(), y0 = frame[1].get<int>();
    for (int y = y0; y < y0 + frame[3].get<int>() && y < image.height(); ++y)
        for (int x = std::max(0, x0); x < x0 + frame[2].get<int>() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            found += std::abs(c.red() - 232) < 24 && std::abs(c.green() - 135) < 24 &&
                     std::abs(c.blue() - 90) < 24;
        }
    return found;
}

} // namespace

TEST_F(ProgramTest, WinROpensTheRunBoxWhichOpensRunsAndRemembers) {
    Json mac = onePcDisplay();
    mac["installed"] = Json::array({Json{{"path", "/Applications/TextEdit.app"},
                                         {"bundleID", "com.apple.TextEdit"},
                                         {"name", "TextEdit"},
                                         {"opens", {"txt"}}},
                                    Json{{"path", "/Applications/Safari.app"},
                                         {"bundleID", "com.apple.Safari"},
                                         {"name", "Safari"},
                                         {"schemes", {"https"}}}});
    mac["apps"] = Json::array({Json{{"bundleID", "com.apple.Safari"},
                                    {"name", "Safari"},
                                    {"path", "/Applications/Safari.app"}}});
    mac["frontmost"] = "Safari";
    pid_t app = 0;
    ASSERT_NO_FATAL_FAILURE(startWithExtras(mac, app));
    const auto winR = [&] { ASSERT_TRUE(simulated.simmac({"key", "ctrl+r"}).succeeded()); };

    // At the Start button: the box's content starts at the bar's left edge
    // (kept 6 points inside the display), its card 6 points above the
    // button, which stands under the bar's top edge.
    // The box fades in as it slides up, and the window server may hear the
    // last step of the fade before the last step of the slide: the place
    // is checked once the slide has come to rest.
    winR();
    Json box;
    const auto bottom = [&] {
        return box.at("frame")[1].get<double>() + box.at("frame")[3].get<double>();
    };
    ASSERT_TRUE(eventually([&] {
        return !(box = runBoxOf(app)).is_null() && std::abs(bottom() - (900 - 32 - 6 + 5)) <= 1;
    })) << sim::callService("windows", Json::object()).dump();
    EXPECT_EQ(box.at("frame")[0].get<double>(), 6 - 24);

    // "notepad" brings TextEdit forward and is remembered.
    ASSERT_TRUE(simulated.simmac({"type", "notepad"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"key", "return"}).succeeded());
    EXPECT_TRUE(eventually([&] {
        return simulated.simmac({"frontmost"}).standardOutput.find("TextEdit") != std::string::npos;
    }));
    EXPECT_TRUE(eventually([&] { return runBoxOf(app).is_null(); }));
    mac::preferences::appSynchronize(KeysBridge::appID);
    EXPECT_EQ(mac::preferences::copyAppValue("runHistory", KeysBridge::appID),
              PlistValue(PlistValue::Array{PlistValue("notepad")}));

    // A command that fails at once: the box comes back with its reason.
    winR();
    ASSERT_TRUE(eventually([&] { return !runBoxOf(app).is_null(); }));
    ASSERT_TRUE(simulated.simmac({"type", "sh -c \"echo boom >&2; exit 1\""}).succeeded());
    ASSERT_TRUE(simulated.simmac({"key", "return"}).succeeded());
    QImage picture;
    EXPECT_TRUE(eventually([&] {
        box = runBoxOf(app);
        return !box.is_null() && !(picture = screenshot()).isNull() &&
               errorPixels(picture, box.at("frame")) > 20;
    }));
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        picture.save(QString::fromLocal8Bit(keep) + "/run-box-failure.png");

    // Down on the recalled entry lists the history; Esc hides it.
    winR();
    winR();
    ASSERT_TRUE(eventually([&] { return !runBoxOf(app).is_null(); }));
    ASSERT_TRUE(simulated.simmac({"key", "#125"}).succeeded());
    EXPECT_TRUE(eventually([&] { return listShows(app); }));
    ASSERT_TRUE(simulated.simmac({"key", "escape"}).succeeded());
    EXPECT_TRUE(eventually([&] { return !listShows(app); }));

    // Browse, answered from outside, fills the field; Return opens the file.
    const fs::path docs = simulated.dir / "home" / "My Docs";
    fs::create_directories(docs);
    std::ofstream(docs / "a.txt") << "hello\n";
    box = runBoxOf(app);
    const double browseX = box.at("frame")[0].get<double>() + 24 + 368;
    const double browseY = box.at("frame")[1].get<double>() + 16 + 146;
    ASSERT_TRUE(
        simulated.simmac({"click", std::to_string(int(browseX)), std::to_string(int(browseY))})
            .succeeded());
    ASSERT_TRUE(eventually([&] {
        return simulated.simmac({"open-panel", (docs / "a.txt").string()}).succeeded();
    }));
    EXPECT_TRUE(eventually([&] { return !runBoxOf(app).is_null(); }));
    ASSERT_TRUE(simulated.simmac({"key", "return"}).succeeded());
    std::string opened;
    EXPECT_TRUE(eventually([&] {
        opened = simulated.simmac({"opened"}).standardOutput;
        return opened.find("open " + (docs / "a.txt").string() +
                           " with /Applications/TextEdit.app") != std::string::npos;
    })) << opened;

    // Win+R twice: open, then closed.
    winR();
    ASSERT_TRUE(eventually([&] { return !runBoxOf(app).is_null(); }));
    winR();
    EXPECT_TRUE(eventually([&] { return runBoxOf(app).is_null(); }));
}

// The box is a panel that leaves Finder in front: what is typed into it is
// the box's, not Finder's (whose Return the helper would make Command+O).
TEST_F(ProgramTest, TheRunBoxOverFinderRunsWhatIsTypedIntoIt) {
    Json mac = onePcDisplay();
    mac["installed"] = Json::array({Json{{"path", "/Applications/TextEdit.app"},
                                         {"bundleID", "com.apple.TextEdit"},
                                         {"name", "TextEdit"}}});
    mac["apps"] = Json::array(
        {Json{{"bundleID", "com.apple.finder"},
              {"name", "Finder"},
              {"windows",
               Json::array({Json{{"title", "Documents"}, {"frame", {100, 100, 600, 400}}}})}}});
    mac["frontmost"] = "Finder";
    pid_t app = 0;
    ASSERT_NO_FATAL_FAILURE(startWithExtras(mac, app));

    ASSERT_TRUE(simulated.simmac({"key", "ctrl+r"}).succeeded());
    ASSERT_TRUE(eventually([&] { return !runBoxOf(app).is_null(); }));
    EXPECT_NE(simulated.simmac({"frontmost"}).standardOutput.find("Finder"), std::string::npos);
    ASSERT_TRUE(simulated.simmac({"type", "notepad"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"key", "return"}).succeeded());
    EXPECT_TRUE(eventually([&] {
        return simulated.simmac({"frontmost"}).standardOutput.find("TextEdit") != std::string::npos;
    }));
    mac::preferences::appSynchronize(KeysBridge::appID);
    EXPECT_EQ(mac::preferences::copyAppValue("runHistory", KeysBridge::appID),
              PlistValue(PlistValue::Array{PlistValue("notepad")}));
}

} // namespace dovrane::program
