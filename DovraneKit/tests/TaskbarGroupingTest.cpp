/*
 * Checks how taskbar buttons are combined into groups, how many items fit on the bar, and what a
 * click does. `barItems` and `overflow` do not measure anything themselves: they ask a predicate
 * whether a given number of items fits, and the tests supply one that also records the questions.
 * That makes the number and order of the questions part of what is checked. `clickAction` decides
 * for a button, and `groupClick` builds on the same actions for a whole bar item.
 */
#include "DovraneKit/TaskbarGrouping.h"

#include "DovraneKit/Json.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

TaskbarButton window(std::uint32_t id, std::optional<std::string> app, bool active = false,
                     bool minimised = false) {
    return {TaskbarButton::Window{id}, std::move(app), "w" + std::to_string(id), active, minimised};
}

TaskbarButton launcher(const std::string& app) {
    return {TaskbarButton::Pinned{app}, app, app, false, false};
}

/// A predicate that accepts up to `limit` buttons and records what it was asked.
struct Fits {
    std::size_t limit;
    std::vector<std::size_t> asked;
    FitsPredicate predicate() {
        // The lambda holds a pointer to this object, so the `Fits` must stay alive and in place
        // while the predicate is in use.
        return [this](std::size_t n) {
            asked.push_back(n);
            return n <= limit;
        };
    }
};

// One window per app, so combining cannot reduce the number of items.
std::vector<TaskbarButton> distinctApps(std::size_t count) {
    std::vector<TaskbarButton> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(window(static_cast<std::uint32_t>(i), "app" + std::to_string(i)));
    return out;
}

} // namespace

TEST(TaskbarGrouping, CombineModeNamesAndTitles) {
    EXPECT_EQ(allCases<CombineMode>().size(), 3u);
    for (CombineMode m : allCases<CombineMode>())
        EXPECT_EQ(decode<CombineMode>(encode(m)), m);
    EXPECT_EQ(title(CombineMode::always), "Always");
    EXPECT_EQ(title(CombineMode::whenFull), "When the taskbar is full");
    EXPECT_EQ(title(CombineMode::never), "Never");
    // Raw names are matched with their case.
    EXPECT_EQ(fromRaw<CombineMode>("WhenFull"), std::nullopt);
    EXPECT_EQ(tryDecode<CombineMode>(Json("sometimes")), std::nullopt);
}

TEST(TaskbarGrouping, ClickActionFollowsTheButtonState) {
    EXPECT_EQ(clickAction(window(5, "a")), ClickAction(clickaction::Focus{5}));
    EXPECT_EQ(clickAction(window(5, "a", true)), ClickAction(clickaction::Minimise{5}));
    // Minimised outweighs active: the window is restored, not minimised again.
    EXPECT_EQ(clickAction(window(5, "a", true, true)), ClickAction(clickaction::Restore{5}));
    // A launcher launches the app of its kind whatever its flags and bundleID say.
    TaskbarButton odd{TaskbarButton::Pinned{"com.x"}, "com.other", "t", true, true};
    EXPECT_EQ(clickAction(odd), ClickAction(clickaction::Launch{"com.x"}));
}

TEST(TaskbarGrouping, WhenFullCombinesWithHysteresis) {
    struct Row {
        std::size_t buttons;
        bool wasCombined;
        std::size_t asked;
        bool combined;
    };
    // Uncombined, the bar asks about the buttons it has: 10 fit, 11 do not. Once combined, it asks
    // for two more than it has, so 9 asks for 11 and stays combined, and 8 asks for 10 and lets
    // go. Without that margin, a bar at the limit would switch back and forth as one window opens
    // and closes.
    const Row rows[] = {
        {10, false, 10, false},
        {11, false, 11, true},
        {9, true, 11, true},
        {8, true, 10, false},
    };
    for (const auto& row : rows) {
        Fits fits{10, {}};
        const auto result = barItems(distinctApps(row.buttons), CombineMode::whenFull,
                                     fits.predicate(), row.wasCombined);
        // Exactly one question is expected, so a second call fails the test even if the answer is
        // right.
        EXPECT_EQ(fits.asked, std::vector<std::size_t>{row.asked}) << row.buttons;
        EXPECT_EQ(result.combined, row.combined) << row.buttons;
        EXPECT_EQ(result.items.size(), row.buttons);
    }
}

