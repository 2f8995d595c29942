/*
 * Decides what a window action does to a window, given its snap position and its display's place
 * in the list. Arrow actions go through a table of position against direction, whose outcome is
 * then turned into a step; the other actions are answered directly or through their zone's
 * position. Nothing here moves a window: the caller gets a description to carry out. The key rules
 * at the end tie shortcuts to these same actions, as far as the preferences switch them on.
 */
#include "DovraneKit/WindowSteps.h"

namespace dovrane {

namespace {

using P = SnapPosition;

/// One cell of the Win+arrow table.
struct Cell {
    enum Kind { snap, snapOnLeftNeighbour, snapOnRightNeighbour, restore, minimise, nothing };
    Kind kind = nothing;
    // Read only for the three snap kinds; the other cells leave it at its default.
    SnapPosition position = P::maximised;
};

constexpr Cell snapTo(P p) {
    return {Cell::snap, p};
}
constexpr Cell leftNeighbour(P p) {
    return {Cell::snapOnLeftNeighbour, p};
}
constexpr Cell rightNeighbour(P p) {
    return {Cell::snapOnRightNeighbour, p};
}
constexpr Cell restoreCell{Cell::restore};
constexpr Cell minimiseCell{Cell::minimise};
constexpr Cell nothingCell{Cell::nothing};

/// StepRow for the window's position, columns Left, Right, Up, Down.
using StepRow = std::array<Cell, 4>;

// An empty position means the window is not snapped. From the left half, for example, Left leads
// to the right half of the display on the left, Right restores, and Up and Down take the upper and
// lower quarter.
StepRow rowFor(std::optional<SnapPosition> from) {
    if (!from)
        return {snapTo(P::leftHalf), snapTo(P::rightHalf), snapTo(P::maximised), minimiseCell};
    switch (*from) {
    case P::maximised:
        return {snapTo(P::leftHalf), snapTo(P::rightHalf), nothingCell, restoreCell};
    case P::leftHalf:
        return {leftNeighbour(P::rightHalf), restoreCell, snapTo(P::topLeft),
                snapTo(P::bottomLeft)};
    case P::rightHalf:
        return {restoreCell, rightNeighbour(P::leftHalf), snapTo(P::topRight),
                snapTo(P::bottomRight)};
    case P::topLeft:
        return {leftNeighbour(P::topRight), snapTo(P::topRight), snapTo(P::maximised),
                snapTo(P::leftHalf)};
    case P::topRight:
        return {snapTo(P::topLeft), rightNeighbour(P::topLeft), snapTo(P::maximised),
                snapTo(P::rightHalf)};
    case P::bottomLeft:
        // Up grows a bottom quarter into its half, while Down minimises, as it does for a window
        // that is not snapped.
        return {leftNeighbour(P::bottomRight), snapTo(P::bottomRight), snapTo(P::leftHalf),
                minimiseCell};
    case P::bottomRight:
        return {snapTo(P::bottomLeft), rightNeighbour(P::bottomLeft), snapTo(P::rightHalf),
                minimiseCell};
    default: // the other halves and the thirds
        return {snapTo(P::leftHalf), snapTo(P::rightHalf), snapTo(P::maximised), restoreCell};
    }
}

bool inList(int display, int displays) {
    return display >= 0 && display < displays;
}

// Neighbours wrap round. Callers have checked that `display` is in the list
// and that there are at least two displays: with none the modulo would
// divide by zero, and an index outside the list would give one outside too.
int leftOf(int display, int displays) {
    // With three displays, 0 goes to 2 here, and 2 goes to 0 in rightOf.
    return display == 0 ? displays - 1 : display - 1;
}
int rightOf(int display, int displays) {
    return (display + 1) % displays;
}

} // namespace

ArrowOutcome winArrow(Arrow arrow, std::optional<SnapPosition> from, int display, int displays,
                      bool cycle) {
    // Comes before the lookup because the neighbour functions rely on it. With no displays no
    // index passes, so even a restore or minimise becomes Nothing.
    if (!inList(display, displays))
        return arrowoutcome::Nothing{};
    // The arrow is used as a column number, so the order of Arrow's values has to match the
    // columns Left, Right, Up, Down.
    const Cell cell = rowFor(from)[static_cast<std::size_t>(arrow)];
    // With a single display the neighbour would be the display itself, so the window would jump to
    // its opposite side instead of staying put.
    const bool mayCross = cycle && displays >= 2;
    switch (cell.kind) {
    case Cell::snap:
        return arrowoutcome::Snap{cell.position, display};
    case Cell::snapOnLeftNeighbour:
        if (!mayCross)
            return arrowoutcome::Nothing{};
        return arrowoutcome::Snap{cell.position, leftOf(display, displays)};
    case Cell::snapOnRightNeighbour:
        if (!mayCross)
            return arrowoutcome::Nothing{};
        return arrowoutcome::Snap{cell.position, rightOf(display, displays)};
    case Cell::restore:
        return arrowoutcome::Restore{};
    case Cell::minimise:
        return arrowoutcome::Minimise{};
    case Cell::nothing:
        break;
    }
    return arrowoutcome::Nothing{};
}

// An empty result means the action has no step here; Nothing means it has one but there is nothing
// to do in the present state.
std::optional<WindowStep> windowStep(WindowAction action, std::optional<SnapPosition> from,
                                     int display, int displays, bool cycle) {
    using A = WindowAction;
    auto arrowStep = [&](Arrow arrow) -> WindowStep {
        // The outcome types are matched one by one, and an outcome not named here ends as Nothing,
        // so a new kind needs its own branch.
        return std::visit(
            [](const auto& outcome) -> WindowStep {
                using O = std::decay_t<decltype(outcome)>;
                if constexpr (std::is_same_v<O, arrowoutcome::Snap>)
                    return windowstep::Snap{outcome.position, outcome.display};
                else if constexpr (std::is_same_v<O, arrowoutcome::Restore>)
                    return windowstep::Restore{};
                else if constexpr (std::is_same_v<O, arrowoutcome::Minimise>)
                    return windowstep::Minimise{};
                else
                    return windowstep::Nothing{};
            },
            winArrow(arrow, from, display, displays, cycle));
    };
    auto toDisplay = [&](bool left) -> WindowStep {
        // Checked here because this path does not go through winArrow. The cycle setting plays no
        // part: moving to another display wraps round even when it is off.
        if (displays < 2 || !inList(display, displays))
            return windowstep::Nothing{};
        const int target = left ? leftOf(display, displays) : rightOf(display, displays);
        // A snapped window takes the same position on the target display; a free one is just moved
        // there.
        if (from)
            return windowstep::Snap{*from, target};
        return windowstep::Move{target};
    };
    auto snapHere = [&](SnapPosition p) -> WindowStep {
        if (!inList(display, displays))
            return windowstep::Nothing{};
        return windowstep::Snap{p, display};
    };

    switch (action) {
    case A::left:
        return arrowStep(Arrow::left);
    case A::right:
        return arrowStep(Arrow::right);
    case A::up:
        return arrowStep(Arrow::up);
    case A::down:
        return arrowStep(Arrow::down);
    case A::displayLeft:
        return toDisplay(true);
    case A::displayRight:
        return toDisplay(false);
    case A::maximiseHeight:
        // Given without looking at the display index, unlike the snaps.
        return windowstep::FullHeight{};
    case A::minimiseAll:
    case A::restoreAll:
    case A::minimiseOthers:
    case A::windowMenu:
        return std::nullopt;
    case A::maximise:
        return snapHere(SnapPosition::maximised);
    case A::centre:
        return windowstep::Centre{};
    case A::restore:
        // Only a snapped window has something to restore; a free one is left alone.
        if (from)
            return windowstep::Restore{};
        return windowstep::Nothing{};
    default: // the zone actions
        // Reached by actions without a case above. The position lookup tells the zones apart from
        // an action that has no position, which gets no step.
        if (auto p = position(action))
            return snapHere(*p);
        return std::nullopt;
    }
}

// The rules come out in a fixed order, and a preference that is off leaves out its whole group;
// with all four off the list is empty.
std::vector<KeyRule> windowKeyRules(const WindowsPrefs& prefs) {
    auto rule = [](const char* id, std::uint16_t key, std::vector<ModReq> mandatory,
                   WindowAction action) {
        KeyRule r;
        r.id = id;
        // Takes the wording from the action's title, so a rule and its action cannot drift apart.
        r.title = std::string(title(action));
        r.from = key;
        r.mandatory = std::move(mandatory);
        r.to = KeyRule::Window{action};
        r.source = "windows";
        r.group = KeyGroup::window;
        return r;
    };
    using M = ModReq;
    using A = WindowAction;
    std::vector<KeyRule> out;
    if (prefs.winArrows) {
        out.push_back(rule("win-left", KeyCode::left, {M::control}, A::left));
        out.push_back(rule("win-right", KeyCode::right, {M::control}, A::right));
        out.push_back(rule("win-up", KeyCode::up, {M::control}, A::up));
        out.push_back(rule("win-down", KeyCode::down, {M::control}, A::down));
        // Shares its key with the plain arrow rule above; the added shift is what sets the two
        // apart.
        out.push_back(
            rule("win-shift-left", KeyCode::left, {M::control, M::shift}, A::displayLeft));
        out.push_back(
            rule("win-shift-right", KeyCode::right, {M::control, M::shift}, A::displayRight));
        out.push_back(rule("win-shift-up", KeyCode::up, {M::control, M::shift}, A::maximiseHeight));
    }
    if (prefs.minimiseAll) {
        out.push_back(rule("win-m", KeyCode::m, {M::control}, A::minimiseAll));
        out.push_back(rule("win-shift-m", KeyCode::m, {M::control, M::shift}, A::restoreAll));
    }
    if (prefs.minimiseOthers)
        out.push_back(rule("win-home", KeyCode::home, {M::control}, A::minimiseOthers));
    if (prefs.windowMenu)
        out.push_back(rule("alt-space", KeyCode::space, {M::option}, A::windowMenu));
    return out;
}

} // namespace dovrane
