/*
 * Checks the pure functions that keep a window list up to date: applying events, merging rescans,
 * finding stale apps, spacing retries and choosing a window's display. An event and a list go in
 * and a new list comes out, so tests compare whole lists, order included. Applying several rescans
 * at once is checked against applying them one after another.
 */
#include "DovraneKit/WindowList.h"

#include <climits>
#include <gtest/gtest.h>

using namespace dovrane;

// This file's subject's names, for its tests alone: the test programs are
// unity builds.
namespace window_list_test {
using namespace dovrane::windowevent;

namespace {

// The app identifier is derived from pid, so windows with the same pid belong to the same app.
// Equal arguments give equal records, which lets a test state its expected list by building it
// again.
WindowInfo window(std::uint32_t id, std::int32_t pid, std::string title = "") {
    return WindowInfo{id,
                      pid,
                      "com.example.app" + std::to_string(pid),
                      std::move(title),
                      Rect{0, 0, 800, 600},
                      false,
                      false,
                      1};
}

std::vector<std::uint32_t> ids(const std::vector<WindowInfo>& windows) {
    std::vector<std::uint32_t> out;
    for (const auto& w : windows)
        out.push_back(w.id);
    return out;
}

} // namespace

TEST(WindowList, CreatedAndUpdatedReplaceInPlaceOrAppend) {
    const std::vector<WindowInfo> list{window(1, 10), window(2, 10)};
    // Both events are put through the same checks, because an update for an unknown window has to
    // add it and a creation for a known one has to replace it.
    for (bool created : {true, false}) {
        WindowInfo changed = window(1, 10, "Renamed");
        changed.isMinimised = true;
        const WindowEvent replace =
            created ? WindowEvent(Created{changed}) : WindowEvent(Updated{changed});
        // The qualified name keeps std::apply out: the std::vector argument would otherwise let
        // argument-dependent lookup find it.
        const auto replaced = dovrane::apply(replace, list);
        EXPECT_EQ(replaced, (std::vector{changed, window(2, 10)}));

        const WindowEvent add =
            created ? WindowEvent(Created{window(3, 11)}) : WindowEvent(Updated{window(3, 11)});
        EXPECT_EQ(ids(dovrane::apply(add, list)), (std::vector<std::uint32_t>{1, 2, 3}));
    }
    EXPECT_EQ(list[0].title, ""); // the input is left alone
}

TEST(WindowList, FocusMarksExactlyTheNamedWindow) {
    std::vector<WindowInfo> list{window(5, 1), window(7, 1), window(9, 2)};
    // Window 9 starts with the focus and has to lose it when 7 gains it.
    list[2].isFocused = true;
    const auto focused = dovrane::apply(Focused{7}, list);
    EXPECT_EQ(ids(focused), (std::vector<std::uint32_t>{5, 7, 9}));
    EXPECT_FALSE(focused[0].isFocused);
    EXPECT_TRUE(focused[1].isFocused);
    EXPECT_FALSE(focused[2].isFocused);
    // Window 8 is not in the list, so the focus is cleared everywhere and no window is added.
    for (const auto& w : dovrane::apply(Focused{8}, focused))
        EXPECT_FALSE(w.isFocused) << w.id;
}

TEST(WindowList, TerminationDropsTheAppsWindowsOnly) {
    const std::vector<WindowInfo> list{window(1, 10), window(2, 20), window(3, 10), window(4, 30)};
    EXPECT_EQ(ids(dovrane::apply(AppTerminated{10}, list)), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(dovrane::apply(AppTerminated{99}, list), list);
}

TEST(WindowList, ReconcileRefreshesDropsAndAppends) {
    const WindowInfo a = window(1, 100), b = window(2, 100), c = window(3, 200);
    const WindowInfo bNew = window(2, 100, "B'"), d = window(4, 100);
    // Window 1 is missing from the rescan and goes, 2 is refreshed where it stands, 3 belongs to
    // another app and stays, and 4 is new and goes to the end.
    EXPECT_EQ(dovrane::apply(Reconcile{100, {bNew, d}}, {a, b, c}), (std::vector{bNew, c, d}));
    EXPECT_EQ(dovrane::apply(Reconcile{100, {}}, {a, b, c}), (std::vector{c}));

    // An id listed twice in the rescan: the first record wins, once.
    const WindowInfo dAgain = window(4, 100, "second");
    EXPECT_EQ(dovrane::apply(Reconcile{100, {d, bNew, dAgain}}, {a, b, c}),
              (std::vector{bNew, c, d}));
}

TEST(WindowList, RescansOfSeveralAppsAtOnceAreThoseAppsRescansInTurn) {
    const std::vector<WindowInfo> list{window(1, 10), window(2, 20), window(3, 10), window(4, 30),
                                       window(5, 20)};
    const std::vector<std::vector<Reconcile>> cases{
        // Refreshed, dropped and new windows of two apps; an app untouched.
        {Reconcile{10, {window(3, 10, "kept"), window(6, 10)}}, Reconcile{20, {window(7, 20)}}},
        // An app without windows now, and one not listed before.
        {Reconcile{30, {}}, Reconcile{40, {window(8, 40), window(9, 40)}}},
        // A window number already listed is not listed twice.
        {Reconcile{40, {window(2, 40)}}, Reconcile{10, {}}},
        // The same app twice: the later rescan holds.
        {Reconcile{10, {window(6, 10)}}, Reconcile{10, {window(7, 10)}}},
    };
    for (const auto& rescans : cases) {
        // Applying the rescans one at a time gives the expected result, so the combined overload
        // has to match it in content and order for each case.
        std::vector<WindowInfo> inTurn = list;
        for (const Reconcile& r : rescans)
            inTurn = dovrane::apply(WindowEvent(r), inTurn);
        EXPECT_EQ(dovrane::apply(std::span<const Reconcile>(rescans), list), inTurn)
            << ::testing::PrintToString(ids(inTurn));
    }
}

TEST(WindowList, StaleAppsTerminatedBeforeReconcile) {
    const std::vector<WindowInfo> list{window(1, 10), window(2, 20), window(3, 20), window(4, 30)};
    std::map<std::int32_t, int> asked;
    const auto running = [&](std::int32_t pid) {
        // Counts the questions per app, since each app is to be asked about once even when several
        // of its windows are listed.
        ++asked[pid];
        return pid != 20 && pid != 40;
    };
    // Window 2 (app 20) is missing too, but its app is gone; window 4 is
    // missing and its app runs; watched app 40 has no windows and is gone.
    const auto stale = staleApps(list, {10, 40}, {1, 3}, running);
    EXPECT_EQ(stale, (std::map<std::int32_t, ResyncAction>{{20, ResyncAction::terminated},
                                                           {30, ResyncAction::reconcile},
                                                           {40, ResyncAction::terminated}}));
    EXPECT_EQ(asked, (std::map<std::int32_t, int>{{10, 1}, {20, 1}, {30, 1}, {40, 1}}));
    EXPECT_TRUE(staleApps(list, {}, {1, 2, 3, 4}, [](std::int32_t) { return true; }).empty());
}

TEST(WindowList, RetryDelayDoublesToItsCap) {
    // The delay is 0.25 doubled per attempt up to 2 seconds, then continues from 5: attempt 9
    // gives 5 × 32 = 160, and attempt 10 would give 320 but is capped at 300. INT_MAX must reach
    // the cap without overflowing.
    const std::vector<std::pair<int, double>> table{
        {0, 0.25}, {1, 0.5}, {2, 1},    {3, 2},    {4, 5},
        {5, 10},   {9, 160}, {10, 300}, {20, 300}, {INT_MAX, 300},
    };
    for (const auto& [attempts, seconds] : table)
        EXPECT_EQ(axRetryDelay(attempts), seconds) << attempts;
    // One step below zero simply halves the first delay. For INT_MIN the test asks no more than
    // that the delay is not negative.
    EXPECT_EQ(axRetryDelay(-1), 0.125);
    EXPECT_GE(axRetryDelay(INT_MIN), 0.0);
}

TEST(WindowList, DisplayContainingPicksTheLargestOverlapFirstOnTies) {
    const std::vector<DisplayBounds> displays{{1, {0, 0, 1000, 800}}, {2, {1000, 0, 1000, 800}}};
    EXPECT_EQ(displayContaining({900, 0, 200, 100}, displays), 1u);            // split evenly
    EXPECT_EQ(displayContaining({950, 0, 200, 100}, displays), 2u);            // more on the second
    // A negative width extends to the left, so this rectangle covers 940 to 1000 and lies wholly
    // on the first display.
    EXPECT_EQ(displayContaining({1000, 0, -60, 100}, displays), 1u);           // normalised
    EXPECT_EQ(displayContaining({2000, 0, 100, 100}, displays), std::nullopt); // only touches
    EXPECT_EQ(displayContaining({-500, -500, 100, 100}, displays), std::nullopt);
    EXPECT_EQ(displayContaining({0, 0, 100, 100}, {}), std::nullopt);
}

} // namespace window_list_test
