// Dock badges: the walk of the Dock's tiles in the simulated Mac, and the
// reads every 5 s on the manual clock with the set of apps that changed.

#include "taskbar/DockBadges.h"

#include "desktop/DockBadgesWalk.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"

#include <gtest/gtest.h>
#include <utility>

namespace dovrane::taskbar {
namespace {

TEST(DockBadgesTest, TheWalkReadsEachAppTilesBadge) {
    sim::World world;
    world.load(sim::Json::parse(R"({
      "trust": {"Dovrane": {"accessibility": true}},
      "installed": [
        {"path": "/Applications/Mail.app", "bundleID": "com.apple.mail", "name": "Mail"},
        {"path": "/Applications/Messages.app", "bundleID": "com.apple.MobileSMS",
         "name": "Messages"},
        {"path": "/Applications/Notes.app", "bundleID": "com.apple.Notes", "name": "Notes"},
        {"path": "/Applications/Calendar.app", "bundleID": "com.apple.iCal", "name": "Calendar"}],
      "apps": [{"bundleID": "com.apple.dock", "name": "Dock", "policy": "prohibited"}],
      "dockBadges": {"com.apple.mail": "3", "com.apple.MobileSMS": "\u2022",
                     "com.apple.Notes": "", "": "7"}
    })"));
    sim::InProcess session{world, "Dovrane"};
    const auto dock = world.apps().front().pid;
    // A number stays, a lone bullet is the dot, an empty label is none, and
    // the Trash is no app's tile.
    EXPECT_EQ(desktop::walkDockBadges(dock),
              (DockBadges::Badges{{"com.apple.mail", "3"}, {"com.apple.MobileSMS", ""}}));

    world.call("dock.badge", {{"bundleID", "com.apple.mail"}}, {});
    world.call("dock.badge", {{"bundleID", "com.apple.iCal"}, {"label", "12"}}, {});
    EXPECT_EQ(desktop::walkDockBadges(dock),
              (DockBadges::Badges{{"com.apple.MobileSMS", ""}, {"com.apple.iCal", "12"}}));

    // Without Accessibility nothing can be read.
    world.setTrust("Dovrane", {});
    EXPECT_TRUE(desktop::walkDockBadges(dock).empty());
}

TEST(DockBadgesTest, TheDockIsFoundAgainOnlyAfterAnAppLaunchesOrQuits) {
    sim::World world;
    world.load(sim::Json::parse(R"({
      "installed": [
        {"path": "/System/Library/CoreServices/Dock.app", "bundleID": "com.apple.dock",
         "name": "Dock"},
        {"path": "/Applications/Notes.app", "bundleID": "com.apple.Notes", "name": "Notes"}]
    })"));
    sim::InProcess session{world, "Dovrane"};
    const auto dockPid = DockBadges::Outside::system().dockPid;
    // Asked twice with nothing started or ended in between: the same
    // answer, however many reads ask.
    EXPECT_EQ(dockPid(), std::nullopt);
    EXPECT_EQ(dockPid(), std::nullopt);

    const sim::Json dock = world.call("launch", {{"name", "Dock"}}, {});
    EXPECT_EQ(dockPid(), dock.value("pid", 0));
    // Another app's launch and the Dock's quit and return each give the
    // Dock as it runs now, not as it ran.
    world.call("launch", {{"name", "Notes"}}, {});
    EXPECT_EQ(dockPid(), dock.value("pid", 0));
    world.call("quit", {{"pid", dock.value("pid", 0)}}, {});
    EXPECT_EQ(dockPid(), std::nullopt);
    const sim::Json again = world.call("launch", {{"name", "Dock"}}, {});
    ASSERT_NE(again.value("pid", 0), dock.value("pid", 0));
    EXPECT_EQ(dockPid(), again.value("pid", 0));
}

struct DockBadgesTiming : ::testing::Test {
    mac::ManualLoop loop;
    DockBadges::Badges dockHas;
    std::optional<std::int32_t> dockPid = 42;
    int walks = 0;
    std::vector<std::vector<std::string>> told;
    std::unique_ptr<DockBadges> badges;

    DockBadgesTiming() {
        DockBadges::Outside o;
        o.dockPid = [this] { return dockPid; };
        o.walk = [this](std::int32_t) {
            ++walks;
            return dockHas;
        };
        badges = std::make_unique<DockBadges>(loop, std::move(o));
        badges->onChange = [this](const std::vector<std::string>& changed) {
            told.push_back(changed);
        };
    }
};

TEST_F(DockBadgesTiming, ReadsAtOnceThenEveryFiveSecondsTellingOnlyWhatChanged) {
    dockHas = {{"com.apple.mail", "3"}, {"com.apple.Notes", "1"}};
    badges->start();
    loop.runUntilIdle();
    EXPECT_EQ(walks, 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(badges->badge("com.apple.mail"), "3");

    // 3 → 4, Notes' badge gone, Messages' dot new: exactly those three.
    dockHas = {{"com.apple.mail", "4"}, {"com.apple.MobileSMS", ""}};
    loop.advance(4.9);
    EXPECT_EQ(walks, 1);
    loop.advance(0.1);
    EXPECT_EQ(walks, 2);
    ASSERT_EQ(told.size(), 2u);
    std::ranges::sort(told[1]);
    EXPECT_EQ(told[1], (std::vector<std::string>{"com.apple.MobileSMS", "com.apple.Notes",
                                                 "com.apple.mail"}));
    EXPECT_FALSE(badges->badge("com.apple.Notes"));
    EXPECT_EQ(badges->badge("com.apple.MobileSMS"), "");

    // The same again: nobody is told.
    loop.advance(5);
    EXPECT_EQ(walks, 3);
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(DockBadgesTiming, OneWalkAtATimeAndNoneWithoutADock) {
    dockPid.reset();
    badges->start();
    loop.runUntilIdle();
    EXPECT_EQ(walks, 0);

    // A Dock that answers slowly: the tick that comes while the walk is
    // still out does nothing.
    dockPid = 42;
    dockHas = {{"com.apple.mail", "3"}};
    bool slow = true;
    DockBadges::Outside o;
    o.dockPid = [this] { return dockPid; };
    o.walk = [&](std::int32_t) {
        ++walks;
        if (std::exchange(slow, false))
            loop.advance(5);
        return dockHas;
    };
    badges = std::make_unique<DockBadges>(loop, std::move(o));
    badges->start();
    loop.runUntilIdle();
    EXPECT_EQ(walks, 1);
    loop.advance(5);
    EXPECT_EQ(walks, 2);
}

TEST_F(DockBadgesTiming, StoppingClearsWithoutTellingAndDropsAWalkUnderWay) {
    dockHas = {{"com.apple.mail", "3"}};
    badges->start();
    loop.runUntilIdle();
    ASSERT_EQ(told.size(), 1u);
    loop.advance(5);
    badges->stop();
    EXPECT_FALSE(badges->badge("com.apple.mail"));
    loop.advance(20);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_FALSE(loop.step());
    // Started again, the badges come back and are told.
    badges->start();
    loop.runUntilIdle();
    EXPECT_EQ(told.size(), 2u);
}

} // namespace
} // namespace dovrane::taskbar
