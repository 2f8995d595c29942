// The tray items' Mac over the simulated Mac, in process: Notification
// Centre through Control Centre's menu-bar clock, and registrations that end
// with their handles.

#include "desktop/MacTray.h"

#include "mac/Locale.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"

#include <gtest/gtest.h>

namespace dovrane::tray {
namespace {

// The constructor's body runs after the members exist, so the scenario loads into a finished
// world. Declaration order matters: the session refers to the world and is therefore declared
// after it and destroyed before it.
struct MacTrayTest : ::testing::Test {
    MacTrayTest() {
        world.load(sim::Json::parse(R"({
          "trust": {"Dovrane": {"accessibility": true}}
        })"));
    }

    // Adds the app under Control Centre's bundle ID, with the given identifiers as its menu-bar
    // extras. The pid it returns is the key for asking which extras were pressed.
    pid_t controlCentre(std::vector<std::string> extras) {
        sim::App app;
        app.bundleID = "com.apple.controlcenter";
        app.name = "Control Centre";
        app.policy = sim::ActivationPolicy::accessory;
        app.extras = std::move(extras);
        return world.addApp(app);
    }
    // A reply without the "open" key counts as closed.
    bool notificationCentreOpen() {
        return world.call("notificationCentre", sim::Json::object(), caller).value("open", false);
    }

    sim::World world;
    sim::InProcess session{world, "Dovrane"};
    sim::Caller caller{};
    mac::ManualLoop loop;
    std::vector<std::string> logged;
    std::function<void(std::string_view)> log = [this](std::string_view line) {
        logged.emplace_back(line);
    };
};

// The battery stands before the clock, so pressing merely the first extra would fail here.
// Comparing the whole list also catches a second press.
TEST_F(MacTrayTest, PressesControlCentresClockOnce) {
    const pid_t pid = controlCentre({"com.apple.menuextra.battery", "com.apple.menuextra.clock"});
    MacTray::pressMenuBarClock(log);
    EXPECT_EQ(world.menuPresses(pid), (std::vector<std::string>{"com.apple.menuextra.clock"}));
    EXPECT_TRUE(notificationCentreOpen());
    EXPECT_TRUE(logged.empty());
}

// Two different failures, no Control Centre at all and one without a clock, must each give the
// same line, hence the expected count of 2.
TEST_F(MacTrayTest, LogsOncePerClickWithoutAClock) {
    MacTray::pressMenuBarClock(log); // no Control Centre
    const pid_t pid = controlCentre({"com.apple.menuextra.battery"});
    MacTray::pressMenuBarClock(log);
    EXPECT_EQ(logged, std::vector<std::string>(
                          2, "Dovrane: no menu-bar clock to open Notification Centre with"));
    EXPECT_TRUE(world.menuPresses(pid).empty());
    EXPECT_FALSE(notificationCentreOpen());
}

TEST_F(MacTrayTest, RegionZoneAndClockComeFromTheMacAndTheirChangesEndWithTheHandle) {
    MacTray tray(loop);
    EXPECT_EQ(tray.localeIdentifier(), "en_GB");
    EXPECT_EQ(tray.timeZoneIdentifier(), "Europe/London");
    // The base for both differences below. EXPECT_DOUBLE_EQ allows only rounding error, so the
    // test relies on the simulated clock standing still between calls.
    const double before = tray.currentDate();

    int zones = 0;
    int clocks = 0;
    // The handles are declared after the counters, so they are destroyed first and no callback
    // outlives the integer it increments.
    Registration zone = tray.observe(Change::timeZone, [&] { ++zones; });
    Registration clock = tray.observe(Change::clock, [&] { ++clocks; });
    world.call("system.timeZone", {{"timeZone", "Europe/Berlin"}}, caller);
    world.call("system.clock", {{"by", 3600}}, caller);
    // Notices wait in the loop until it runs; without this line both counters would still be 0.
    loop.runUntilIdle();
    EXPECT_EQ(zones, 1);
    EXPECT_EQ(clocks, 1);
    EXPECT_EQ(tray.timeZoneIdentifier(), "Europe/Berlin");
    EXPECT_DOUBLE_EQ(tray.currentDate() - before, 3600);

    // A sleep moves the clock without announcing it; a notice heard but not
    // yet delivered when the handle goes is dropped.
    world.call("system.clock", {{"by", 60}, {"silent", true}}, caller);
    // The zone changes while its handle is still held, and the handle goes before the loop runs.
    // The count therefore stays at 1 instead of reaching 2.
    world.call("system.timeZone", {{"timeZone", "Europe/Paris"}}, caller);
    zone.release();
    loop.runUntilIdle();
    EXPECT_EQ(zones, 1);
    EXPECT_EQ(clocks, 1);
    // "by" adds to the shift already made: 3600 + 60 = 3660, although the second step was silent.
    EXPECT_DOUBLE_EQ(tray.currentDate() - before, 3660);
    world.call("system.clock", {{"offset", 0}}, caller);
}

} // namespace
} // namespace dovrane::tray
