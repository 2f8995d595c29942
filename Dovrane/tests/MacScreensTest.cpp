#include "desktop/MacScreens.h"

#include "sim/World.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// The main display with a 70 pt Dock, and one to its right without.
const sim::Json twoDisplays = sim::Json::parse(R"({
  "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true, "menuBarHeight": 24,
                "dockHeight": 70},
               {"id": 2, "frame": [1440, 0, 1280, 800], "menuBarHeight": 24}]
})");

} // namespace

TEST(MacScreens, HoldsWhatTheMacHasAndLaysTheBarsIntoTheWorkAreas) {
    sim::World world;
    sim::InProcess session{world, "Dovrane"};
    world.load(twoDisplays);
    desktop::MacScreens screens;
    EXPECT_EQ(screens.current(), desktop::readScreens());
    ASSERT_EQ(screens.current().all().size(), 2u);
    EXPECT_EQ(screens.current().all()[0].visible, (Rect{0, 24, 1440, 806}));
    EXPECT_EQ(screens.current().all()[0].work, (Rect{0, 24, 1440, 806}));

    // A 40 pt bar along the bottom of the second display, in screen space;
    // the bars are asked for at each look, the displays are not read again.
    ScreenBars bars{{{1440, 100, 1280, 40}}, BarPosition::bottom};
    screens.barsFrom([&bars] { return bars; });
    EXPECT_EQ(screens.current().all()[1].work, (Rect{1440, 24, 1280, 736}));
    EXPECT_EQ(screens.current().all()[0].work, (Rect{0, 24, 1440, 806}));
    bars.frames.clear();
    EXPECT_EQ(screens.current().all()[1].work, screens.current().all()[1].visible);
    EXPECT_EQ(screens.current(), desktop::readScreens());
}
