/*
 * Checks the window shortcut logic with plain values: a starting position, a display index, a
 * display count and a cycling flag go in, and the outcome that comes back is compared. winArrow is
 * covered first, cell by cell and then at the borders of the display list. windowStep is then
 * checked to carry the same arrow results and to add display moves, centring and direct zones. The
 * last test covers windowKeyRules, which turns preference switches into an ordered list of key
 * rules. The tests share only constant outcomes and two small helpers, so their order does not
 * matter.
 */
#include "DovraneKit/WindowSteps.h"

#include <climits>
#include <gtest/gtest.h>
#include <sstream>

using namespace dovrane;

namespace {

using P = SnapPosition;
using A = Arrow;

// Returns the variant rather than the bare Snap, so the result fits a table cell and compares
// directly with what winArrow returns.
ArrowOutcome snap(P p, int display) {
    return arrowoutcome::Snap{p, display};
}
const ArrowOutcome restore = arrowoutcome::Restore{};
const ArrowOutcome minimise = arrowoutcome::Minimise{};
const ArrowOutcome nothing = arrowoutcome::Nothing{};

// Turns an outcome into text so that a failed table row prints as words, such as "snap" with a
// position and "on 0". Snap is tried first because it alone has data to print. The last branch
// takes whatever is left, so a new kind of outcome would read as "nothing" until it gets a case
// here.
std::string describe(const ArrowOutcome& o) {
    std::ostringstream s;
    if (const auto* sn = std::get_if<arrowoutcome::Snap>(&o))
        s << "snap " << rawValue(sn->position) << " on " << sn->display;
    else
        s << (std::holds_alternative<arrowoutcome::Restore>(o)    ? "restore"
              : std::holds_alternative<arrowoutcome::Minimise>(o) ? "minimise"
                                                                  : "nothing");
    return s.str();
}

} // namespace

// Every cell of the table on the middle of three displays with cycling, so
// that neighbours show as other indexes.
TEST(WinArrow, EveryCellOnTheMiddleDisplay) {
    struct Row {
        std::optional<P> from;
        ArrowOutcome left, right, up, down;
    };
    // The cells run left, right, up, down. Crossing lands on the near side of the neighbour: left
    // from the left half of display 1 gives the right half of display 0, while right from the
    // right half gives the left half of display 2. The inward arrow on a half restores the window
    // instead.
    const Row rows[] = {
        {std::nullopt, snap(P::leftHalf, 1), snap(P::rightHalf, 1), snap(P::maximised, 1),
         minimise},
        {P::maximised, snap(P::leftHalf, 1), snap(P::rightHalf, 1), nothing, restore},
        {P::leftHalf, snap(P::rightHalf, 0), restore, snap(P::topLeft, 1), snap(P::bottomLeft, 1)},
        {P::rightHalf, restore, snap(P::leftHalf, 2), snap(P::topRight, 1),
         snap(P::bottomRight, 1)},
        {P::topLeft, snap(P::topRight, 0), snap(P::topRight, 1), snap(P::maximised, 1),
         snap(P::leftHalf, 1)},
        {P::topRight, snap(P::topLeft, 1), snap(P::topLeft, 2), snap(P::maximised, 1),
         snap(P::rightHalf, 1)},
        {P::bottomLeft, snap(P::bottomRight, 0), snap(P::bottomRight, 1), snap(P::leftHalf, 1),
         minimise},
        {P::bottomRight, snap(P::bottomLeft, 1), snap(P::bottomLeft, 2), snap(P::rightHalf, 1),
         minimise},
    };
    for (const auto& row : rows) {
        const std::string name = row.from ? std::string(rawValue(*row.from)) : "unsnapped";
        EXPECT_EQ(describe(winArrow(A::left, row.from, 1, 3, true)), describe(row.left)) << name;
        EXPECT_EQ(describe(winArrow(A::right, row.from, 1, 3, true)), describe(row.right)) << name;
        EXPECT_EQ(describe(winArrow(A::up, row.from, 1, 3, true)), describe(row.up)) << name;
        EXPECT_EQ(describe(winArrow(A::down, row.from, 1, 3, true)), describe(row.down)) << name;
    }
    // Positions without a row of their own act like an unsnapped window for left, right and up,
    // but down restores them, where an unsnapped window would be minimised.
    for (P p : {P::topHalf, P::bottomHalf, P::firstThird, P::centreThird, P::lastThird,
                P::firstTwoThirds, P::centreTwoThirds, P::lastTwoThirds}) {
        EXPECT_EQ(winArrow(A::left, p, 1, 3, true), snap(P::leftHalf, 1)) << rawValue(p);
        EXPECT_EQ(winArrow(A::right, p, 1, 3, true), snap(P::rightHalf, 1)) << rawValue(p);
        EXPECT_EQ(winArrow(A::up, p, 1, 3, true), snap(P::maximised, 1)) << rawValue(p);
        EXPECT_EQ(winArrow(A::down, p, 1, 3, true), restore) << rawValue(p);
    }
}

