// Quit on close and menu-bar hiding in the running app: a close button
// clicked in another app, and the chevron and spacer in the menu bar of a
// display with a notch.

#include "ProgramFixture.h"

namespace dovrane::program {

namespace {

// Runs two modules against simulated apps and reads the results from the window server, the log
// and the stored defaults. Each test describes its Mac as JSON, saves the preferences, launches
// the app and waits for the module's "started" line before touching anything. The quit test clicks
// close buttons by screen position and then gives unwanted quits time to show. The menu-bar test
// compares layouts taken before and after a click on the chevron, then switches the module off and
// on in the running app through `setPrefs`.
Json window(const std::string& title, std::vector<double> frame) {
    return Json{{"title", title}, {"frame", frame}};
}

/// The menu bar's items as the window server laid them out, by name.
std::map<std::string, Json> menuBar() {
    // A snapshot, to be taken again after each change. Slots that share a name overwrite one
    // another. Using [] on a name that isn't there gives a null Json, whose `value` throws, so
    // check with `contains` first where an item may be missing.
    std::map<std::string, Json> layout;
    for (const Json& slot : sim::callService("menuBar.layout", Json::object()))
        layout[slot.value("name", "")] = slot;
    return layout;
}

// Does nothing unless DOVRANE_PICTURES is set. It saves the whole screen and adds ".png" itself,
// so `name` comes without an ending.
void keepPicture(ProgramTest& test, const std::string& name) {
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        test.screenshot().save(QString::fromLocal8Bit(keep) + "/" + QString::fromStdString(name) +
                               ".png");
}

// Changes the preferences of an app that is already running, as JSON inside a distributed
// notification. Such a notification reaches only those listening at the time, so the app must be
// up; before a launch the tests use `savePrefs`.
void setPrefs(const Prefs& prefs) {
    mac::DistributedNotificationCenter::defaultCenter().post(
        "uk.co.kestovan.dovrane.test.setPrefs", std::nullopt,
        {{"prefs", PlistValue(*writeJson(Codec<Prefs>::encode(prefs)))}});
}

} // namespace

TEST_F(ProgramTest, ClosingTheLastWindowQuitsTheAppButNotFinderOrOneThatClosedItself) {
    // Presses, waits 300 milliseconds by polling the clock, and lets go. The points passed in lie
    // 15 right and 14 down from a window's corner: 200, 150 gives 215, 164 for TextEdit, and 700,
    // 400 gives 715, 414 for Finder. A failed ASSERT leaves only the lambda, not the test.
    const auto clickAt = [&](int x, int y) {
        const std::string sx = std::to_string(x), sy = std::to_string(y);
        ASSERT_TRUE(simulated.simmac({"mouse", "down", sx, sy}).succeeded());
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        eventually([&] { return std::chrono::steady_clock::now() > until; });
        ASSERT_TRUE(simulated.simmac({"mouse", "up", sx, sy}).succeeded());
    };
    // One app for each case: Finder, which must stay though its window is closed by hand; a clock
    // that closes its own window; and TextEdit, which must quit.
    Json more = onePcDisplay();
    more["apps"] = Json::array({Json{{"bundleID", "com.apple.finder"},
                                     {"name", "Finder"},
                                     {"windows", {window("Documents", {700, 400, 500, 300})}}},
                                Json{{"bundleID", "com.example.clock"},
                                     {"name", "Clock"},
                                     {"windows", {window("Timer", {1000, 100, 300, 200})}}},
                                Json{{"bundleID", "com.apple.TextEdit"},
                                     {"name", "TextEdit"},
                                     {"windows", {window("Untitled", {200, 150, 600, 400})}}}});
    startMac(DOVRANE_DRIVEN_EXECUTABLE, more);
    Prefs prefs;
    prefs.enabled = {Module::quitOnClose};
    savePrefs(prefs);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("started quitOnClose"); }));
    // The app has to have listed the windows before one is closed, or it couldn't tell that the
    // last one went.
    ASSERT_TRUE(eventually([&] {
        const std::string dump = windowDump();
        return dump.find("Untitled") != std::string::npos &&
               dump.find("Documents") != std::string::npos &&
               dump.find("Timer") != std::string::npos;
    })) << "the window store never listed the windows";

    // The red button of TextEdit's only window, pressed and let go a moment
    // later, as a person clicks.
    clickAt(215, 164);
    EXPECT_TRUE(eventually([&] { return appNamed("TextEdit").is_null(); }));
    EXPECT_TRUE(logged("Dovrane: quitting com.apple.TextEdit, its last window was closed"));

    // Finder's red button, and the clock closing its own window.
    clickAt(715, 414);
    // Closes the window through the window service by its number, with no mouse click, so the app
    // sees a window vanish that nobody closed by its button.
    for (const Json& w : sim::callService("windows", Json::object()))
        if (w.value("title", "") == "Timer")
            sim::callService("close", Json{{"window", w.value("number", 0)}});
    // The pause below counts only from when the app itself has noticed that the window is gone;
    // starting earlier could end it before a wrong quit had a chance to happen.
    ASSERT_TRUE(eventually([&] { return windowDump().find("Timer") == std::string::npos; }));
    // Two quiet seconds, since the absence of a quit can't be waited for directly.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    eventually([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_FALSE(appNamed("Finder").is_null());
    EXPECT_FALSE(appNamed("Clock").is_null());
    EXPECT_FALSE(logged("quitting com.example.clock"));
}

