#include "windows/FillAdopter.h"

#include <algorithm>

namespace dovrane::windows {

namespace {

/// How near a window must come to a screen's visible frame to count as filled.
constexpr double fillTolerance = 4;

} // namespace

void FillAdopter::adopt(const std::vector<Moved>& moves) {
    if (moves.empty() || !outside_.fitFill())
        return;
    const std::vector<Rect> visibles = outside_.visibles();
    const bool nearVisible = std::ranges::any_of(moves, [&](const Moved& m) {
        return std::ranges::any_of(
            visibles, [&](const Rect& v) { return m.window.frame.isNear(v, fillTolerance); });
    });
    // Only now is Stage Manager's setting read: most moves are no Fill.
    if (!nearVisible || outside_.stageManager())
        return;
    for (const Adoption& a : adoptions(moves, outside_.areas(), snapper_.book())) {
        if (a.action == FillAdoption::maximise)
            snapper_.snap(a.id, SnapPosition::maximised, a.old, a.area);
        else
            snapper_.restoreIn(a.id, a.area);
    }
}

} // namespace dovrane::windows
