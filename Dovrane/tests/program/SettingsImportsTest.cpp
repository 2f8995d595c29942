// The Windows, Quit on close and Menu bar pages in the running app, driven
// through the simulated Mac's Accessibility: other apps' settings imported
// from their defaults domains, and the app acting on what was imported.

#include "DovraneKit/ListText.h"
#include "ProgramFixture.h"
#include "RealWorldData.h"
#include "mac/Locale.h"

#include <algorithm>

namespace dovrane::program {

namespace {

// Drives the settings window from outside: each test builds a simulated Mac as JSON, starts the
// app there, and works the window through `simmac` commands. The fixture's `openPage` has to come
// first, since it starts the Mac and ends with the wanted page selected; the other helpers act on
// that open window. A test then compares what the page says with further evidence: the stored
// preferences, the log, the window list or the list of running apps. The app works in its own
// process, so nearly every result is polled with `eventually` and not read once.
const std::string settingsTitle = "Dovrane Settings";

class ImportsProgram : public ProgramTest {
protected:
    /// The app started with `prefs` on a Mac of `scenario`, then the
    /// keyboard helper when `withHelper`, and the settings window opened
    /// from the menu-bar icon on the page of `tab`.
    void openPage(const Json& scenario, const Prefs& prefs, const std::string& tab,
                  bool withHelper = false) {
        // The Mac has to be up before anything is launched on it. Both branches hand over `prefs`
        // before the app reports "started", so it comes up with them; the helper branch leaves
        // that to `startAppThenHelper`.
        startMac(DOVRANE_DRIVEN_EXECUTABLE, scenario);
        if (withHelper)
            ASSERT_NO_FATAL_FAILURE(startAppThenHelper(prefs, "started"));
        else {
            // Saved before the launch, so that the app finds these preferences as it starts.
            savePrefs(prefs);
            ASSERT_NO_FATAL_FAILURE(launch(appLabel));
            ASSERT_TRUE(eventually([&] { return logged("started"); }));
        }
        // Click and choice are retried as a pair: when the choice fails because the menu isn't up
        // yet, the next try clicks the icon again.
        ASSERT_TRUE(eventually([&] {
            return simulated.simmac({"status-click", "DovraneIcon"}).succeeded() &&
                   simulated.simmac({"status-choose", "DovraneIcon", "Settings…"}).succeeded();
        }));
        ASSERT_TRUE(eventually([&] { return logged("showing Dovrane Settings window"); }));
        // A press that succeeds doesn't prove that the page changed, so the row must also read as
        // selected (1). Pressing a selected row again does no harm, which lets the pair be
        // repeated.
        ASSERT_TRUE(eventually([&] {
            return simulated.simmac({"press", settingsTitle, tab}).succeeded() &&
                   lists("AXRow  \"" + tab + "\"  = 1");
        })) << controls();
    }

    // Asks afresh on each call, so a `controls()` streamed into a failure message may be newer
    // than the text that failed. Tests that need the judged text keep it in `shown`.
    std::string controls() { return simulated.simmac({"controls", settingsTitle}).standardOutput; }
    bool lists(const std::string& line) { return controls().find(line) != std::string::npos; }
    // An ASSERT here leaves only this method. Callers wrap the call in ASSERT_NO_FATAL_FAILURE so
    // that the test stops as well.
    void press(const std::string& title) {
        const auto pressed = simulated.simmac({"press", settingsTitle, title});
        ASSERT_TRUE(pressed.succeeded()) << pressed.standardError << controls();
    }

    /// The settings window as the screen shows it, kept under
    /// $DOVRANE_PICTURES when that is set.
    void keepWindowPicture(const std::string& name) {
        const char* keep = std::getenv("DOVRANE_PICTURES");
        if (!keep)
            return;
        // The picture is cut from the whole screen, so whatever lies over the window is in it too.
        const QImage shot = screenshot();
        ASSERT_FALSE(shot.isNull());
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("title", "") == settingsTitle && w.value("onScreen", false)) {
                // The frame is x, y, width, height and is used directly as pixels of the
                // screenshot.
                const Json& f = w.at("frame");
                shot.copy(f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>())
                    .save(QString::fromLocal8Bit(keep) + "/" + QString::fromStdString(name));
            }
    }

