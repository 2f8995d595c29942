/*
 * Checks the names of window actions, snap positions and arrows, and the mapping from actions to
 * positions. Raw strings, JSON and enumerators must convert into one another without loss, and
 * unknown input must give an empty optional.
 */
#include "DovraneKit/WindowAction.h"

#include "DovraneKit/Json.h"

#include <gtest/gtest.h>

using namespace dovrane;

// The caller passes the expected count, so adding or removing an enumerator fails here until the
// tests are updated.
template <class E>
void expectRoundTrip(std::size_t count) {
    const auto cases = allCases<E>();
    ASSERT_EQ(cases.size(), count);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each value must equal its index, so the enumerators run from 0 without gaps and are
        // listed in that order.
        EXPECT_EQ(static_cast<std::size_t>(cases[i]), i);
        EXPECT_EQ(fromRaw<E>(rawValue(cases[i])), cases[i]) << rawValue(cases[i]);
        EXPECT_EQ(decode<E>(encode(cases[i])), cases[i]);
    }
}

TEST(WindowVocabulary, EveryRawValueRoundTrips) {
    expectRoundTrip<WindowAction>(28);
    expectRoundTrip<SnapPosition>(15);
    expectRoundTrip<Arrow>(4);
}

TEST(WindowVocabulary, UnknownStringsAreNothing) {
    // The spellings are deliberately close: maximised is a position and maximise an action, and
    // neither is accepted as the other. Capitals matter as well.
    EXPECT_EQ(fromRaw<WindowAction>("maximised"), std::nullopt);
    EXPECT_EQ(fromRaw<SnapPosition>("maximise"), std::nullopt);
    EXPECT_EQ(fromRaw<WindowAction>("LeftHalf"), std::nullopt);
    EXPECT_EQ(fromRaw<Arrow>("Left"), std::nullopt);
    EXPECT_EQ(tryDecode<WindowAction>(Json("nowhere")), std::nullopt);
    EXPECT_EQ(tryDecode<SnapPosition>(Json(3)), std::nullopt);
}

TEST(WindowAction, ZoneActionsHaveTheirPosition) {
    EXPECT_EQ(position(WindowAction::maximise), SnapPosition::maximised);
    EXPECT_EQ(position(WindowAction::leftHalf), SnapPosition::leftHalf);
    EXPECT_EQ(position(WindowAction::lastTwoThirds), SnapPosition::lastTwoThirds);
    int withPosition = 0;
    for (WindowAction a : allCases<WindowAction>())
        withPosition += position(a).has_value();
    // The 28 actions split into these 15 with a position and the 13 listed below without one, so a
    // new action has to be placed on one side.
    EXPECT_EQ(withPosition, 15);
    for (WindowAction a :
         {WindowAction::left, WindowAction::right, WindowAction::up, WindowAction::down,
          WindowAction::displayLeft, WindowAction::displayRight, WindowAction::maximiseHeight,
          WindowAction::minimiseAll, WindowAction::restoreAll, WindowAction::minimiseOthers,
          WindowAction::windowMenu, WindowAction::centre, WindowAction::restore})
        EXPECT_EQ(position(a), std::nullopt) << rawValue(a);
}

TEST(WindowAction, Titles) {
    EXPECT_EQ(title(WindowAction::down), "Snap down, restore or minimise");
    EXPECT_EQ(title(WindowAction::restoreAll), "Restore the minimised");
    EXPECT_EQ(title(WindowAction::restore), "Restore");
}
