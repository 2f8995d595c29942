// Keeping windows clear of the bar on the simulated Mac, in process, with a
// manual clock: the quarter-second wait, the held mouse button, the two ways
// of clearing a bottom bar, and the windows left alone.

#include "windows/BarAvoider.h"

#include "InProcessMac.h"
#include "desktop/MacScreens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::app;
using namespace dovrane::windows;

namespace {

// 1440 x 900 under a 24 pt menu bar, with a 40 pt bar along the bottom:
// (0, 0, 1440, 40) on the screen, (0, 860, 1440, 40) in window-server space.
const sim::Json scenario = sim::Json::parse(R"({
  "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true},
               {"id": 2, "frame": [1440, 0, 1280, 800]}],
  "trust": {"Dovrane": {"accessibility": true}},
  "apps": [{"bundleID": "com.apple.TextEdit", "name": "TextEdit", "windows": [
    {"title": "Tall", "frame": [100, 250, 600, 660]},
    {"title": "Low", "frame": [800, 700, 500, 190]},
    {"title": "Whole", "frame": [0, 0, 1440, 900]},
    {"title": "Down", "frame": [100, 300, 400, 600], "minimised": true},
    {"title": "Other", "frame": [1500, 600, 400, 400]}]}],
  "frontmost": "TextEdit"
})");

class BarAvoiderTest : public testing::Test, protected InProcessMac {
protected:
    void SetUp() override {
        world.load(scenario);
        world.setClock([this] { return loop.clock().uptime(); });
        BarAvoider::Outside o =
            BarAvoider::Outside::live(store, [] { return dovrane::desktop::readScreens(); });
        o.position = [] { return BarPosition::bottom; };
        o.mouseHeld = [this] { return mouseHeld; };
        o.setFrame = [this, set = o.setFrame](std::uint32_t id, Rect frame) {
            ++framesSet;
            set(id, frame);
        };
        avoider.emplace(
            loop, store, [this] { return bars; }, std::move(o));
        store.start();
        loop.runUntilIdle();
    }

    std::vector<Rect> bars{{0, 0, 1440, 40}};
    bool mouseHeld = false;
    int framesSet = 0;
    std::optional<BarAvoider> avoider;
};

TEST_F(BarAvoiderTest, WindowsUnderTheBarEndAtItsEdgeAQuarterSecondLater) {
    avoider->check(store.windows());
    loop.advance(0.2);
    EXPECT_EQ(frameOf("Tall"), (Rect{100, 250, 600, 660}));
    // Every report of the list puts the waiting windows off by another
    // quarter second: Low's new frame is one.
    loop.advance(0.4);
    // 610 pt above the bar: shortened, keeping its top.
    EXPECT_EQ(frameOf("Tall"), (Rect{100, 250, 600, 610}));
    // 160 pt above the bar: lifted to sit on it, keeping its height.
    EXPECT_EQ(frameOf("Low"), (Rect{800, 670, 500, 190}));
    // Full screen, minimised, and on a display without a bar: untouched.
    EXPECT_EQ(frameOf("Whole"), (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(frameOf("Down"), (Rect{100, 300, 400, 600}));
    EXPECT_EQ(frameOf("Other"), (Rect{1500, 600, 400, 400}));
    EXPECT_EQ(framesSet, 2);
}

TEST_F(BarAvoiderTest, NoHigherThanTheTopOfTheVisibleArea) {
    // 160 pt above the bar and 850 pt tall: from the visible top to the bar.
    world.moveWindow(numberOf("Low"), {800, 700, 500, 850});
    loop.advance(0.5);
    EXPECT_EQ(frameOf("Low"), (Rect{800, 24, 500, 836}));
}

TEST_F(BarAvoiderTest, ReportsThatKeepComingAndAHeldButtonPutTheAttemptOff) {
    const std::uint32_t tall = numberOf("Tall");
    mouseHeld = true;
    for (int i = 0; i < 5; ++i) {
        world.moveWindow(tall, {100.0 + i, 250, 600, 660});
        loop.advance(0.1);
    }
    EXPECT_TRUE(avoider->pending(tall));
    loop.advance(1.0); // attempted every 0.25 s while the button is down
    EXPECT_TRUE(avoider->pending(tall));
    EXPECT_EQ(frameOf("Tall"), (Rect{104, 250, 600, 660}));
    // Let go just before an attempt: the window is left a quarter second
    // more, for a snap at the drop to reach the window list first.
    mouseHeld = false;
    loop.advance(0.5);
    EXPECT_EQ(frameOf("Tall"), (Rect{104, 250, 600, 660}));
    loop.advance(0.3);
    EXPECT_EQ(frameOf("Tall"), (Rect{104, 250, 600, 610}));
    EXPECT_FALSE(avoider->pending(tall));
}

TEST_F(BarAvoiderTest, AnAppThatRefusesTheFrameIsNotAskedAgain) {
    world.load(sim::Json::parse(R"({
      "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true}],
      "trust": {"Dovrane": {"accessibility": true}},
      "apps": [{"bundleID": "com.example.Stubborn", "name": "Stubborn", "refusesFrames": true,
                "windows": [{"title": "Tall", "frame": [100, 250, 600, 660]}]}],
      "frontmost": "Stubborn"
    })"));
    loop.advance(6); // the reconcile pass finds the new app
    loop.advance(0.3);
    EXPECT_EQ(framesSet, 1);
    EXPECT_EQ(frameOf("Tall"), (Rect{100, 250, 600, 660}));
    // Later reports of the same frame leave it be.
    world.moveWindow(numberOf("Tall"), {101, 250, 600, 660});
    loop.advance(0.3);
    world.moveWindow(numberOf("Tall"), {100, 250, 600, 660});
    loop.advance(0.3);
    EXPECT_EQ(framesSet, 1);
}

TEST_F(BarAvoiderTest, ClosingAWindowOrLosingTheBarsCancelsItsAttempt) {
    avoider->check(store.windows());
    world.closeWindow(numberOf("Tall"));
    loop.advance(0.1);
    EXPECT_FALSE(avoider->pending(numberOf("Tall")));
    bars.clear();
    avoider->check(store.windows());
    loop.advance(0.5);
    EXPECT_EQ(framesSet, 0);
    EXPECT_TRUE(avoider->lastTarget.empty());
}

} // namespace
