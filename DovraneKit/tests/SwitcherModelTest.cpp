/*
 * Checks the window switcher's model from focus history to layout. `touch` and `prune` maintain a
 * list of window ids, most recent first; `mru` orders the open windows by it, and
 * `SwitcherState::open` turns such an order into ids plus the index of the highlighted one.
 * `next`, `previous` and `remove` then change that state in place, and `target` reads the chosen
 * id. `switcherGrid` is independent of all this and works out columns, rows and tile scale.
 */
#include "DovraneKit/SwitcherModel.h"

#include <gtest/gtest.h>

// A namespace of its own: its helpers' short names (`window`, `Ids`) meet
// other test files' in one unity compilation.
namespace dovrane::switcher_model_test {

using Ids = std::vector<std::uint32_t>;

TEST(FocusHistory, TouchAndPrune) {
    // Both old entries of 5 go when it moves to the front, so touching an id leaves it in the list
    // once.
    EXPECT_EQ(touch(5, {3, 5, 7, 5}), (Ids{5, 3, 7}));
    EXPECT_EQ(touch(9, {}), (Ids{9}));
    // Pruning filters without reordering, and the repeated 3 survives.
    EXPECT_EQ(prune({3, 5, 7, 3}, {7, 3}), (Ids{3, 7, 3}));
    EXPECT_EQ(prune({3, 5}, {}), Ids{});
}

namespace {

// App, title, frame and display are the same for all windows, so results can differ only through
// the id and the two flags.
WindowInfo window(std::uint32_t id, bool minimised = false, bool focused = false) {
    return {id, 100, "com.example.app", "w", Rect{}, minimised, focused, 1};
}

Ids ids(const std::vector<WindowInfo>& windows) {
    Ids out;
    for (const auto& w : windows)
        out.push_back(w.id);
    return out;
}

// Unscoped and based on the id type, so the names convert to ids without casts. X has no window in
// these tests.
enum : std::uint32_t { A = 1, B, C, D, X = 99 };

} // namespace

TEST(FocusHistory, MostRecentlyUsedFirst) {
    const std::vector<WindowInfo> windows{window(A), window(B), window(C), window(D, true)};
    // X has no window and the second C is a repeat, so both are skipped. B and D were never
    // focused and follow in the order of `windows`. The flag in the next check leaves out D, which
    // is minimised.
    EXPECT_EQ(ids(mru(windows, {C, X, A, C}, false)), (Ids{C, A, B, D}));
    EXPECT_EQ(ids(mru(windows, {C, X, A, C}, true)), (Ids{C, A, B}));
    EXPECT_EQ(ids(mru(windows, {}, false)), (Ids{A, B, C, D}));

    auto twice = windows;
    twice.push_back(window(A, true));
    twice.back().title = "second record";
    const auto ordered = mru(twice, {A}, false);
    EXPECT_EQ(ids(ordered), (Ids{A, B, C, D})) << "an id listed twice counts once";
    EXPECT_EQ(ordered[0].title, "w") << "its first record stands for it";
}

TEST(SwitcherState, OpensOnTheWindowsInUse) {
    // MRU order C, A, B.
    const Ids focus{C, A};
    // With a focused window, the highlight starts at index 1, the one used before it; with none,
    // at 0. Going backwards it starts at the last. Minimised windows go behind the others whatever
    // the history says, yet a minimised window that has focus still moves the start to 1. A single
    // window is index 0 in every case.
    const struct {
        const char* name;
        std::vector<WindowInfo> windows;
        bool backwards;
        SwitcherState want;
    } cases[] = {
        {"forward from the focused",
         {window(A), window(B), window(C, false, true)},
         false,
         {{C, A, B}, 1}},
        {"backwards", {window(A), window(B), window(C, false, true)}, true, {{C, A, B}, 2}},
        {"no focus starts on the most recent",
         {window(A), window(B), window(C)},
         false,
         {{C, A, B}, 0}},
        {"minimised go last", {window(A), window(B), window(C, true)}, false, {{A, B, C}, 0}},
        {"a minimised focused window still counts",
         {window(A), window(B), window(C, true, true)},
         false,
         {{A, B, C}, 1}},
        {"one focused window", {window(A, false, true)}, false, {{A}, 0}},
        {"one window backwards", {window(A)}, true, {{A}, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SwitcherState::open(c.windows, focus, c.backwards), c.want) << c.name;
    EXPECT_EQ(SwitcherState::open(std::vector<WindowInfo>{}, focus, false), std::nullopt);
}

TEST(SwitcherState, OpensOnTheWindowUsedBefore) {
    EXPECT_EQ(SwitcherState::open({}, false), std::nullopt);
    // Plain ids are taken as already ordered, with the first in use, so forward starts on the
    // second.
    EXPECT_EQ(SwitcherState::open({4, 5, 6}, false), (SwitcherState{{4, 5, 6}, 1}));
    EXPECT_EQ(SwitcherState::open({4, 5, 6}, true), (SwitcherState{{4, 5, 6}, 2}));
    EXPECT_EQ(SwitcherState::open({4}, false), (SwitcherState{{4}, 0}));
    EXPECT_EQ(SwitcherState::open({4}, true), (SwitcherState{{4}, 0}));
}

TEST(SwitcherState, MovesWrapAround) {
    // Starts on the last index: forward wraps to 0, back wraps to 2, and back again gives index 1,
    // which holds id 2.
    SwitcherState s{{1, 2, 3}, 2};
    s.next();
    EXPECT_EQ(s.selected, 0);
    s.previous();
    EXPECT_EQ(s.selected, 2);
    s.previous();
    EXPECT_EQ(s.target(), 2u);

    // With no ids there is nothing to wrap around, so both moves must leave the state as it was.
    SwitcherState empty;
    empty.next();
    empty.previous();
    EXPECT_EQ(empty, SwitcherState{});
    EXPECT_EQ(empty.target(), std::nullopt);
    // An index past the end or below zero gives no target instead of reading outside the list.
    EXPECT_EQ((SwitcherState{{1}, 1}).target(), std::nullopt);
    EXPECT_EQ((SwitcherState{{1}, -1}).target(), std::nullopt);
}

TEST(SwitcherState, RemovingKeepsTheHighlightOnItsWindow) {
    // The index drops by one when an earlier id goes, so the same window stays highlighted. When
    // the highlighted id itself goes, the index stays and thus names the next one, or becomes 0
    // past the end.
    const struct {
        SwitcherState before;
        std::uint32_t removed;
        SwitcherState after;
    } cases[] = {
        {{{1, 2, 3}, 2}, 3, {{1, 2}, 0}},    // the highlighted last goes: first
        {{{1, 2, 3}, 2}, 1, {{2, 3}, 1}},    // one before the highlight goes
        {{{1, 2, 3}, 1}, 2, {{1, 3}, 1}},    // the highlighted one goes: the next
        {{{1, 2, 3}, 1}, 9, {{1, 2, 3}, 1}}, // not shown
        {{{1, 2, 1}, 2}, 1, {{2, 1}, 1}},    // only the first of repeats
        {{{1}, 0}, 1, {{}, 0}},
    };
    for (const auto& c : cases) {
        SwitcherState s = c.before;
        s.remove(c.removed);
        EXPECT_EQ(s, c.after) << "removing " << c.removed << " with " << c.before.selected;
    }
}

TEST(SwitcherGrid, ShrinksTilesUntilTheRowsFit) {
    // At full scale a tile is 216 by 169, and with gaps of 8 four fit across 1000. Ten tiles then
    // need three rows, 523 high, which is more than 400. At 0.85 a tile is 186 by 150.25, five fit
    // across, and two rows take 308.5. The long fraction is what 1 less 0.05 three times gives in
    // doubles. Forty tiles still overflow at 0.5, where shrinking stops.
    const Size thumb{200, 125};
    const Size chrome{16, 44};
    const Size room{1000, 400};
    const struct {
        int count;
        double minScale;
        SwitcherGrid want;
    } cases[] = {
        {10, 0.5, {5, 2, 0.8499999999999999}},
        {5, 0.5, {3, 2, 1}},
        {3, 0.5, {3, 1, 1}},
        {40, 0.5, {8, 5, 0.5}},
        {10, 1, {4, 3, 1}},
        {10, 1.5, {4, 3, 1}},
        {0, 0.5, {0, 0, 1}},
        {-3, 0.5, {0, 0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(switcherGrid(c.count, thumb, chrome, 8, room, c.minScale), c.want)
            << c.count << " tiles, minScale " << c.minScale;
}

TEST(SwitcherGrid, ARoomNarrowerThanOneTileStillGetsAColumn) {
    EXPECT_EQ(switcherGrid(2, {200, 125}, {16, 44}, 8, {100, 1000}, 0.5), (SwitcherGrid{1, 2, 1}));
    // 1e12 has room for about 4.5 billion columns, more than a 32-bit int holds; the result is
    // still limited to the number of tiles.
    EXPECT_EQ(switcherGrid(3, {200, 125}, {16, 44}, 8, {1e12, 400}, 0.5), (SwitcherGrid{3, 1, 1}));
}

} // namespace dovrane::switcher_model_test