    /// The frame `simmac windows` gives the window titled `title`.
    std::string frameOf(const std::string& title) {
        // A line matches on the quoted title followed by two spaces, so a title that merely begins
        // the same is passed over. The four characters added to the title's length are the two
        // quotes and those two spaces: for Letter, 6 + 4 = 10 characters are skipped, and the rest
        // of the line, such as "200,150 600x400", is returned. With no such window the result is
        // empty.
        const std::string windows = simulated.simmac({"windows"}).standardOutput;
        std::istringstream lines(windows);
        for (std::string line; std::getline(lines, line);)
            if (const auto at = line.find("\"" + title + "\"  "); at != std::string::npos)
                return line.substr(at + title.size() + 4);
        return {};
    }
};

// One running app with a single window, the frame given as x, y, width, height. Json::array keeps
// "windows" a list even though it holds just one object.
Json appWith(const std::string& bundleID, const std::string& name, const std::string& window,
             std::vector<double> frame) {
    return Json{{"bundleID", bundleID},
                {"name", name},
                {"windows", Json::array({Json{{"title", window}, {"frame", frame}}})}};
}

} // namespace

TEST_F(ImportsProgram, RectanglesShortcutsImportedFromARealDomainMoveTheFrontWindow) {
    DOVRANE_REAL_WORLD_FOLDER(folder, "rectangle");
    Json scenario = onePcDisplay();
    scenario["apps"] =
        Json::array({appWith("com.apple.TextEdit", "TextEdit", "Letter", {200, 150, 600, 400})});
    // A real user's domain, dropped into the simulated home as macOS keeps it.
    const fs::path preferences = simulated.dir / "home/Library/Preferences";
    // `simulated.dir` is already usable here, before `openPage` starts the Mac. The copy takes the
    // bare domain name as its file name, because a defaults domain is found by that name;
    // copy_file throws if the source is missing or the target already exists.
    fs::create_directories(preferences);
    fs::copy_file(folder / "ashe-park-com.knollsoft.Rectangle.plist",
                  preferences / "com.knollsoft.Rectangle.plist");
    Prefs prefs = Prefs::fresh();
    // The imported shortcuts are stored as keyboard rules but move windows, so both modules are
    // on. The `true` passed to `openPage` starts the helper, which has to read those rules before
    // the key does anything.
    prefs.enabled = {Module::keyboard, Module::windows};
    prefs.keyboard.layout = KeyboardLayout::mac;
    ASSERT_NO_FATAL_FAILURE(openPage(scenario, prefs, "Windows", true));

    ASSERT_NO_FATAL_FAILURE(press("Import Rectangle’s Settings"));
    std::string shown;
    ASSERT_TRUE(eventually([&] {
        shown = controls();
        return shown.find("AXStaticText  \"Rectangle\"  = Imported 20 shortcuts.") !=
               std::string::npos;
    })) << shown;
    Prefs stored;
    // The page's text and the stored preferences are separate results, so the store is polled too.
    // `stored` keeps the last read, and the first one with any rule must already hold all twenty:
    // the import has to save them in one go.
    ASSERT_TRUE(eventually([&] { return !(stored = storedPrefs()).keyboard.userRules.empty(); }));
    EXPECT_EQ(stored.keyboard.userRules.size(), 20u);
    EXPECT_TRUE(std::ranges::all_of(stored.keyboard.userRules,
                                    [](const KeyRule& r) { return r.source == "rectangle"; }));
    ASSERT_NO_FATAL_FAILURE(keepWindowPicture("settings-windows.png"));

    // Rectangle's alternate left half: Control-Option-Left, typed once the
    // helper has the new rules, with TextEdit in front.
    ASSERT_TRUE(simulated.simmac({"activate", "TextEdit"}).succeeded());
    // Typed again while the helper may still be reading the new rules.
    std::string frame;
    // Each try types the shortcut once and then watches the window for up to a second, so a slow
    // move isn't met at once by another key press. An empty frame, when the window isn't listed,
    // also ends the wait, and the exact comparison below then fails.
    EXPECT_TRUE(eventually([&] {
        simulated.simmac({"key", "ctrl+alt+left"});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until &&
               (frame = frameOf("Letter")) == "200,150 600x400")
            mac::RunLoop::main().runFor(0.05);
        return frame != "200,150 600x400";
    })) << simulated.simmac({"windows"}).standardOutput
        << appLog();
    // The left half: 720 is half of 1440, and the window runs from y 24, under the menu bar, down
    // to 24 + 876 = 900.
    EXPECT_EQ(frameOf("Letter"), "0,24 720x876");
}

