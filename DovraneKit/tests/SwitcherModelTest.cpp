#include "DovraneKit/SwitcherModel.h"

#include <gtest/gtest.h>

using namespace dovrane;

using Ids = std::vector<std::uint32_t>;

TEST(FocusHistory, TouchAndPrune) {
    EXPECT_EQ(touch(5, {3, 5, 7, 5}), (Ids{5, 3, 7}));
    EXPECT_EQ(touch(9, {}), (Ids{9}));
    EXPECT_EQ(prune({3, 5, 7, 3}, {7, 3}), (Ids{3, 7, 3}));
    EXPECT_EQ(prune({3, 5}, {}), Ids{});
}

TEST(SwitcherState, OpensOnTheWindowUsedBefore) {
    EXPECT_EQ(SwitcherState::open({}, false), std::nullopt);
    EXPECT_EQ(SwitcherState::open({4, 5, 6}, false), (SwitcherState{{4, 5, 6}, 1}));
    EXPECT_EQ(SwitcherState::open({4, 5, 6}, true), (SwitcherState{{4, 5, 6}, 2}));
    EXPECT_EQ(SwitcherState::open({4}, false), (SwitcherState{{4}, 0}));
    EXPECT_EQ(SwitcherState::open({4}, true), (SwitcherState{{4}, 0}));
}

TEST(SwitcherState, MovesWrapAround) {
    SwitcherState s{{1, 2, 3}, 2};
    s.next();
    EXPECT_EQ(s.selected, 0);
    s.previous();
    EXPECT_EQ(s.selected, 2);
    s.previous();
    EXPECT_EQ(s.target(), 2u);

    SwitcherState empty;
    empty.next();
    empty.previous();
    EXPECT_EQ(empty, SwitcherState{});
    EXPECT_EQ(empty.target(), std::nullopt);
    EXPECT_EQ((SwitcherState{{1}, 1}).target(), std::nullopt);
    EXPECT_EQ((SwitcherState{{1}, -1}).target(), std::nullopt);
}

TEST(SwitcherState, RemovingKeepsTheHighlightOnItsWindow) {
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
    EXPECT_EQ(switcherGrid(3, {200, 125}, {16, 44}, 8, {1e12, 400}, 0.5), (SwitcherGrid{3, 1, 1}));
}
