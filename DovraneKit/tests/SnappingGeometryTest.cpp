/*
 * Checks the arithmetic of window placement: cutting an area into snap zones, taking the bar out
 * of a display's visible frame, placing a window that keeps its size, carrying it to another
 * display and pushing it off the bar. The tests share no state; they feed literal rectangles to
 * free functions and compare the results with values worked out by hand. y grows downwards. Many
 * sizes are odd, so a change in rounding, or in which part takes the spare point, shows up as a
 * failure.
 */
#include "DovraneKit/SnappingGeometry.h"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>

using namespace dovrane;

namespace dovrane {
// Failure messages show the rectangle, not its bytes.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height
        << ")";
}
} // namespace dovrane

TEST(SnappingGeometry, SnapRectMatchesTheExampleTable) {
    struct Row {
        SnapPosition position;
        Rect area;
        Rect want;
    };
    const Rect landscape{10, 20, 1001, 701};
    // Taller than wide, so thirds are cut from the height: 1001 gives 333, 335 and 333, starting
    // at y 7, 340 and 675.
    const Rect portrait{5, 7, 601, 1001};
    // With equal sides the thirds are cut from the width.
    const Rect square{0, 0, 900, 900};
    // The cut is a whole number but the origin keeps its fraction: half of 100.7 becomes 50, and
    // the right half starts at 53.5 with the remaining 50.7.
    const Rect fractional{3.5, 2.25, 100.7, 50.3};
    // The first half is rounded down and the second takes the rest: 1001 gives 500 and 501. The
    // outer thirds are both 333 and the centre takes 335, so the three still add up to 1001. Two
    // thirds is the area less one third, 668, and centred it starts at 10 + 166 = 176, the 166.5
    // being rounded down.
    const Row rows[] = {
        {SnapPosition::leftHalf, landscape, {10, 20, 500, 701}},
        {SnapPosition::rightHalf, landscape, {510, 20, 501, 701}},
        {SnapPosition::topHalf, landscape, {10, 20, 1001, 350}},
        {SnapPosition::bottomHalf, landscape, {10, 370, 1001, 351}},
        {SnapPosition::topLeft, landscape, {10, 20, 500, 350}},
        {SnapPosition::topRight, landscape, {510, 20, 501, 350}},
        {SnapPosition::bottomLeft, landscape, {10, 370, 500, 351}},
        {SnapPosition::bottomRight, landscape, {510, 370, 501, 351}},
        {SnapPosition::firstThird, landscape, {10, 20, 333, 701}},
        {SnapPosition::centreThird, landscape, {343, 20, 335, 701}},
        {SnapPosition::lastThird, landscape, {678, 20, 333, 701}},
        {SnapPosition::firstTwoThirds, landscape, {10, 20, 668, 701}},
        {SnapPosition::centreTwoThirds, landscape, {176, 20, 668, 701}},
        {SnapPosition::lastTwoThirds, landscape, {343, 20, 668, 701}},
        {SnapPosition::maximised, landscape, landscape},
        {SnapPosition::firstThird, portrait, {5, 7, 601, 333}},
        {SnapPosition::centreThird, portrait, {5, 340, 601, 335}},
        {SnapPosition::lastThird, portrait, {5, 675, 601, 333}},
        {SnapPosition::centreTwoThirds, portrait, {5, 173, 601, 668}},
        {SnapPosition::firstThird, square, {0, 0, 300, 900}},
        {SnapPosition::centreThird, square, {300, 0, 300, 900}},
        {SnapPosition::lastThird, square, {600, 0, 300, 900}},
        {SnapPosition::leftHalf, fractional, {3.5, 2.25, 50, 50.3}},
        {SnapPosition::rightHalf, fractional, {53.5, 2.25, 50.7, 50.3}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(snapRect(row.position, row.area), row.want) << rawValue(row.position);
}

TEST(SnappingGeometry, SnapRectNormalisesAllButTheMaximisedArea) {
    // Covers x from 10 to 1011, so its left half is the one `landscape` has in the table above.
    const Rect flipped{1011, 20, -1001, 701};
    EXPECT_EQ(snapRect(SnapPosition::leftHalf, flipped), Rect(10, 20, 500, 701));
    EXPECT_EQ(snapRect(SnapPosition::maximised, flipped), flipped);
}

TEST(SnappingGeometry, WorkAreaLeavesOutTheBar) {
    const Rect visible{0, 25, 1440, 875};
    EXPECT_EQ(workArea(visible, std::nullopt, BarPosition::bottom), visible);
    // The visible frame ends at 900 and the bar starts at 868, which leaves 868 - 25 = 843.
    EXPECT_EQ(workArea(visible, Rect(0, 868, 1440, 32), BarPosition::bottom),
              Rect(0, 25, 1440, 843));
    EXPECT_EQ(workArea(visible, Rect(0, 25, 1440, 32), BarPosition::top), Rect(0, 57, 1440, 843));
    // This bar starts below the frame's end at 900, so it takes nothing away.
    EXPECT_EQ(workArea(visible, Rect(0, 950, 1440, 32), BarPosition::bottom), visible);
    // Not clamped: a bar over the whole frame leaves no height.
    EXPECT_LE(workArea(visible, Rect(0, 0, 1440, 1000), BarPosition::top).size.height, 0);
}

TEST(SnappingGeometry, AnchoredKeepsTheSizeAndFollowsTheZoneEdges) {
    const Rect area{0, 25, 1440, 843};
    const Size window{500, 400};
    // A left zone fixes the window's left edge, a right zone its right edge (720 + 720 - 500 =
    // 940) and a bottom zone its lower edge (446 + 422 - 400 = 468). A direction in which the zone
    // spans the area is centred for the bottom half, yet a left or right half holds the window at
    // the top.
    EXPECT_EQ(anchored(window, {0, 25, 720, 843}, SnapPosition::leftHalf, area),
              Rect(0, 25, 500, 400));
    EXPECT_EQ(anchored(window, {720, 25, 720, 843}, SnapPosition::rightHalf, area),
              Rect(940, 25, 500, 400));
    EXPECT_EQ(anchored(window, {0, 446, 1440, 422}, SnapPosition::bottomHalf, area),
              Rect(470, 468, 500, 400));
    // Centred both ways, rounding down: 25 + (843 - 400) / 2 is 246.5 and becomes 246.
    EXPECT_EQ(anchored(window, area, SnapPosition::maximised, area), Rect(470, 246, 500, 400));
    EXPECT_EQ(anchored({501, 401}, area, SnapPosition::maximised, area), Rect(469, 246, 501, 401));
    // Wider than its zone, the window keeps its left edge there and runs over on the right.
    EXPECT_EQ(anchored({2000, 400}, {0, 25, 720, 843}, SnapPosition::leftHalf, area),
              Rect(0, 25, 2000, 400));
}

TEST(SnappingGeometry, CentredFullHeightAndDefaultRestore) {
    const Rect area{0, 25, 1440, 843};
    EXPECT_EQ(centred({7, 9, 500, 400}, area), Rect(470, 246, 500, 400));
    EXPECT_EQ(fullHeight({100, 300, 500, 200}, area), Rect(100, 25, 500, 843));
    // Two thirds of each side, centred, everything rounded down: 960 by 562, with y at 25 + 140.5,
    // so 165.
    EXPECT_EQ(defaultRestore(area), Rect(240, 165, 960, 562));
    EXPECT_EQ(defaultRestore({0, 25, 1001, 701}), Rect(167, 142, 667, 467));
}

TEST(SnappingGeometry, MovedKeepsTheOffsetWithinTheTargetWorkArea) {
    const DisplayArea main{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, {0, 25, 1440, 843}, 0};
    const DisplayArea right{
        2, {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, {1440, 0, 1920, 1048}, 0};
    const DisplayArea left{3, {-800, 0, 800, 600}, {-800, 0, 800, 600}, {-800, 0, 800, 568}, 0};
    const Rect frame{100, 100, 600, 400};
    // The offset is measured between work areas, not bounds: y 100 lies 75 below the main work
    // area's top at 25, so it lands at 0 + 75.
    EXPECT_EQ(moved(frame, main, right), Rect(1540, 75, 600, 400));
    EXPECT_EQ(moved(frame, main, left), Rect(-700, 75, 600, 400));
    // Larger than the target both ways, so it shrinks to fill the work area exactly.
    EXPECT_EQ(moved({50, 40, 3000, 2000}, main, left), left.work);
}

TEST(SnappingGeometry, IsNearCountsTheToleranceAsNear) {
    const Rect r{0, 0, 100, 50};
    // All four values differ by exactly 2, the limit itself.
    EXPECT_TRUE(r.isNear({2, -2, 102, 48}, 2));
    EXPECT_FALSE(r.isNear({2.5, 0, 100, 50}, 2));
    EXPECT_TRUE(r.isNear({100, 0, -100, 50}, 0)); // compared normalised
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A comparison with NaN is false, so a NaN on either side or as the tolerance must come out as
    // not near, even with a huge tolerance.
    EXPECT_FALSE(r.isNear({0, 0, nan, 50}, 2));
    EXPECT_FALSE(Rect(nan, 0, 100, 50).isNear(r, 1e9));
    EXPECT_FALSE(r.isNear(r, nan));
}

TEST(SnappingGeometry, FullScreenStopsBelowACameraHousing) {
    // 38 + 944 = 982: a window that starts under the housing still reaches the bottom of the
    // display.
    const DisplayArea builtIn{1, {0, 0, 1512, 982}, {0, 38, 1512, 944}, {0, 38, 1512, 912}, 38};
    EXPECT_TRUE(isFullScreen({0, 0, 1512, 982}, builtIn));
    EXPECT_TRUE(isFullScreen({0, 38, 1512, 944}, builtIn));
    EXPECT_TRUE(isFullScreen({2, 2, 1510, 980}, builtIn));
    // Its top is 2.5 from the safe edge, just past the slack of 2 that the line above relies on.
    EXPECT_FALSE(isFullScreen({0, 35.5, 1512, 946.5}, builtIn));
    DisplayArea plain = builtIn;
    plain.safeTop = 0;
    // Without a safe top the same frame is merely a window 38 short of the display.
    EXPECT_FALSE(isFullScreen({0, 38, 1512, 944}, plain));
}

TEST(SnappingGeometry, AvoidBarShortensOrMovesTheWindow) {
    const Rect bottomBar{0, 868, 1440, 32};
    // Ends at 1000, over the bar. Cutting it at 868 leaves 268, so the top stays and the height
    // gives way.
    EXPECT_EQ(avoidBar({100, 600, 600, 400}, bottomBar, 25, BarPosition::bottom),
              Rect(100, 600, 600, 268));
    // Cutting would leave only 168, so the window moves up and keeps its 200. The next case leaves
    // exactly 200 and is cut, which puts the smallest accepted remainder above 168 and no higher
    // than 200.
    EXPECT_EQ(avoidBar({100, 700, 600, 200}, bottomBar, 25, BarPosition::bottom),
              Rect(100, 668, 600, 200));
    EXPECT_EQ(avoidBar({100, 668, 600, 300}, bottomBar, 25, BarPosition::bottom),
              Rect(100, 668, 600, 200));
    // Ends at 860, clear of the bar: nullopt means there is nothing to change.
    EXPECT_EQ(avoidBar({100, 850, 600, 10}, bottomBar, 25, BarPosition::bottom), std::nullopt);
    // Too tall to sit on the bar: it stops at the top limit.
    EXPECT_EQ(avoidBar({100, 800, 600, 900}, bottomBar, 25, BarPosition::bottom),
              Rect(100, 25, 600, 843));

    const Rect topBar{0, 25, 1440, 32};
    // The bar ends at 57. The first window keeps its lower edge at 430 and shrinks to 373; the
    // second would be left with 133, so it moves down whole.
    EXPECT_EQ(avoidBar({100, 30, 600, 400}, topBar, 25, BarPosition::top), Rect(100, 57, 600, 373));
    EXPECT_EQ(avoidBar({100, 40, 600, 150}, topBar, 25, BarPosition::top), Rect(100, 57, 600, 150));
}

TEST(SnappingGeometry, AxRectFlipsBetweenTheTwoSpaces) {
    // The new y is the given height less y less the rectangle's height, 900 - 0 - 50. Applying
    // that twice gives back the start, so one function serves both directions.
    EXPECT_EQ(axRect({0, 0, 100, 50}, 900), Rect(0, 850, 100, 50));
    const Rect r{-30, 120.5, 640, 480};
    EXPECT_EQ(axRect(axRect(r, 1117), 1117), r);
}

TEST(SnappingGeometry, DisplayAreasCompareNormalised) {
    const DisplayArea a{7, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}, 0};
    DisplayArea b = a;
    // The same square described from its opposite corner.
    b.bounds = {10, 10, -10, -10};
    EXPECT_EQ(a, b);
    b.safeTop = 1;
    EXPECT_NE(a, b);
}