TEST_F(ImportsProgram, OstrafelsOnlyListedTextEditQuitsTextEditButNotPreview) {
    Json scenario = onePcDisplay();
    // The imported list holds bundle identifiers, while the page is expected to say "only
    // TextEdit"; these entries tie each identifier to its name.
    scenario["installed"] =
        Json::array({Json{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}},
                     Json{{"bundleID", "com.apple.Preview"}, {"name", "Preview"}}});
    scenario["apps"] =
        Json::array({appWith("com.apple.TextEdit", "TextEdit", "Untitled", {20, 40, 300, 200}),
                     appWith("com.apple.Preview", "Preview", "Photo", {20, 500, 300, 200})});
    Prefs prefs = Prefs::fresh();
    prefs.enabled = {Module::quitOnClose};
    // An entry in the other list, put there to show that the import leaves it alone.
    prefs.quit.exceptApps = {"com.apple.Safari"};
    ASSERT_NO_FATAL_FAILURE(openPage(scenario, prefs, "Quit on close"));
    // A result that tests true means the write failed, hence ASSERT_FALSE. Both values are written
    // after the page is open, so the import has to read the domain when its button is pressed, not
    // when the app starts.
    ASSERT_FALSE(
        mac::preferences::setAppValue("mode", PlistValue("onlyListed"), "uk.co.kestovan.ostrafel"));
    ASSERT_FALSE(mac::preferences::setAppValue(
        "list", PlistValue(PlistValue::Array{"com.apple.TextEdit"}), "uk.co.kestovan.ostrafel"));

    ASSERT_NO_FATAL_FAILURE(press("Import Ostrafel’s Settings"));
    std::string shown;
    EXPECT_TRUE(eventually([&] {
        shown = controls();
        return shown.find("AXStaticText  \"Ostrafel\"  = Imported: only TextEdit.") !=
               std::string::npos;
    })) << shown;
    // The pop-up must follow the import on the open page, without the window being reopened.
    EXPECT_TRUE(lists("AXPopUpButton  \"Which apps\"  = Only these apps")) << controls();
    Prefs stored;
    // Polls until the list has its one entry; `stored` then holds the very read that the three
    // checks below look at.
    ASSERT_TRUE(eventually([&] { return (stored = storedPrefs()).quit.onlyApps.size() == 1; }));
    EXPECT_EQ(stored.quit.mode, QuitMode::onlyListed);
    EXPECT_EQ(stored.quit.onlyApps, std::vector<std::string>{"com.apple.TextEdit"});
    EXPECT_EQ(stored.quit.exceptApps, std::vector<std::string>{"com.apple.Safari"});
    ASSERT_NO_FATAL_FAILURE(keepWindowPicture("settings-quit-on-close.png"));

    // Holds the button down for 300 milliseconds. `eventually` serves as the pause: its condition
    // turns true once the time has passed, and its result is ignored. An ASSERT in this lambda
    // ends just the click; the test is marked failed but runs on.
    const auto clickAt = [&](int x, int y) {
        const std::string sx = std::to_string(x), sy = std::to_string(y);
        ASSERT_TRUE(simulated.simmac({"mouse", "down", sx, sy}).succeeded());
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        eventually([&] { return std::chrono::steady_clock::now() > until; });
        ASSERT_TRUE(simulated.simmac({"mouse", "up", sx, sy}).succeeded());
    };
    // Both windows must be in the dump before either is clicked, so that the app knows them when
    // they close.
    ASSERT_TRUE(eventually([&] {
        const std::string dump = windowDump();
        return dump.find("Untitled") != std::string::npos &&
               dump.find("Photo") != std::string::npos;
    }));
    // Each window's red button, as a person clicks it.
    clickAt(35, 54);
    // Preview's window starts at 20, 500 and the button sits 15 right and 14 down, giving 35, 514.
    // The same offset from TextEdit's 20, 40 gives 35, 54.
    clickAt(35, 514);
    EXPECT_TRUE(eventually([&] { return appNamed("TextEdit").is_null(); })) << appLog();
    // That something does not happen can't be polled for, so Preview gets two more seconds after
    // TextEdit has gone in which a wrong quit would show.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    eventually([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_FALSE(appNamed("Preview").is_null());
    EXPECT_FALSE(logged("quitting com.apple.Preview"));
}

