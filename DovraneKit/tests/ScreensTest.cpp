/*
 * Checks the geometry of a set of displays held in two coordinate spaces: the window server's,
 * with y growing downwards, and the screen space, with y growing upwards. Display facts and bars
 * go in, and each display comes out with its frames, its visible rectangles and the work area left
 * beside a bar. The space conversions flip y about the primary display's height. The fixture puts
 * the main display second, so results that depend on listing order, main display or left edge can
 * be told apart.
 */
#include "DovraneKit/Screens.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace dovrane;

namespace dovrane {
// Defined with the geometry tests: failure messages show the rectangle.
void PrintTo(const Rect& r, std::ostream* os);
} // namespace dovrane

namespace {

// The main display, a taller one to its left whose top sits higher, and one
// to its right with a camera housing; listed with the left one first, so
// that the window server's order, `NSScreen.screens`' order and the order by
// left edge all differ.
const DisplayFacts mainDisplay{1, {0, 0, 1440, 900}, true, 24, 60, 0};
// Bounds are in window-server space. This display runs from -180 to 900, so its bottom is level
// with the main display's and its screen-space y is 0.
const DisplayFacts leftDisplay{2, {-1920, -180, 1920, 1080}, false, 24, 0, 0};
const DisplayFacts rightDisplay{3, {1440, 100, 1280, 800}, false, 24, 0, 32};

// Without bars, each work area equals the visible rectangle.
Screens threeDisplays(ScreenBars bars = {}) {
    return Screens({leftDisplay, mainDisplay, rightDisplay}, std::move(bars));
}

// A null pointer becomes a word, so a lookup that finds nothing compares and prints like the
// others.
std::string idOf(const Screen* s) {
    return s ? std::to_string(s->id) : "none";
}

} // namespace

