#pragma once

// Win+arrow as Windows does it: the state machine from a window's snap
// position (`winArrow`), one concrete step for every window action
// (`windowStep`), and the built-in rules that send the window actions
// (`windowKeyRules`). The keyboard helper matches the rules; the main app
// looks up the window's position, asks `windowStep` and carries the step
// out with SnappingGeometry.
//
// Display indexes are positions in the main app's list of DisplayArea,
// sorted by left edge; 0 is the leftmost.

#include "DovraneKit/KeyRule.h"
#include "DovraneKit/WindowAction.h"
#include "DovraneKit/WindowsPrefs.h"

#include <optional>
#include <variant>
#include <vector>

namespace dovrane {

namespace arrowoutcome {
/// Put the window at `position` on display `display`.
struct Snap {
    SnapPosition position{};
    int display = 0;
    friend bool operator==(const Snap&, const Snap&) = default;
};
/// Back to the frame it had before it was snapped.
struct Restore {
    friend bool operator==(const Restore&, const Restore&) = default;
};
struct Minimise {
    friend bool operator==(const Minimise&, const Minimise&) = default;
};
struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
};
} // namespace arrowoutcome

using ArrowOutcome = std::variant<arrowoutcome::Snap, arrowoutcome::Restore, arrowoutcome::Minimise,
                                  arrowoutcome::Nothing>;

namespace windowstep {
/// `snapRect` of the position in that display's work area (`anchored` for a
/// window that cannot be resized).
struct Snap {
    SnapPosition position{};
    int display = 0;
    friend bool operator==(const Snap&, const Snap&) = default;
};
/// Carry the unsnapped window to that display with `moved`.
struct Move {
    int display = 0;
    friend bool operator==(const Move&, const Move&) = default;
};
/// The frame saved before the window was snapped.
struct Restore {
    friend bool operator==(const Restore&, const Restore&) = default;
};
struct Minimise {
    friend bool operator==(const Minimise&, const Minimise&) = default;
};
/// `fullHeight` of the frame in its work area.
struct FullHeight {
    friend bool operator==(const FullHeight&, const FullHeight&) = default;
};
/// `centred` of the frame in its work area.
struct Centre {
    friend bool operator==(const Centre&, const Centre&) = default;
};
struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
};
} // namespace windowstep

using WindowStep =
    std::variant<windowstep::Snap, windowstep::Move, windowstep::Restore, windowstep::Minimise,
                 windowstep::FullHeight, windowstep::Centre, windowstep::Nothing>;

/// What Win+`arrow` does to a window at `from` (none: not snapped) on
/// display `display` of `displays`. Leaving a display sideways lands on the
/// facing half or quarter of the neighbour (wrapping round) only with
/// `cycle` and at least two displays. A display that is not in the list
/// gets `nothing`.
ArrowOutcome winArrow(Arrow arrow, std::optional<SnapPosition> from, int display, int displays,
                      bool cycle);

/// The step for `action` on the focused window; none for the actions that
/// are no step on one window (minimiseAll, restoreAll, minimiseOthers,
/// windowMenu). A step that would name a display outside the list is
/// `nothing`.
std::optional<WindowStep> windowStep(WindowAction action, std::optional<SnapPosition> from,
                                     int display, int displays, bool cycle);

/// The window shortcut rules switched on in `prefs`, in the order winArrows,
/// minimiseAll, minimiseOthers, windowMenu. The Win key is `control`.
std::vector<KeyRule> windowKeyRules(const WindowsPrefs& prefs);

} // namespace dovrane