TEST_F(ImportsProgram, OnTheNotchedDisplayTheMenuBarPageNamesTheItemsBehindTheNotch) {
    // A 14-inch display, whose notch takes the menu bar from 670 to 842,
    // and more items than fit right of it.
    Json tools = Json::array();
    // With Wi-Fi, battery, clock, weather, two for sync and one for VPN, these fourteen bring the
    // other apps' items to 21.
    for (int i = 1; i <= 14; ++i)
        tools.push_back("com.example.tools." + std::to_string(i));
    // The area right of the notch starts at 842 and is 670 wide, which ends at the display's edge:
    // 842 + 670 = 1512.
    const Json scenario{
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
    Prefs prefs = Prefs::fresh();
    prefs.enabled = {Module::menuBar};
    prefs.menuBar.autoRehide = true;
    ASSERT_NO_FATAL_FAILURE(openPage(scenario, prefs, "Menu bar"));
    // The test sets no delay itself, only that hiding again is on.
    EXPECT_TRUE(lists("AXPopUpButton  \"After\"  = 15 seconds")) << controls();
    EXPECT_FALSE(lists("\"Behind the notch when shown\"")) << "nothing shown yet";
    // The chevron switches between hidden and shown. Clicking before the items are hidden could do
    // the opposite of what the test needs.
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: menu-bar items hidden"); }));

    ASSERT_TRUE(simulated.simmac({"status-click", "DovraneChevron"}).succeeded());
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: behind the notch: "); })) << appLog();
    const std::string log = appLog();
    // 18 is the length of "behind the notch: ", its last space included. The wait above has
    // already found that text, so `find` can't miss.
    const auto from = log.find("behind the notch: ") + 18;
    // The log joins them with commas, the page as a sentence of the
    // user's language joins a list.
    std::vector<std::string> found;
    // This stream hides the fixture's `logged` for the rest of the test. Only the rest of that one
    // log line goes into it.
    std::istringstream logged(log.substr(from, log.find('\n', from) - from));
    // Splits at commas and drops one leading space, so "Sync, Tools" gives "Sync" and "Tools". A
    // name with a comma in it would be torn in two; the scenario has none.
    for (std::string name; std::getline(logged, name, ',');)
        found.push_back(name.substr(name.starts_with(' ') ? 1 : 0));
    const std::string names = text::andList(found, mac::currentLocaleIdentifier());
    std::string shown;
    EXPECT_TRUE(eventually([&] {
        shown = controls();
        // The line break at the end makes the list match in full; without it "Sync" would also be
        // found at the start of a longer list.
        return shown.find("AXStaticText  \"Behind the notch when shown\"  = " + names + "\n") !=
               std::string::npos;
    })) << shown;
    ASSERT_NO_FATAL_FAILURE(keepWindowPicture("settings-menu-bar.png"));
}

} // namespace dovrane::program
