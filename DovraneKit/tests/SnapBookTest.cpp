/*
 * Checks the books that remember window state: snapped positions with the frame to return to,
 * windows minimised by the app, and recent frame changes. Window lists and frames are passed in by
 * hand, and each book answers from those and from what earlier calls left in it, so the order of
 * calls within a test matters. The last test joins the parts: moves in the form FrameHistory
 * reports are matched against display areas and a SnapBook to choose which windows to adopt.
 */
#include "DovraneKit/SnapBook.h"

#include "DovraneKit/FrameHistory.h"
#include "DovraneKit/MinimiseBook.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// Ends at y = 868 while the visible area ends at 900, leaving 32 points for a taskbar. The second
// display has equal visible and work areas.
const Rect work{0, 25, 1440, 843};
const DisplayArea laptop{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, work, 0};
const DisplayArea bare{2, {1440, 0, 1920, 1080}, {1440, 0, 1920, 1048}, {1440, 0, 1920, 1048}, 0};
const std::vector<DisplayArea> areas{laptop, bare};

// By default the window is open and on display 1, the laptop.
WindowInfo window(std::uint32_t id, Rect frame, bool minimised = false, std::uint32_t display = 1) {
    return WindowInfo{id, 100, "com.example.app", "Doc", frame, minimised, false, display};
}

} // namespace

TEST(SnapBook, SeriesOfSnapsKeepsTheFrameFromBeforeTheFirst) {
    SnapBook book;
    book.snapped(7, SnapPosition::leftHalf, snapRect(SnapPosition::leftHalf, work),
                 Rect{100, 100, 800, 500}, work);
    // The frame before this snap is the left half set by the first one. The book recognises its
    // own result and keeps 100, 100, 800, 500 as the frame to restore.
    book.snapped(7, SnapPosition::topLeft, snapRect(SnapPosition::topLeft, work),
                 snapRect(SnapPosition::leftHalf, work), work);
    EXPECT_EQ(*book.record(7),
              (SnapRecord{SnapPosition::topLeft, snapRect(SnapPosition::topLeft, work),
                          Rect{100, 100, 800, 500}, work}));
    EXPECT_EQ(book.restoreFrame(7, work), (Rect{100, 100, 800, 500}));
}

TEST(SnapBook, StaleRecordIsDroppedByPositionButNotByPeek) {
    const Rect landed = snapRect(SnapPosition::leftHalf, work);
    struct Row {
        const char* name;
        Rect frame;
        std::optional<SnapPosition> want;
        bool kept;
    };
    // The left half lands at 0, 25, 720, 843, and 4 points is the largest difference still
    // accepted. In the last row the record no longer fits, but the frame itself fills the work
    // area, so a position is still reported.
    const Row rows[] = {
        {"exactly 4 points off still matches", {4, 25, 720, 843}, SnapPosition::leftHalf, true},
        {"5 points off is stale", {5, 25, 720, 843}, std::nullopt, false},
        {"stale but filling the work area", work, SnapPosition::maximised, false},
    };
    for (const auto& row : rows) {
        SnapBook book;
        book.snapped(7, SnapPosition::leftHalf, landed, Rect{100, 100, 800, 500}, work);
        // Peek has to come first: position removes a stale record, and the check between them
        // shows that peek left it in place.
        EXPECT_EQ(book.peek(7, row.frame, areas), row.want) << row.name;
        EXPECT_NE(book.record(7), nullptr) << row.name;
        EXPECT_EQ(book.position(7, row.frame, areas), row.want) << row.name;
        EXPECT_EQ(book.record(7) != nullptr, row.kept) << row.name;
    }
}

TEST(SnapBook, RestoreFrameFollowsTheWorkArea) {
    SnapBook book;
    book.snapped(1, SnapPosition::rightHalf, snapRect(SnapPosition::rightHalf, work),
                 Rect{900, 400, 800, 500}, work);
    // The saved offset from the old work area is 900, 375. That would run past this smaller area,
    // so x is held to 1000 - 800 = 200 and y to 25 + 600 - 500 = 125.
    EXPECT_EQ(book.restoreFrame(1, {0, 25, 1000, 600}), (Rect{200, 125, 800, 500}));
    // Here the offset fits and is only moved to the new origin: 1440 + 900 = 2340 and 0 + 375 =
    // 375.
    EXPECT_EQ(book.restoreFrame(1, bare.work), (Rect{2340, 375, 800, 500}));
    // Without a record the frame is two thirds of the work area, centred: 960 by 562, with y = 25
    // + 140.5 rounded down to 165.
    EXPECT_EQ(book.restoreFrame(2, work), (Rect{240, 165, 960, 562}));
    // A snap with no earlier frame restores to the same centred default.
    book.snapped(3, SnapPosition::maximised, work, std::nullopt, work);
    EXPECT_EQ(book.restoreFrame(3, work), (Rect{240, 165, 960, 562}));

    // Keep takes the ids that survive and drops the rest.
    book.keep({1});
    EXPECT_EQ(book.record(3), nullptr);
    book.forget(1);
    EXPECT_EQ(book.record(1), nullptr);
}

TEST(SnapBook, FillAdoptionOnlyWhereATaskbarLeavesRoom) {
    EXPECT_EQ(fillAdoptionFor(bare.visible, bare, false), std::nullopt);
    // Each edge is within 2 points of the visible area, which is close enough to count as filling
    // it. The last argument then chooses between maximising and restoring.
    EXPECT_EQ(fillAdoptionFor({2, 27, 1437, 872}, laptop, false), FillAdoption::maximise);
    EXPECT_EQ(fillAdoptionFor({2, 27, 1437, 872}, laptop, true), FillAdoption::restore);
    // The work area stops 32 points short of the visible bottom, so a window already maximised
    // there is not adopted again.
    EXPECT_EQ(fillAdoptionFor(work, laptop, false), std::nullopt);
}