TEST_F(ProgramTest, TheChevronHidesTheItemsLeftOfTheSpacerAndNamesThoseBehindTheNotch) {
    // A 14-inch display: the notch takes the menu bar from 670 to 842.
    Json tools = Json::array();
    // Fourteen items from one app, added to the seven of the others, to overfill the 670 points
    // right of the notch.
    for (int i = 1; i <= 14; ++i)
        tools.push_back("com.example.tools." + std::to_string(i));
    const Json more{
        {"displays", Json::array({Json{{"frame", {0, 0, 1512, 982}},
                                       {"main", true},
                                       {"menuBarHeight", 37},
                                       {"safeTop", 32},
                                       {"auxiliaryTopRight", {842, 0, 670, 37}}}})},
        {"apps",
         Json::array({Json{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}},
                      Json{{"bundleID", "com.apple.controlcenter"},
                           {"name", "Control Centre"},
                           {"policy", "accessory"},
                           {"extras",
                            {"com.apple.menuextra.wifi", "com.apple.menuextra.battery",
                             "com.apple.menuextra.clock"}}},
                      Json{{"bundleID", "com.example.weather"},
                           {"name", "Weather"},
                           {"policy", "accessory"},
                           {"extras", {"com.example.weather.now"}}},
                      Json{{"bundleID", "com.example.sync"},
                           {"name", "Sync"},
                           {"policy", "accessory"},
                           {"extras", {"com.example.sync.status", "com.example.sync.queue"}}},
                      Json{{"bundleID", "com.example.vpn"},
                           {"name", "VPN"},
                           {"policy", "accessory"},
                           {"extras", {"com.example.vpn.toggle"}}},
                      Json{{"bundleID", "com.example.tools"},
                           {"name", "Tools"},
                           {"policy", "accessory"},
                           {"extras", tools}}})}};
    startMac(DOVRANE_DRIVEN_EXECUTABLE, more);
    Prefs prefs;
    prefs.enabled = {Module::menuBar};
    savePrefs(prefs);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("started menuBar"); }));
    // "started" alone doesn't mean that the items are hidden yet, and the layout read next is
    // judged as the hidden state.
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: menu-bar items hidden"); }));

    auto layout = menuBar();
    ASSERT_TRUE(layout.contains("DovraneIcon") && layout.contains("DovraneChevron") &&
                layout.contains("DovraneSpacer"));
    // The order from left to right is spacer, chevron, icon. The spacer can only push away what
    // stands left of it, so the chevron and the icon must be to its right to stay in reach.
    const double iconX = layout["DovraneIcon"].value("x", 0.0);
    const double chevronX = layout["DovraneChevron"].value("x", 0.0);
    EXPECT_LT(chevronX, iconX) << "the chevron stands left of the app's icon";
    EXPECT_LT(layout["DovraneSpacer"].value("x", 0.0), chevronX);
    // Far wider than the display's 1512, so whatever stands left of the spacer is pushed past the
    // left edge.
    EXPECT_EQ(layout["DovraneSpacer"].value("width", 0.0), 10000);
    // The default is `true` here and `false` for the clock below, so a slot without the field
    // fails either check instead of passing by accident.
    for (const char* gone :
         {"com.example.weather.now", "com.example.sync.status", "com.example.vpn.toggle"})
        EXPECT_FALSE(layout[gone].value("shown", true)) << gone;
    EXPECT_TRUE(layout["com.apple.menuextra.clock"].value("shown", false));
    keepPicture(*this, "menu-bar-hidden");

    const auto click = simulated.simmac({"status-click", "DovraneChevron"});
    ASSERT_TRUE(click.succeeded()) << click.standardError;
    // Shown means that the spacer has shrunk to nothing. The default of 1.0 keeps a slot without a
    // width from looking like that.
    ASSERT_TRUE(eventually([&] { return menuBar()["DovraneSpacer"].value("width", 1.0) == 0; }));
    // Read again now that the items are out. This copy also serves at the end as the chevron's
    // position before the module was switched off.
    layout = menuBar();
    EXPECT_TRUE(layout["com.example.weather.now"].value("shown", false));
    EXPECT_TRUE(eventually([&] { return logged("Dovrane: behind the notch: "); }));
    keepPicture(*this, "menu-bar-shown");
    std::vector<std::string> behind;
    // Counts other apps' items that have a width and start left of 842, the notch's right edge:
    // one at 800 counts, one at 842 doesn't. An app is added once for each such item, which is
    // harmless because only emptiness is checked.
    for (const auto& [name, slot] : menuBar())
        if (slot.value("extra", false) && slot.value("width", 0.0) > 0 &&
            slot.value("x", 0.0) < 842)
            behind.push_back(slot.value("app", ""));
    EXPECT_FALSE(behind.empty()) << "the scenario puts some items behind the notch";

    // Switched off, the places are kept; switched on, the items come back there.
    prefs.enabled = {};
    // The app keeps running, so the chevron must go and later return without a relaunch.
    setPrefs(prefs);
    ASSERT_TRUE(eventually([&] { return !menuBar().contains("DovraneChevron"); }));
    // The positions are written by the app's process; synchronising first keeps the read from
    // giving an older cached state.
    mac::preferences::appSynchronize(KeysBridge::appID);
    const auto saved = mac::preferences::copyAppValue("menuBarSavedPositions", KeysBridge::appID);
    ASSERT_TRUE(saved && saved->asDictionary()) << "menuBarSavedPositions was not written";
    EXPECT_EQ(saved->asDictionary()->size(), 2u);
    prefs.enabled = {Module::menuBar};
    setPrefs(prefs);
    ASSERT_TRUE(eventually([&] { return menuBar().contains("DovraneChevron"); }));
    // The two defaults differ on purpose: if both slots lacked a position, -1 and -2 would still
    // not compare equal.
    EXPECT_EQ(menuBar()["DovraneChevron"].value("position", -1.0),
              layout["DovraneChevron"].value("position", -2.0));
}

} // namespace dovrane::program
