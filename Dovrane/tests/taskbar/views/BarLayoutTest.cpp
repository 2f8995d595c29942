// Where things go on a bar, as numbers: the left part, the button widths,
// shrinking before overflowing, and what the overflow button counts.

#include "taskbar/views/BarLayout.h"

#include <gtest/gtest.h>

namespace dovrane::taskbar {
namespace {

// Builds inputs for `layoutBar` and compares the frames and counts it returns with numbers worked
// out by hand. `bar` supplies an empty tray and leaves the left part at its defaults, which take 4
// + 36 + 32 + 4 = 76 before the first task button. Most cases therefore start from a room of the
// width less 76, less 4 at the right edge and less the 8 kept before the tray. No widgets are
// involved, so the calls are independent of one another and need no order.
BarLayoutInput bar(double width, std::vector<BarSlot> row) {
    BarLayoutInput in;
    // Frames come out 39 high in a bar of 40.
    in.bounds = {width, 40};
    in.row = std::move(row);
    // "+N" and a chevron: 30 for one digit, 37 for two.
    in.overflowWidth = [](std::size_t n) { return n < 10 ? 30.0 : 37.0; };
    return in;
}

std::vector<BarSlot> windows(std::size_t n) {
    return std::vector<BarSlot>(n, BarSlot{SlotKind::window, 1, false});
}

TEST(BarLayout, TheLeftPartPlacesTheFirstTaskButton) {
    struct Case {
        double start;
        bool desktop;
        std::size_t quickLaunch;
        Rect startFrame, desktopFrame, strip;
        double x0;
    };
    // An empty Quick Launch strip adds no gap of its own: 4 + 36 + 32 = 72, and 4 more gives 76.
    // With three entries the strip starts at 76, ends at 149 and puts the first button at 153.
    // With nothing at all on the left, the row starts at the margin of 4.
    const Case cases[] = {
        {36, true, 0, {4, 0, 36, 39}, {40, 0, 32, 39}, {72, 0, 0, 39}, 76},
        {0, false, 0, {4, 0, 0, 39}, {4, 0, 0, 39}, {4, 0, 0, 39}, 4},
        {36, true, 3, {4, 0, 36, 39}, {40, 0, 32, 39}, {76, 0, 73, 39}, 153},
        {96, false, 0, {4, 0, 96, 39}, {100, 0, 0, 39}, {100, 0, 0, 39}, 104},
    };
    for (const Case& c : cases) {
        BarLayoutInput in = bar(1440, windows(1));
        in.startWidth = c.start;
        in.showDesktop = c.desktop;
        in.quickLaunch = c.quickLaunch;
        const BarLayout out = layoutBar(in);
        EXPECT_EQ(out.start, c.startFrame);
        EXPECT_EQ(out.desktop, c.desktopFrame);
        EXPECT_EQ(out.quickLaunch, c.strip);
        EXPECT_EQ(out.x0, c.x0);
        ASSERT_TRUE(out.buttons.at(0));
        EXPECT_EQ(out.buttons[0]->minX(), c.x0);
    }
}

TEST(BarLayout, TheTrayAbutsFromTheRightAndTheRowStopsEightBeforeIt) {
    BarLayoutInput in = bar(1000, windows(0));
    in.tray = {30, 40, 70};
    const BarLayout out = layoutBar(in);
    // Placed from the right edge inwards: 1000 − 4 − 140 = 856 for the first item, and each next
    // one starts where the last ends.
    EXPECT_EQ(out.tray, (std::vector<Rect>{{856, 0, 30, 39}, {886, 0, 40, 39}, {926, 0, 70, 39}}));
    EXPECT_EQ(out.room, 1000 - 4 - 140 - 8 - 76);
}

TEST(BarLayout, ButtonsShrinkTowardsTheMinimumBeforeAnyOverflows) {
    // Room 1000 − 4 − 8 − 76 = 912.
    struct Case {
        std::size_t count;
        double width;
        std::size_t shown;
        std::size_t hidden;
    };
    // With an overflow, its width and a gap of 4 leave the room first. For 10 windows that is 912
    // − 34 = 878: nine at 96 need 896, so eight stay, at floor((878 − 28) / 8) = 106. For 30
    // windows it is 912 − 41 = 871, and floor(843 / 8) = 105. The survivors may thus be wider than
    // the 97 of nine buttons without overflow.
    const Case cases[] = {
        {3, 180, 3, 0},   // plenty of room: the maximum
        {6, 148, 6, 0},   // floor((912 − (6·4 − 4)) / 6) = 148
        {9, 97, 9, 0},    // floor((912 − 32) / 9) = 97
        {10, 106, 8, 2},  // 10 at 96 need 996: two go behind a 30-wide overflow
        {30, 105, 8, 22}, // a two-digit overflow is wider
    };
    for (const Case& c : cases) {
        const BarLayout out = layoutBar(bar(1000, windows(c.count)));
        EXPECT_EQ(out.buttonWidth, c.width) << c.count;
        EXPECT_EQ(out.shown, c.shown) << c.count;
        EXPECT_EQ(out.hiddenButtons, c.hidden) << c.count;
        EXPECT_EQ(out.overflow.has_value(), c.hidden > 0) << c.count;
        if (out.overflow && out.shown > 0) {
            EXPECT_EQ(out.overflow->minX(), out.buttons[out.shown - 1]->maxX() + 4);
            // The right end of the row, 988. With 10 windows the overflow starts at 956 and ends
            // at 986.
            EXPECT_LE(out.overflow->maxX(), 1000 - 4 - 8);
        }
    }
}

TEST(BarLayout, AHiddenGroupCountsEveryWindowBehindTheOverflow) {
    std::vector<BarSlot> row = windows(8);
    row.push_back({SlotKind::group, 3, false});
    // The room is 950 − 88 = 862, too little for nine at the minimum. Behind an overflow 828
    // remain and eight need 796, so just the group is hidden, yet it counts as its 3 windows.
    const BarLayout out = layoutBar(bar(950, row));
    EXPECT_EQ(out.shown, 8u);
    EXPECT_EQ(out.hiddenButtons, 3u);
}

TEST(BarLayout, WidthsOfLaunchersGroupsAndLabelsOff) {
    std::vector<BarSlot> row{
        {SlotKind::launcher, 1, false}, {SlotKind::window, 1, false}, {SlotKind::group, 2, false}};
    BarLayoutInput in = bar(1440, row);
    in.showLabels = false;
    BarLayout out = layoutBar(in);
    EXPECT_EQ(out.buttons[0], (Rect{76, 0, 32, 39}));
    EXPECT_EQ(out.buttons[1], (Rect{112, 0, 32, 39}));
    // A group is 6 wider than a window, for its 38 here and for its 186 with labels below.
    EXPECT_EQ(out.buttons[2], (Rect{148, 0, 38, 39}));

    in.showLabels = true;
    out = layoutBar(in);
    // Still at 112, because a launcher stays 32 wide with labels on.
    EXPECT_EQ(out.buttons[1], (Rect{112, 0, 180, 39}));
    EXPECT_EQ(out.buttons[2], (Rect{296, 0, 186, 39}));
}

TEST(BarLayout, AMaximumBelowTheMinimumGivesTheMinimum) {
    BarLayoutInput in = bar(1440, windows(2));
    in.minButtonWidth = 120;
    in.maxButtonWidth = 60;
    // Two buttons have ample room in 1440, so the 120 comes from the minimum winning over the
    // maximum and not from shrinking.
    EXPECT_EQ(layoutBar(in).buttonWidth, 120);
}

TEST(BarLayout, ABarTooNarrowForOneButtonHidesThemAll) {
    std::vector<BarSlot> row = windows(2);
    row.push_back({SlotKind::launcher, 1, false});
    // The room is 150 − 88 = 62, and 28 once the overflow and its gap are taken off: less than a
    // window's 96 or a launcher's 32.
    const BarLayout out = layoutBar(bar(150, row));
    EXPECT_EQ(out.shown, 0u);
    EXPECT_EQ(out.hiddenButtons, 3u);
    ASSERT_TRUE(out.overflow);
    // With no button before it, the overflow takes the first button's place, without a gap.
    EXPECT_EQ(out.overflow->minX(), 76);
}

TEST(BarLayout, ADraggedButtonKeepsItsFrameButTakesItsSlot) {
    std::vector<BarSlot> row = windows(3);
    row[1].dragging = true;
    const BarLayout out = layoutBar(bar(1440, row));
    // The layout returns no frame for the dragged button, so it cannot pull the button away from
    // the pointer. The third button still starts at 76 + 2 · 184 = 444, which leaves the hole
    // open.
    EXPECT_FALSE(out.buttons[1]);
    EXPECT_EQ(out.buttons[2]->minX(), 76 + 2 * 184);
}

} // namespace
} // namespace dovrane::taskbar