TEST(Screens, ConvertsBetweenTheSpacesAboutTheMainDisplaysHeight) {
    const Screens screens = threeDisplays();
    ASSERT_EQ(screens.primaryHeight(), 900);
    struct Row {
        const char* name;
        Rect screen;
        Rect windowServer;
    };
    // A rectangle flips to y = 900 - y - height: the fractional row gives 900 - 10.25 - 4 =
    // 885.75. These fractions are exact in binary, so plain equality works.
    const Row rows[] = {
        {"bottom left corner of the main display", {0, 0, 100, 50}, {0, 850, 100, 50}},
        {"top of the main display", {10, 880, 100, 20}, {10, 0, 100, 20}},
        {"above the main display", {-1920, 900, 300, 100}, {-1920, -100, 300, 100}},
        {"fractions", {0.5, 10.25, 3, 4}, {0.5, 885.75, 3, 4}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(screens.toWindowServer(row.screen), row.windowServer) << row.name;
        EXPECT_EQ(screens.toScreen(row.windowServer), row.screen) << row.name;
        // A point has no height to subtract, so a rectangle's origin does not map to the flipped
        // rectangle's origin. In the first row the point lands at 900 while the rectangle starts
        // at 850.
        EXPECT_EQ(screens.toWindowServer(row.screen.origin),
                  (Point{row.screen.minX(), 900 - row.screen.minY()}))
            << row.name;
        EXPECT_EQ(screens.toScreen(screens.toWindowServer(row.screen.origin)), row.screen.origin)
            << row.name;
    }
    // With no displays the height is 0, so the flip only negates y.
    EXPECT_EQ(Screens().primaryHeight(), 0);
    EXPECT_EQ(Screens().toScreen(Point{3, 4}), (Point{3, -4}));
}

TEST(Screens, GivesEachDisplayInBothSpaces) {
    // Bars are given in screen space. This one sits on the 60 points reserved at the bottom of the
    // main display.
    const Screens screens = threeDisplays({{{0, 60, 1440, 48}}, BarPosition::bottom});
    ASSERT_EQ(screens.all().size(), 3u);
    const Screen& main = screens.all()[1];
    EXPECT_TRUE(main.main);
    EXPECT_EQ(main.frame, (Rect{0, 0, 1440, 900}));
    // The height is 900 less 24 at the top and 60 at the bottom. The screen-space y starts from
    // the bottom inset, the window-server y from the top one.
    EXPECT_EQ(main.visibleFrame, (Rect{0, 60, 1440, 816}));
    EXPECT_EQ(main.visible, (Rect{0, 24, 1440, 816}));
    // The bar's 48 points come off the height alone, 816 - 48 = 768; y stays at 24 because the bar
    // is at the bottom.
    EXPECT_EQ(main.work, (Rect{0, 24, 1440, 768})) << "less the bar at the bottom";
    const Screen& left = screens.all()[0];
    EXPECT_EQ(left.frame, (Rect{-1920, 0, 1920, 1080}));
    EXPECT_EQ(left.visibleFrame, (Rect{-1920, 0, 1920, 1056}));
    // The top inset moves y down from -180 to -156.
    EXPECT_EQ(left.visible, (Rect{-1920, -156, 1920, 1056}));
    EXPECT_EQ(left.work, left.visible) << "no bar there";
    EXPECT_EQ(screens.all()[2].safeTop, 32);
    // The visible frames flip into the visible rectangles.
    for (const Screen& s : screens.all())
        EXPECT_EQ(screens.toWindowServer(s.visibleFrame), s.visible) << s.id;

    // `NSScreen.screens`' order: main first.
    EXPECT_EQ(screens.frames(),
              (std::vector<Rect>{main.frame, left.frame, screens.all()[2].frame}));
    EXPECT_EQ(screens.visibleFrames().front(), main.visibleFrame);
    // The window code's areas, by left edge.
    const std::vector<DisplayArea> areas = screens.areas();
    ASSERT_EQ(areas.size(), 3u);
    // Left edges run -1920, 0, 1440, so the left display leads here although the main one leads in
    // frames().
    EXPECT_EQ(areas[0], (DisplayArea{2, left.bounds, left.visible, left.work, 0}));
    EXPECT_EQ(areas[1], (DisplayArea{1, main.bounds, main.visible, main.work, 0}));
    EXPECT_EQ(areas[2].id, 3u);
    EXPECT_EQ(areas[2].safeTop, 32);
}

TEST(Screens, TheBarsChangeOnlyTheWorkAreas) {
    const Screens plain = threeDisplays();
    // The bar's upper edge, 1016 + 40 = 1056, meets the top of the left display's visible frame. A
    // top bar moves the work area's y from -156 to -116 as well as shortening it.
    const Screens top = plain.withBars({{{-1920, 1016, 1920, 40}}, BarPosition::top});
    EXPECT_EQ(top.all()[0].work, (Rect{-1920, -116, 1920, 1016}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(top.all()[i].visible, plain.all()[i].visible);
        EXPECT_EQ(top.all()[i].frame, plain.all()[i].frame);
    }
    EXPECT_EQ(top.all()[1].work, plain.all()[1].work);
    // Work areas are derived again from the visible rectangles, so removing the bars restores them
    // in full instead of narrowing them further.
    EXPECT_EQ(top.withBars({}), plain);
}

TEST(Screens, FindsTheDisplayOfAPointOrRect) {
    const Screens screens = threeDisplays();
    struct Row {
        const char* name;
        std::string want;
        const Screen* got;
    };
    // A display owns its left edge but not its right one, so x = 1440 belongs to the right
    // display. Screen points are flipped first: y = 950 becomes -50, above the main display. The
    // rectangle from 1400 to 1500 has 40 points on the main display and 60 on the right one; from
    // 1420 to 1460 it is 20 each, and the main display is listed earlier. Touching at x = -1920
    // shares no area.
    const Row rows[] = {
        {"window-server point on the left display", "2", screens.at({-1, 0})},
        {"left edge belongs to the display right of it", "3", screens.at({1440, 100})},
        {"last point of the main display", "1", screens.at({1439, 899})},
        {"point off every display", "none", screens.at({5000, 0})},
        {"screen point on the main display", "1", screens.atScreenPoint({10, 10})},
        {"screen point on the left display", "2", screens.atScreenPoint({-10, 1000})},
        {"screen point above the main display", "none", screens.atScreenPoint({10, 950})},
        {"rect mostly on the right display", "3", screens.holdingMost({1400, 100, 100, 100})},
        {"rect split evenly: the first listed", "1", screens.holdingMost({1420, 100, 40, 100})},
        {"rect touching only an edge", "none", screens.holdingMost({-1930, 0, 10, 10})},
        {"by id", "2", screens.byId(2)},
        {"unknown id", "none", screens.byId(9)},
        {"main, listed second", "1", screens.main()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(idOf(row.got), row.want) << row.name;

    EXPECT_EQ(idOf(Screens().main()), "none");
    // The temporary lives until the end of the full expression, and idOf copies the id into a
    // string before then. The first listed display stands in as main.
    EXPECT_EQ(idOf(Screens({leftDisplay, rightDisplay}).main()), "2") << "none marked main";
    EXPECT_EQ(Screens({leftDisplay, rightDisplay}).primaryHeight(), 1080);
}
