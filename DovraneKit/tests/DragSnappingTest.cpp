/*
 * Walks the window-dragging logic from pure geometry up to the stateful classes. The free
 * functions turn a cursor, a frame and a list of rectangles into a snap zone, a restored frame or
 * the window under the pointer. DragTracker is fed one cursor and frame at a time, reports what to
 * do at that step and keeps the latest zone for the drop. ShakeDetector and GreenButtonGate also
 * carry state between calls, so in their tests the order of the calls is part of what is checked.
 */
#include "DovraneKit/DragSnapping.h"

#include "DovraneKit/GreenButtonGate.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// Uses one rectangle for all three areas, so the work area is the whole display and the expected
// zones follow from the bounds alone.
DisplayArea display(Rect bounds) {
    return {1, bounds, bounds, bounds, 0};
}

} // namespace

TEST(DragZone, EdgesAndCornersOfALoneDisplay) {
    const DisplayArea d = display({0, 0, 1440, 900});
    struct Row {
        Point cursor;
        std::optional<SnapPosition> want;
    };
    // The edge band is 5 points deep, limit included: x 5 and 1435 (1440 - 5) snap, 5.5 and 1434.5
    // do not. In a side band the last 40 points at either end make a corner, so y 40 and 860 (900
    // - 40) are corners while 41 and 859 are halves. The middle of the bottom edge has no zone,
    // nor has a cursor outside the display.
    const Row rows[] = {
        {{0, 500}, SnapPosition::leftHalf},
        {{5, 500}, SnapPosition::leftHalf},
        {{5.5, 500}, std::nullopt},
        {{3, 40}, SnapPosition::topLeft},
        {{3, 41}, SnapPosition::leftHalf},
        {{3, 860}, SnapPosition::bottomLeft},
        {{3, 859}, SnapPosition::leftHalf},
        {{1435, 500}, SnapPosition::rightHalf},
        {{1434.5, 500}, std::nullopt},
        {{1438, 10}, SnapPosition::topRight},
        {{1438, 870}, SnapPosition::bottomRight},
        {{700, 0}, SnapPosition::maximised},
        {{700, 5}, SnapPosition::maximised},
        {{700, 5.5}, std::nullopt},
        {{700, 899}, std::nullopt},
        {{1441, 500}, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(dragZone(row.cursor, d, {}), row.want) << row.cursor.x << "," << row.cursor.y;
}

TEST(DragZone, EdgeContinuedByAnotherDisplayIsNoZone) {
    const DisplayArea d = display({0, 0, 1440, 900});
    const Rect right[] = {{1440, 0, 1920, 1080}};
    EXPECT_EQ(dragZone({1438, 500}, d, right), std::nullopt);
    // Only the right edge is shared, so the corner falls back to the top edge's zone instead of
    // topRight.
    EXPECT_EQ(dragZone({1438, 3}, d, right), SnapPosition::maximised);
    const Rect above[] = {{0, -1080, 1920, 1080}};
    EXPECT_EQ(dragZone({700, 3}, d, above), std::nullopt);
    EXPECT_EQ(dragZone({3, 3}, d, above), SnapPosition::topLeft);
    // This neighbour spans x 0 to 500 only, so at x 700 the top is still an outer edge.
    const Rect narrowAbove[] = {{0, -1080, 500, 1080}};
    EXPECT_EQ(dragZone({700, 3}, d, narrowAbove), SnapPosition::maximised);
}

TEST(DragGeometry, MovesResizesAndUnsnapping) {
    const Rect from{0, 0, 100, 100};
    // A drag needs a move of more than 2 points on an axis while width and height change by at
    // most 1; a larger change of size is a resize.
    EXPECT_FALSE(isWindowDrag(from, {2, 2, 100, 100}));
    EXPECT_TRUE(isWindowDrag(from, {2.5, 0, 100, 100}));
    EXPECT_TRUE(isWindowDrag(from, {0, 2.5, 101, 99}));
    EXPECT_FALSE(isWindowDrag(from, {0, 2.5, 101.5, 100}));

    const Rect half{0, 25, 720, 843};
    // The window keeps its top, and the cursor its relative place across the width: 360 / 720 is
    // half, so x = 360 - 300 = 60. At x 100 the sum is 100 - 83.3 = 16.7, given as 16. In a frame
    // of zero width the cursor counts as halfway, 10 - 50 = -40.
    EXPECT_EQ(unsnapped(half, {600, 400}, {360, 40}), (Rect{60, 25, 600, 400}));
    EXPECT_EQ(unsnapped(half, {600, 400}, {100, 40}), (Rect{16, 25, 600, 400}));
    EXPECT_EQ(unsnapped({10, 0, 0, 50}, {100, 40}, {10, 5}), (Rect{-40, 0, 100, 40}));
}

TEST(DragCandidate, OnlyTheFrontWindowsTitleBand) {
    const ClickTarget targets[] = {{1, {0, 0, 500, 400}, {}}, {2, {0, 0, 900, 900}, {}}};
    // The title band is the top 80 points, limit included.
    EXPECT_EQ(dragCandidate({10, 80}, targets)->id, 1u);
    EXPECT_EQ(dragCandidate({10, 81}, targets), std::nullopt); // window 2 is not tried
    EXPECT_EQ(dragCandidate({600, 50}, targets)->id, 2u);
}

TEST(ShakeDetector, FourQuickReversalsFireOnce) {
    ShakeDetector shake;
    // The turns come at samples 2, 3, 4 and 5, so the fourth one fires at index 5; the turn at
    // index 6 does not fire again.
    const double xs[] = {0, 30, 0, 30, 0, 30, 0};
    std::vector<bool> fired;
    for (int i = 0; i < 7; ++i)
        fired.push_back(shake.add({xs[i], 0}, 0.05 * i));
    EXPECT_EQ(fired, (std::vector<bool>{false, false, false, false, false, true, false}));
}

TEST(ShakeDetector, SlowJitteryOrShortStrokesDoNotCount) {
    ShakeDetector slow; // reversals at 0.1, 0.5, 0.9, 1.3
    const std::pair<double, double> slowSteps[] = {{0, 0},   {30, 0.05}, {0, 0.1}, {30, 0.5},
                                                   {0, 0.9}, {30, 1.3},  {0, 1.31}};
    // The first four turns span 1.2 seconds, and the last four, ending at 1.31, still span 0.81;
    // both are too long for a shake.
    for (auto [x, t] : slowSteps)
        EXPECT_FALSE(slow.add({x, 0}, t)) << t;

    ShakeDetector shortStrokes; // 20-point strokes turn but never count
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(shortStrokes.add({i % 2 ? 20.0 : 0.0, 0}, 0.01 * i));

    // A 4-point move back is jitter: the stroke from 0 goes on to 30 and
    // counts, so the fourth counted turn comes at the eighth point.
    ShakeDetector jitter;
    const double xs[] = {0, 20, 16, 30, 0, 30, 0, 30};
    std::vector<bool> fired;
    for (int i = 0; i < 8; ++i)
        fired.push_back(jitter.add({xs[i], 0}, 0.01 * i));
    EXPECT_EQ(fired, (std::vector<bool>{false, false, false, false, false, false, false, true}));
}

TEST(DragTracker, ReplayOfADragOutOfASnapIntoACorner) {
    const DisplayArea left{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, {0, 25, 1440, 843}, 0};
    const DisplayArea right = display({1440, 0, 1920, 1080});
    const std::vector<DisplayArea> areas{left, right};
    const Rect half{0, 25, 720, 843};
    DragTracker tracker(half, Rect{200, 200, 600, 400});
    EXPECT_EQ(tracker.from(), (Rect{200, 200, 600, 400}));

    using Step = DragTracker::Step;
    struct Row {
        Point cursor;
        Rect frame;
        Step want;
    };
    // On the third row the frame has moved 10 points and the drag begins: the cursor is at (370 -
    // 10) / 720, half the width, which puts the 600-wide frame at x = 370 - 300 = 70. The unsnap
    // is reported on that step alone.
    const Row rows[] = {
        {{360, 40}, half, Step{}},              // not moved yet
        {{362, 41}, {1, 26, 720, 843}, Step{}}, // 1 point: still no drag
        {{370, 45}, {10, 30, 720, 843}, Step{Rect{70, 30, 600, 400}, {}, {}, false}},
        {{700, 300}, {350, 285, 600, 400}, Step{}},
        {{3, 30},
         {-300, 15, 600, 400},
         Step{{}, SnapPosition::topLeft, snapRect(SnapPosition::topLeft, left.work), false}},
        {{1441, 500}, {1100, 485, 600, 400}, Step{}}, // edge shared with the other display
    };
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(tracker.drag(rows[i].cursor, rows[i].frame, 0.1 * i, true, true, areas),
                  rows[i].want)
            << "step " << i;
    // The drop follows the latest step, so the corner of the row before is gone once the cursor is
    // at the shared edge.
    EXPECT_EQ(tracker.drop(), std::nullopt);
    tracker.drag({1600, 2}, {1400, 0, 600, 400}, 1, true, true, areas);
    // Asking for the drop does not use it up: the calls below give the same answer again.
    ASSERT_TRUE(tracker.drop());
    EXPECT_EQ(tracker.drop()->position, SnapPosition::maximised);
    EXPECT_EQ(tracker.drop()->area, right);
}

TEST(DragTracker, ShakeWithoutSnappingAndNoUnsnap) {
    const std::vector<DisplayArea> areas{display({0, 0, 1440, 900})};
    DragTracker tracker({100, 100, 400, 300}, std::nullopt);
    const double xs[] = {100, 130, 100, 130, 100, 130, 100};
    int shakes = 0;
    for (int i = 0; i < 7; ++i) {
        const Point cursor{xs[i] + 200, 110};
        // The 3 added to x puts the frame past the 2-point threshold from the first sample on.
        const auto step =
            tracker.drag(cursor, {xs[i] + 3, 100, 400, 300}, 0.05 * i, false, true, areas);
        EXPECT_EQ(step.unsnap, std::nullopt);
        EXPECT_EQ(step.zone, std::nullopt);
        shakes += step.shake;
    }
    EXPECT_EQ(shakes, 1);
}

TEST(Stepped, MoveAndSizeByArrow) {
    // A step is 10 points, or 1 when the flag is true. In size mode the origin stays where it is:
    // right widens the frame and up shortens it.
    const Rect f{100, 200, 300, 150};
    EXPECT_EQ(stepped(f, Arrow::left, false, MoveSizeMode::move), (Rect{90, 200, 300, 150}));
    EXPECT_EQ(stepped(f, Arrow::up, true, MoveSizeMode::move), (Rect{100, 199, 300, 150}));
    EXPECT_EQ(stepped(f, Arrow::right, false, MoveSizeMode::size), (Rect{100, 200, 310, 150}));
    EXPECT_EQ(stepped(f, Arrow::up, false, MoveSizeMode::size), (Rect{100, 200, 300, 140}));
    // Sizes stop at 100 by 60: 105 - 10 would be 95 and becomes 100. The 50 by 30 frame below is
    // raised on both axes, although its arrow only concerns the height.
    EXPECT_EQ(stepped({100, 200, 105, 65}, Arrow::left, false, MoveSizeMode::size),
              (Rect{100, 200, 100, 65}));
    EXPECT_EQ(stepped({100, 200, 50, 30}, Arrow::down, true, MoveSizeMode::size),
              (Rect{100, 200, 100, 60}));
}

TEST(GreenButtonGate, HitTestAndButtonRectangle) {
    const ClickTarget a{1, {0, 0, 500, 400}, {}}, b{2, {100, 100, 500, 400}, {}};
    const ClickTarget list[] = {a, b};
    // The first target in the list that holds the point wins, so the list has to run from front to
    // back. Right edges are exclusive: x 500 is no longer in a, which starts at 0 and is 500 wide.
    EXPECT_EQ(target({150, 150}, list), a);
    EXPECT_EQ(target({550, 450}, list), b);
    EXPECT_EQ(target({500, 50}, list), std::nullopt);

    const std::vector<DisplayArea> displays{display({0, 0, 1440, 900})};
    // The button is given relative to the window's corner, hence 300 + 47 and 200 + 5. A window
    // that fills the display gives no rectangle.
    EXPECT_EQ(zoomRect(Rect{47, 5, 14, 14}, {300, 200, 800, 600}, displays),
              (Rect{347, 205, 14, 14}));
    EXPECT_EQ(zoomRect(Rect{47, 5, 14, 14}, {0, 0, 1440, 900}, displays), std::nullopt);
    EXPECT_EQ(zoomRect(std::nullopt, {300, 200, 800, 600}, displays), std::nullopt);
}

TEST(GreenButtonGate, PressAndReleaseAreTakenTogether) {
    using Release = GreenButtonGate::Release;
    const ClickTarget w{7, {300, 200, 800, 600}, Rect{347, 205, 14, 14}};
    const ClickTarget noButton{8, {0, 0, 200, 200}, {}};
    const ClickTarget list[] = {noButton, w};
    const Point button{350, 210};
    GreenButtonGate gate;

    EXPECT_FALSE(gate.down({10, 10}, true, list, std::nullopt));
    EXPECT_FALSE(gate.down(button, false, list, std::nullopt));
    EXPECT_FALSE(gate.down(button, true, list, 99u)); // the event names another window
    EXPECT_EQ(gate.up(button), Release{});

    ASSERT_TRUE(gate.down(button, true, list, 7u));
    // A release spends the pending press, so the second one reports nothing.
    EXPECT_EQ(gate.up(button), (Release{true, 7u}));
    EXPECT_EQ(gate.up(button), Release{});

    ASSERT_TRUE(gate.down(button, true, list, std::nullopt));
    // Once the press is taken its release is taken too, even away from the button, but then it
    // names no window to act on.
    EXPECT_EQ(gate.up({500, 500}), (Release{true, std::nullopt}));

    ASSERT_TRUE(gate.down(button, true, list, std::nullopt));
    EXPECT_FALSE(gate.down({10, 10}, true, list, std::nullopt)); // clears the pending press
    EXPECT_EQ(gate.up(button), Release{});
}