TEST(WinArrow, CrossingDisplaysWrapsAndNeedsCyclingAndTwoDisplays) {
    struct Row {
        const char* name;
        A arrow;
        P from;
        int display, displays;
        bool cycle;
        ArrowOutcome want;
    };
    // With three displays, left from index 0 wraps to 2 and right from index 2 wraps to 0. The
    // last row shows that the cycling flag governs crossing alone: right from a left half stays on
    // its display and restores, even with cycling off.
    const Row rows[] = {
        {"one display", A::left, P::leftHalf, 0, 1, true, nothing},
        {"one display, right", A::right, P::topRight, 0, 1, true, nothing},
        {"two displays, left wraps", A::left, P::leftHalf, 0, 2, true, snap(P::rightHalf, 1)},
        {"two displays, right", A::right, P::rightHalf, 0, 2, true, snap(P::leftHalf, 1)},
        {"three, leftmost to last", A::left, P::leftHalf, 0, 3, true, snap(P::rightHalf, 2)},
        {"three, last to first", A::right, P::rightHalf, 2, 3, true, snap(P::leftHalf, 0)},
        {"three, quarter", A::left, P::bottomLeft, 0, 3, true, snap(P::bottomRight, 2)},
        {"no cycling, left", A::left, P::leftHalf, 0, 3, false, nothing},
        {"no cycling, right", A::right, P::rightHalf, 2, 3, false, nothing},
        {"no cycling keeps own display", A::right, P::leftHalf, 0, 3, false, restore},
    };
    for (const auto& row : rows)
        EXPECT_EQ(describe(winArrow(row.arrow, row.from, row.display, row.displays, row.cycle)),
                  describe(row.want))
            << row.name;
}

// Regression: the neighbour used to be computed with a modulo before any
// check, dividing by zero without displays and going negative for an index
// outside the list.
TEST(WinArrow, ADisplayOutsideTheListGetsNothing) {
    // A valid index satisfies 0 <= display < displays. The bad cases are no displays, one below
    // the range, one past its end, and INT_MAX, where adding one before checking would overflow.
    // The unsnapped start matters because it never crosses to a neighbour, yet must be refused
    // too.
    for (A arrow : allCases<A>()) {
        for (std::optional<P> from :
             {std::optional<P>(), std::optional(P::leftHalf), std::optional(P::rightHalf)}) {
            EXPECT_EQ(winArrow(arrow, from, 0, 0, true), nothing);
            EXPECT_EQ(winArrow(arrow, from, -1, 3, true), nothing);
            EXPECT_EQ(winArrow(arrow, from, 3, 3, true), nothing);
            EXPECT_EQ(winArrow(arrow, from, INT_MAX, INT_MAX, true), nothing);
        }
    }
    // The largest possible count with a valid index: wrapping left from 0 must reach INT_MAX - 1
    // without an intermediate sum that overflows int.
    EXPECT_EQ(winArrow(A::left, P::leftHalf, 0, INT_MAX, true), snap(P::rightHalf, INT_MAX - 1));
    // windowStep has to keep the same range rule for actions that are not arrows, both for a move
    // between displays and for a direct zone.
    EXPECT_EQ(windowStep(WindowAction::displayLeft, std::nullopt, 5, 2, true),
              WindowStep(windowstep::Nothing{}));
    EXPECT_EQ(windowStep(WindowAction::leftHalf, std::nullopt, 0, 0, true),
              WindowStep(windowstep::Nothing{}));
}