TEST(MinimiseBook, RestoresOnlyWhatItMinimised) {
    MinimiseBook book;
    std::vector<WindowInfo> list{window(1, {}, true), window(2, {}), window(3, {})};
    // Window 1 was already minimised, so it is not recorded and a later restore leaves it alone.
    EXPECT_EQ(book.minimiseAll(list), (std::vector<std::uint32_t>{2, 3}));
    list = {window(1, {}, true), window(2, {}, true), window(3, {})}; // 3 restored by hand
    EXPECT_EQ(book.restoreAll(list), (std::vector<std::uint32_t>{2}));
    // The first restore emptied the record, so window 2 is not returned again although the list
    // still shows it minimised.
    EXPECT_EQ(book.restoreAll(list), (std::vector<std::uint32_t>{}));
}

TEST(MinimiseBook, ToggleOthersAlternatesForTheSameWindow) {
    using Toggle = MinimiseBook::Toggle;
    MinimiseBook book;
    const std::vector<WindowInfo> open{window(1, {}), window(2, {}), window(3, {})};
    const std::vector<WindowInfo> others{window(1, {}, true), window(2, {}), window(3, {}, true)};
    // The first list holds windows to minimise, the second those to restore.
    EXPECT_EQ(book.toggleOthers(2, open), (Toggle{{1, 3}, {}}));
    EXPECT_EQ(book.toggleOthers(2, others), (Toggle{{}, {1, 3}}));
    EXPECT_EQ(book.toggleOthers(2, open), (Toggle{{1, 3}, {}}));
    // The user brought them back by hand: the second press minimises again.
    EXPECT_EQ(book.toggleOthers(2, open), (Toggle{{1, 3}, {}}));
    // Another window forgets the earlier list.
    const std::vector<WindowInfo> withFive{window(1, {}), window(2, {}), window(5, {})};
    // The remembered 1 and 3 belonged to window 2, so for window 5 the toggle starts again by
    // minimising.
    EXPECT_EQ(book.toggleOthers(5, withFive), (Toggle{{1, 2}, {}}));

    MinimiseBook lone;
    // With no other windows there is nothing to minimise, and the second press has nothing to
    // restore.
    EXPECT_EQ(lone.toggleOthers(5, {window(5, {})}), (Toggle{}));
    EXPECT_EQ(lone.toggleOthers(5, {window(5, {})}), (Toggle{}));
}

TEST(FrameHistory, BurstsKeepTheFrameFromBeforeThem) {
    const Rect a{0, 0, 100, 100}, b{10, 0, 100, 100}, c{20, 0, 100, 100}, d{30, 0, 100, 100},
        e{40, 0, 100, 100};
    struct Row {
        double at;
        Rect frame;
        std::optional<Rect> settled; // none: nothing reported
    };
    // The change at 1.2 comes 0.2 s after the one at 1.0, so it still reports a. By 2.0 a gap of
    // 0.8 s has passed and c has become the settled frame. The repeated d at 2.5 is not a change
    // and does not restart the clock; otherwise e would join the burst and report c.
    const Row rows[] = {
        {0.0, a, std::nullopt}, {1.0, b, a}, {1.2, c, a}, {2.0, d, c},
        {2.5, d, std::nullopt}, {2.5, e, d}, // exactly 0.5 s after the last change starts a new
                                             // burst
    };
    FrameHistory history;
    for (const auto& row : rows) {
        const auto moved = history.update({window(9, row.frame)}, row.at);
        if (!row.settled) {
            EXPECT_TRUE(moved.empty()) << row.at;
            continue;
        }
        // Stops the test on a wrong count, since the lines below index the first element.
        ASSERT_EQ(moved.size(), 1u) << row.at;
        EXPECT_EQ(moved[0].settled, *row.settled) << row.at;
        EXPECT_EQ(moved[0].window.frame, row.frame);
    }
}

TEST(FrameHistory, WindowThatComesBackStartsAfresh) {
    FrameHistory history;
    history.update({window(9, {0, 0, 10, 10})}, 0);
    // An update without window 9 forgets it, so its return counts as a first sighting rather than
    // a move from the old frame.
    history.update({}, 1);
    EXPECT_TRUE(history.update({window(9, {5, 5, 10, 10})}, 2).empty());
}

TEST(FrameHistory, AdoptionsPickFilledWindowsWithTheirSettledFrame) {
    SnapBook book;
    const Rect filled{2, 27, 1437, 872};
    // Each entry pairs the window as it is now with its settled frame from before the move.
    const std::vector<Moved> moved{
        {window(1, filled), {100, 100, 500, 400}},
        {window(2, filled, true), {100, 100, 500, 400}},            // minimised
        {window(3, filled, false, 42), {100, 100, 500, 400}},       // unknown display
        {window(4, bare.visible, false, 2), {1500, 100, 500, 400}}, // no taskbar there
        {window(5, filled), work},                                  // was maximised
    };
    // The book is empty, so window 5 is known to have been maximised from its settled frame
    // matching the work area. Each adoption carries that settled frame and the display's area
    // along with the choice.
    EXPECT_EQ(adoptions(moved, areas, book),
              (std::vector<Adoption>{{1, FillAdoption::maximise, {100, 100, 500, 400}, laptop},
                                     {5, FillAdoption::restore, work, laptop}}));
}
