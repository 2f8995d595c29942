// App actions and the Accessibility helpers on the simulated Mac, in process.

#include "desktop/AppActions.h"

#include "desktop/MacScreens.h"
#include "desktop/MacWindowServices.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::desktop;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The defaults give an enabled item without a shortcut. With a `cmdChar`, `modifiers` 0 stands for
// Command alone and 1 for Command with Shift; the cases below press the first and leave the
// second.
sim::MenuItem menuItem(std::string title, bool enabled = true, std::string cmdChar = "",
                       std::int64_t modifiers = 0) {
    sim::MenuItem item;
    item.title = std::move(title);
    item.enabled = enabled;
    item.cmdChar = std::move(cmdChar);
    item.cmdModifiers = modifiers;
    return item;
}

sim::App makeApp(std::string bundleID, std::string name) {
    sim::App app;
    app.bundleID = std::move(bundleID);
    app.name = std::move(name);
    return app;
}

class AppActionsTest : public testing::Test {
protected:
    // TextEdit is installed but not running, so a test can tell a launch by what comes to the
    // front. Display 7 lies to the right of the main one, its frame starting at x = 1440.
    void SetUp() override {
        world.load(sim::Json::parse(R"({
          "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true, "spaces": [1, 2]},
                       {"id": 7, "frame": [1440, 0, 1920, 1080], "spaces": [3]}],
          "trust": {"Dovrane": {"accessibility": true}},
          "installed": [{"path": "/Applications/TextEdit.app", "bundleID": "com.apple.TextEdit",
                         "name": "TextEdit", "windows": [{"title": "Untitled"}]}]
        })"));
    }

    // Only the File menu varies between cases. The Apple menu holds a decoy whose title starts
    // with "New Window": a search that did not pass over the first menu would press it, and the
    // cases that expect no press would fail.
    pid_t appWithFileMenu(std::vector<sim::MenuItem> file) {
        sim::App app = makeApp("com.example.App", "App");
        app.menus = {{"Apple", {menuItem("New Window from the Apple menu")}},
                     {"App", {menuItem("Quit App", true, "Q")}},
                     {"File", std::move(file)}};
        return world.addApp(app);
    }

    // `session` refers to `world`, so it has to be declared after it: members are destroyed in
    // reverse order, and the world outlives the session.
    sim::World world;
    sim::InProcess session{world, "Dovrane"};
};

// In the first case the Command-N item stands above the title match and still loses, so the whole
// menu is searched by title before any shortcut counts. A disabled title match is passed over and
// leaves the choice to Command-N.
TEST_F(AppActionsTest, NewWindowMenuPressingTakesTheTitlePrefixBeforeCommandN) {
    const sim::MenuItem commandN = menuItem("New Document", true, "N");
    const sim::MenuItem shiftCommandN = menuItem("New Private Document", true, "N", 1);
    const sim::MenuItem disabledWindow = menuItem("New Window", false);
    const sim::MenuItem windowPrefix = menuItem("New Window for Tab");
    struct Case {
        std::vector<sim::MenuItem> file;
        std::vector<std::string> pressed;
    } cases[] = {
        {{commandN, windowPrefix}, {"New Window for Tab"}},
        {{disabledWindow, commandN}, {"New Document"}},
        {{shiftCommandN}, {}},
        {{disabledWindow}, {}},
        {{}, {}}, // only the Apple menu's item, which is skipped
    };
    for (const Case& c : cases) {
        const pid_t pid = appWithFileMenu(c.file);
        EXPECT_EQ(pressNewWindowMenuItem(pid), !c.pressed.empty());
        EXPECT_EQ(world.menuPresses(pid), c.pressed);
        // Each case adds an app with the same bundle ID, so the previous one has to be gone first.
        world.quit(pid);
    }
}

// The one "New Window" item is disabled, so pressing the menu fails and the fallback decides. The
// bundle ID passed is not the running app's own, which makes the launched instance recognisable by
// its name.
TEST_F(AppActionsTest, PressNewWindowFallsBackToANewInstance) {
    mac::ManualLoop loop;
    const pid_t pid = appWithFileMenu({menuItem("New Window", false)});
    pressNewWindow(loop, pid, "com.apple.TextEdit");
    loop.runUntilIdle();
    EXPECT_EQ(world.frontmostApp()->name, "TextEdit");
    pressNewWindow(loop, pid, std::nullopt);
    loop.runUntilIdle();
    // Without a bundle ID there is nothing to launch, and the call beeps. The count of 1 covers
    // both calls, so it also shows that the successful launch was silent.
    EXPECT_EQ(world.call("beeps", sim::Json::object(), {}), 1);
}