TEST(WindowStep, EachActionGivesItsStep) {
    using W = WindowAction;
    const auto step = [](W a, std::optional<P> from, int display, int displays, bool cycle) {
        return windowStep(a, from, display, displays, cycle);
    };
    // The arrow actions must agree with winArrow, here wrapping from display 0 of 3 to display 2.
    EXPECT_EQ(step(W::left, P::leftHalf, 0, 3, true),
              WindowStep(windowstep::Snap{P::rightHalf, 2}));
    EXPECT_EQ(step(W::down, std::nullopt, 0, 1, true), WindowStep(windowstep::Minimise{}));
    EXPECT_EQ(step(W::down, P::maximised, 0, 1, true), WindowStep(windowstep::Restore{}));
    EXPECT_EQ(step(W::up, P::maximised, 0, 1, true), WindowStep(windowstep::Nothing{}));
    // Moving between displays ignores the cycling flag, hence the loop over both values. An
    // unsnapped window gets a Move, while a snapped one gets a Snap that keeps its position on the
    // new display. Left from 0 of 3 wraps to 2.
    for (bool cycle : {true, false}) {
        EXPECT_EQ(step(W::displayRight, std::nullopt, 1, 3, cycle),
                  WindowStep(windowstep::Move{2}));
        EXPECT_EQ(step(W::displayRight, P::maximised, 1, 3, cycle),
                  WindowStep(windowstep::Snap{P::maximised, 2}));
        EXPECT_EQ(step(W::displayLeft, std::nullopt, 0, 3, cycle), WindowStep(windowstep::Move{2}));
    }
    EXPECT_EQ(step(W::displayRight, std::nullopt, 0, 1, true), WindowStep(windowstep::Nothing{}));
    EXPECT_EQ(step(W::maximiseHeight, std::nullopt, 0, 1, true),
              WindowStep(windowstep::FullHeight{}));
    EXPECT_EQ(step(W::centre, P::leftHalf, 0, 1, true), WindowStep(windowstep::Centre{}));
    // Restore depends on the starting position: without a snap there is nothing to go back to, so
    // the step is Nothing.
    EXPECT_EQ(step(W::restore, std::nullopt, 0, 1, true), WindowStep(windowstep::Nothing{}));
    EXPECT_EQ(step(W::restore, P::topLeft, 0, 1, true), WindowStep(windowstep::Restore{}));
    EXPECT_EQ(step(W::maximise, std::nullopt, 1, 2, true),
              WindowStep(windowstep::Snap{P::maximised, 1}));
    EXPECT_EQ(step(W::centreTwoThirds, P::leftHalf, 1, 2, true),
              WindowStep(windowstep::Snap{P::centreTwoThirds, 1}));
    // The empty optional is distinct from Nothing: these actions have no step here at all, whereas
    // Nothing is a step that leaves the window as it is.
    for (W a : {W::minimiseAll, W::restoreAll, W::minimiseOthers, W::windowMenu})
        EXPECT_EQ(step(a, std::nullopt, 0, 1, true), std::nullopt) << rawValue(a);
    // Each comparison adds 1 when it holds, so the total counts the zone actions that snap to
    // their own position on display 0. The 14 are 2 side halves, 4 quarters, top and bottom
    // halves, 3 thirds and 3 two-thirds. Maximise is skipped here, having been checked above.
    int zones = 0;
    for (W a : allCases<W>())
        if (position(a) && a != W::maximise)
            zones +=
                step(a, std::nullopt, 0, 1, true) == WindowStep(windowstep::Snap{*position(a), 0});
    EXPECT_EQ(zones, 14);
}

TEST(WindowKeyRules, FollowTheFourSwitches) {
    WindowsPrefs off;
    off.winArrows = off.minimiseAll = off.minimiseOthers = off.windowMenu = false;
    EXPECT_TRUE(windowKeyRules(off).empty());

    WindowsPrefs menuOnly = off;
    menuOnly.windowMenu = true;
    const auto menu = windowKeyRules(menuOnly);
    // Must be an ASSERT, since menu[0] is read below and an empty list would make that undefined.
    ASSERT_EQ(menu.size(), 1u);
    // Comparing the whole rule also pins the fields left untouched here, which must hold their
    // defaults.
    KeyRule want;
    want.id = "alt-space";
    want.title = "Window menu";
    want.from = KeyCode::space;
    want.mandatory = {ModReq::option};
    want.to = KeyRule::Window{WindowAction::windowMenu};
    want.group = KeyGroup::window;
    EXPECT_EQ(menu[0], want);
    EXPECT_TRUE(menu[0].isWindowsModuleKey());

    // The order is part of the check, and effectiveRules keeps this list together as one block.
    // There is no id for Win+Shift+Down.
    std::vector<std::string> ids;
    for (const auto& r : windowKeyRules(WindowsPrefs()))
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"win-left", "win-right", "win-up", "win-down",
                                             "win-shift-left", "win-shift-right", "win-shift-up",
                                             "win-m", "win-shift-m", "win-home", "alt-space"}));
    // The indexes follow the list just checked: 4 is win-shift-left and 9 is win-home. A rule
    // inserted before them shifts both.
    const auto all = windowKeyRules(WindowsPrefs());
    EXPECT_EQ(all[4].mandatory, (std::vector<ModReq>{ModReq::control, ModReq::shift}));
    EXPECT_EQ(all[4].to, KeyRule::Output(KeyRule::Window{WindowAction::displayLeft}));
    EXPECT_EQ(all[9].from, KeyCode::home);
}
