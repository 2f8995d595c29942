// The z-order snapshot on the simulated Mac: which window-server entries it
// keeps, its green-button rectangles, and when it refreshes.

#include "windows/ZOrder.h"

#include "InProcessMac.h"
#include "desktop/MacScreens.h"
#include "desktop/MacWindowServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::app;
using namespace dovrane::windows;
using dovrane::desktop::zOrderTarget;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Builds one window-server entry in the shape zOrderTarget reads. The alpha may be any
// property-list value, so a case can omit it or give it the wrong type, and bounds = false leaves
// the rectangle out.
PlistMap entry(std::int64_t number, std::int64_t layer, std::optional<PlistValue> alpha,
               bool bounds = true) {
    PlistMap m{{"kCGWindowNumber", PlistValue(number)}, {"kCGWindowLayer", PlistValue(layer)}};
    if (alpha)
        m["kCGWindowAlpha"] = *alpha;
    // The rectangle mixes whole numbers with a real one, 3.5, so the frame check at the end of the
    // first test covers both kinds.
    if (bounds)
        m["kCGWindowBounds"] = PlistValue(PlistMap{{"X", PlistValue(1)},
                                                   {"Y", PlistValue(2)},
                                                   {"Width", PlistValue(3.5)},
                                                   {"Height", PlistValue(4)}});
    return m;
}

TEST(ZOrderTarget, KeepsNumberedWindowsOnLayersZeroTo24ThatAreNotTransparent) {
    // Layers 0 and 24 are the two ends of the kept range, and 25 and -1 lie just outside it. Only
    // a numeric alpha of 0 drops an entry: a missing alpha or a string counts as visible. An entry
    // without bounds or without a window number is dropped.
    struct Case {
        PlistMap entry;
        bool kept;
    } cases[] = {
        {entry(1, 0, PlistValue(1.0)), true},
        {entry(2, 24, std::nullopt), true},
        {entry(3, 25, PlistValue(1.0)), false},
        {entry(4, -1, PlistValue(1.0)), false},
        {entry(5, 0, PlistValue(0.0)), false},
        {entry(6, 0, PlistValue("half")), true},
        {entry(7, 0, PlistValue(1.0), false), false},
        {PlistMap{{"kCGWindowLayer", PlistValue(0)}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zOrderTarget(c.entry).has_value(), c.kept);
    EXPECT_EQ(zOrderTarget(entry(1, 0, std::nullopt))->frame, (Rect{1, 2, 3.5, 4}));
}

class ZOrderTest : public testing::Test, protected InProcessMac {
protected:
    void SetUp() override {
        // The order here is back to front: Front comes last and is first in the snapshot. Shade,
        // on layer 25, and Glass, with alpha 0, must be filtered out, so three of the five windows
        // remain.
        world.load(sim::Json::parse(R"({
          "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true}],
          "trust": {"Dovrane": {"accessibility": true}},
          "apps": [{"bundleID": "com.example.Notes", "name": "Notes",
                    "windows": [{"title": "Full", "frame": [0, 0, 1440, 900]},
                                {"title": "Fixed", "frame": [200, 200, 400, 300], "resizable": false},
                                {"title": "Front", "frame": [100, 100, 400, 300]}]},
                   {"bundleID": "com.example.Menu", "name": "Menu", "policy": "accessory",
                    "windows": [{"title": "Shade", "layer": 25, "frame": [0, 0, 1440, 24]},
                                {"title": "Glass", "alpha": 0, "frame": [0, 0, 50, 50]}]}],
          "frontmost": "Notes"
        })"));
        // The simulated Mac takes its time from the loop's clock, so advancing the loop moves both
        // together.
        world.setClock([this] { return loop.clock().uptime(); });
        store.start();
        loop.runUntilIdle();
    }

    ZOrder zOrder{loop, store,
                  ZOrder::Outside::system([] { return dovrane::desktop::readScreens(); })};
};

TEST_F(ZOrderTest, TheSnapshotHoldsOrdinaryWindowsFrontToBackWithTheirGreenButtons) {
    zOrder.on = true;
    zOrder.readsZooms = true;
    zOrder.refresh();
    // The windows are there as soon as refresh returns, as the next test shows. The loop runs here
    // before the button rectangles are checked.
    loop.runUntilIdle();
    const std::vector<ClickTarget> snapshot = zOrder.published();
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_EQ(snapshot[0].id, numberOf("Front"));
    EXPECT_EQ(snapshot[0].zoom, (Rect{148, 106, 14, 16})); // 48, 6 into the window
    EXPECT_EQ(snapshot[1].id, numberOf("Fixed"));
    EXPECT_EQ(snapshot[1].zoom, std::nullopt); // a disabled button
    EXPECT_EQ(snapshot[2].id, numberOf("Full"));
    EXPECT_EQ(snapshot[2].zoom, std::nullopt); // covers its display
    // The button of Full was found and is kept in zooms; only the published target leaves it out.
    EXPECT_TRUE(zOrder.zooms.at(numberOf("Full")).has_value());

    // The offsets are kept: a moved window's button follows it.
    world.moveWindow(numberOf("Front"), {300, 400, 400, 300});
    loop.advance(0.2);
    // Nothing called refresh after the move. The kept offset gives 300 + 48 = 348 and 400 + 6 =
    // 406.
    EXPECT_EQ(zOrder.published()[0].zoom, (Rect{348, 406, 14, 16}));

    zOrder.stop();
    EXPECT_THAT(zOrder.published(), IsEmpty());
}

TEST_F(ZOrderTest, ABurstOfChangesRefreshesOnceAndADragHoldsIt) {
    zOrder.on = true;
    zOrder.refresh();
    EXPECT_EQ(zOrder.published().size(), 3u);
    EXPECT_EQ(zOrder.published()[0].zoom, std::nullopt); // not wanted: nothing read

    const std::uint32_t front = numberOf("Front");
    // While held is set, a whole second passes and the old frame stays published.
    zOrder.held = true;
    world.moveWindow(front, {500, 500, 400, 300});
    loop.advance(1.0);
    EXPECT_EQ(zOrder.published()[0].frame, (Rect{100, 100, 400, 300}));
    zOrder.held = false;
    zOrder.refresh();
    EXPECT_EQ(zOrder.published()[0].frame, (Rect{500, 500, 400, 300}));

    world.moveWindow(front, {10, 30, 400, 300});
    world.moveWindow(front, {20, 30, 400, 300});
    // Running what is ready is not enough, since the refresh waits for the clock. Once 0.05 s
    // pass, the snapshot shows the second move, x = 20, and x = 10 was never published.
    loop.runUntilIdle();
    EXPECT_EQ(zOrder.published()[0].frame, (Rect{500, 500, 400, 300}));
    loop.advance(0.05);
    EXPECT_EQ(zOrder.published()[0].frame, (Rect{20, 30, 400, 300}));
}

} // namespace