TEST(TaskbarGrouping, AlwaysAndNeverDoNotAskTheBar) {
    // Nothing fits under this limit, so an answer taken from the predicate would show up.
    Fits fits{0, {}};
    EXPECT_TRUE(barItems({}, CombineMode::always, fits.predicate(), false).combined);
    // `wasCombined` is true here and must not carry over into this mode.
    const auto never = barItems(distinctApps(3), CombineMode::never, fits.predicate(), true);
    EXPECT_FALSE(never.combined);
    EXPECT_EQ(never.items.size(), 3u);
    EXPECT_TRUE(fits.asked.empty());

    // One window per app: nothing groups, yet the bar counts as combined.
    const auto always = barItems(distinctApps(3), CombineMode::always, fits.predicate(), false);
    EXPECT_TRUE(always.combined);
    for (const auto& item : always.items)
        EXPECT_TRUE(std::holds_alternative<BarItem::Single>(item.kind));
}

TEST(TaskbarGrouping, CombiningGathersAnAppAtItsFirstWindow) {
    const auto a1 = window(1, "A"), b = window(2, "B"), a2 = window(3, "A", true),
               a3 = window(5, "A", false, true);
    const auto c = launcher("C");
    const auto items =
        barItems(
            {a1, b, a2, c, a3}, CombineMode::always, [](std::size_t) { return true; }, false)
            .items;
    // The group stands where A's first window was, with its members in bar order, and the windows
    // between them do not split it. The launcher stays a single item.
    const std::vector<BarItem> want{
        BarItem(BarItem::Group{"A", {a1, a2, a3}}),
        BarItem(BarItem::Single{b}),
        BarItem(BarItem::Single{c}),
    };
    EXPECT_EQ(items, want);
    // One active member is enough to make the group active, but one minimised member does not make
    // it minimised.
    EXPECT_TRUE(items[0].isActive);
    EXPECT_FALSE(items[0].isMinimised);
}

TEST(TaskbarGrouping, ButtonsWithoutAnAppNeverGroup) {
    const auto items = barItems(
                           {window(1, std::nullopt), window(2, std::nullopt)}, CombineMode::always,
                           [](std::size_t) { return true; }, false)
                           .items;
    // Two missing apps do not count as the same app, so each window stays on its own.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<BarItem::Single>(items[1].kind));
}

TEST(TaskbarGrouping, GroupFlagsFollowTheMembers) {
    const BarItem allMinimised(
        BarItem::Group{"A", {window(1, "A", true, true), window(2, "A", false, true)}});
    EXPECT_TRUE(allMinimised.isActive);
    EXPECT_TRUE(allMinimised.isMinimised);
    // Without members, "any is active" is false and "all are minimised" is true.
    const BarItem empty(BarItem::Group{"A", {}});
    EXPECT_FALSE(empty.isActive);
    EXPECT_TRUE(empty.isMinimised);
    const BarItem single(BarItem::Single{window(1, "A", true, false)});
    EXPECT_TRUE(single.isActive);
    EXPECT_FALSE(single.isMinimised);
}

TEST(TaskbarGrouping, OverflowAsksFromTheFullCountDown) {
    Fits none{0, {}};
    EXPECT_EQ(overflow(0, none.predicate()), (Overflow{0, 0}));
    EXPECT_TRUE(none.asked.empty());
    // Counts down from 4 and stops after 1: when not even one item fits, zero are visible without
    // a question about zero.
    EXPECT_EQ(overflow(4, none.predicate()), (Overflow{0, 4}));
    EXPECT_EQ(none.asked, (std::vector<std::size_t>{4, 3, 2, 1}));

    Fits all{100, {}};
    EXPECT_EQ(overflow(7, all.predicate()), (Overflow{7, 0}));
    // The first yes ends the search, so a bar with enough room costs a single question.
    EXPECT_EQ(all.asked.size(), 1u);

    Fits five{5, {}};
    // 8, 7 and 6 are refused and 5 fits, which leaves 3 hidden.
    EXPECT_EQ(overflow(8, five.predicate()), (Overflow{5, 3}));
}

TEST(TaskbarGrouping, GroupClickOpensTheListOrActs) {
    EXPECT_EQ(groupClick(BarItem(BarItem::Group{"A", {window(1, "A"), window(2, "A")}})),
              GroupClick(groupclick::ShowList{}));
    // A single item acts as its button would: the window is active, so the click minimises it.
    EXPECT_EQ(groupClick(BarItem(BarItem::Single{window(9, "A", true)})),
              GroupClick(groupclick::Action{clickaction::Minimise{9}}));
}