// A running app is named by its pid or bundle ID and an installed one by its bundle ID. An unknown
// bundle ID comes back unchanged, and the pid of an app that has quit gives an empty string.
TEST_F(AppActionsTest, AppDisplayNames) {
    const pid_t pid = world.addApp(makeApp("com.example.Notes", "Notes"));
    EXPECT_EQ(appDisplayName(std::nullopt, pid), "Notes");
    EXPECT_EQ(appDisplayName("com.example.Notes", std::nullopt), "Notes");
    EXPECT_EQ(appDisplayName("com.apple.TextEdit", std::nullopt), "TextEdit");
    EXPECT_EQ(appDisplayName("com.example.Nowhere", std::nullopt), "com.example.Nowhere");
    world.quit(pid);
    EXPECT_EQ(appDisplayName(std::nullopt, pid), "");
}

TEST_F(AppActionsTest, WindowInfoIsReadOnlyForStandardWindowsWithANumberAndAFrame) {
    const pid_t pid = world.addApp(makeApp("com.example.Notes", "Notes"),
                                   {{.title = "Note", .frame = {1500, 10, 300, 200}},
                                    {.title = "Sheet", .subrole = "AXDialog"},
                                    {.title = "Far", .frame = {-5000, -5000, 10, 10}}});
    const WindowDisplays displays = windowDisplays(readScreens());
    std::vector<WindowInfo> infos;
    // Elements count from 1 in the order the windows were added. The dialog, element 2, gives no
    // info, so `infos[1]` is "Far".
    for (std::uint64_t element = 1; element <= 3; ++element)
        if (auto info = axWindowInfo({pid, element}, "com.example.Notes", 0, displays))
            infos.push_back(*info);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].title, "Note");
    // x = 1500 lies between 1440 and 3360, the span of display 7.
    EXPECT_EQ(infos[0].displayID, 7u);
    EXPECT_EQ(infos[1].displayID, 1u); // off every display: the main one
    EXPECT_FALSE(infos[0].isFocused);
    // Focus comes from comparing the window's number with the third argument, so the 0 passed in
    // the loop marked no window as focused.
    EXPECT_TRUE(axWindowInfo({pid, 1}, std::nullopt, infos[0].id, displays)->isFocused);
    EXPECT_FALSE(axWindowInfo({pid, 99}, std::nullopt, 0, displays));
}

// The token has 20 bytes: the pid in four, four zeros, four fixed bytes and the element's number
// in eight.
TEST_F(AppActionsTest, TheRemoteTokenIsLittleEndianWithItsConstant) {
    EXPECT_THAT(remoteToken(0x01020304, 0x1122334455667788),
                ElementsAre(0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 0x6F, 0x63, 0x6F, 0x63, 0x88, 0x77,
                            0x66, 0x55, 0x44, 0x33, 0x22, 0x11));
    // As a 32-bit two's complement number -2 is FE FF FF FF in little-endian order, so byte 3
    // shows that the sign survives.
    EXPECT_EQ(remoteToken(-2, 0)[3], 0xFF);
}

TEST_F(AppActionsTest, TheAllSpacesProbeStopsAfterHalfASecondAgainstASlowApp) {
    mac::ManualLoop loop;
    // The simulated delays move the manual clock instead of sleeping, so the probe's time limit
    // sees them and the test need not wait.
    world.setWaiter([&](double seconds) { loop.manualClock().advance(seconds); });
    // The windows are added while display 1 shows Space 2, and the test then goes back to Space 1,
    // so finding them means looking beyond the current Space.
    world.call("space", sim::Json{{"display", 1}, {"space", 2}}, {});
    const pid_t pid = world.addApp(makeApp("com.example.Slow", "Slow"),
                                   {{.title = "One"}, {.title = "Two"}, {.title = "Three"}});
    world.call("space", sim::Json{{"display", 1}, {"space", 1}}, {});
    const auto titles = [&](const std::vector<mac::AXUIElement>& elements) {
        std::vector<std::string> result;
        for (const mac::AXUIElement& e : elements)
            result.push_back(axWindowInfo(e, std::nullopt, 0, {})->title);
        return result;
    };
    const auto all = axWindowsOfPid(pid, loop.clock());
    EXPECT_THAT(titles(all), ElementsAre("One", "Two", "Three"));

    world.scriptAccessibility(pid, 0.2);
    const double before = loop.clock().uptime();
    const auto found = axWindowsOfPid(pid, loop.clock());
    // Each call costs 0.2 s. After the application and One, 0.4 s have passed and another call may
    // start; after Two it is 0.6 s, so Three is not asked. The limit is checked between calls and
    // can be overrun by the last one.
    EXPECT_NEAR(loop.clock().uptime() - before, 0.6, 1e-9); // the application, One, Two
    // The delay is lifted before the titles are read, as that asks the same app again.
    world.scriptAccessibility(pid, 0);
    EXPECT_THAT(titles(found), ElementsAre("One", "Two"));
    EXPECT_THAT(axWindowsOfPid(pid + 1, loop.clock()), IsEmpty());
}

} // namespace
