#pragma once

// The rectangle arithmetic behind every window placement. Nothing here
// reads or moves a window: the main app measures displays and windows,
// calls these and applies the frames they return.
//
// Space: unless a function says otherwise, every rectangle is in
// window-server space (origin top-left of the primary display, y down; top
// means smaller y). Edges, widths and heights are those of the normalised
// rectangle; a returned rectangle is built from the values its rule names,
// without normalising again.
//
// Called on every mouse-drag event: constant arithmetic, no allocation.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/TaskbarPrefs.h"
#include "DovraneKit/WindowAction.h"

#include <cstdint>
#include <optional>

namespace dovrane {

/// One display, window-server space. The main app passes these as a list
/// sorted by left edge; a display's position in it is its display index.
struct DisplayArea {
    /// The window server's display id.
    std::uint32_t id = 0;
    Rect bounds;
    /// `bounds` less the menu bar and the system Dock.
    Rect visible;
    /// `visible` less the taskbar on this display (`workArea`).
    Rect work;
    /// Height of the top safe-area inset (a camera housing); 0 for none.
    double safeTop = 0;

    /// Rectangles compare after normalising.
    friend bool operator==(const DisplayArea& a, const DisplayArea& b) {
        return a.id == b.id && a.bounds.standardized() == b.bounds.standardized() &&
               a.visible.standardized() == b.visible.standardized() &&
               a.work.standardized() == b.work.standardized() && a.safeTop == b.safeTop;
    }
};

/// Tolerances of `Rect::isNear` used across the window features.
namespace nearness {
/// A window frame against a display's bounds (full screen, zoom button).
inline constexpr double fullScreen = 2;
/// A window frame against its snap record, a work area or a visible frame.
inline constexpr double snapped = 4;
} // namespace nearness

/// The frame of `position` in `area` (a work area). Halves and quarters give
/// the left or top part the floored half; thirds split the longer side
/// (columns for a square) and the centre third takes the remainder.
/// `maximised` is the area itself, untouched.
Rect snapRect(SnapPosition position, const Rect& area);

/// The work area: `visible` less the bar on `position`'s edge. No bar gives
/// `visible`. The bar's horizontal extent is not looked at and the result
/// is not clamped: a bar covering everything gives a height of 0 or less.
Rect workArea(const Rect& visible, const std::optional<Rect>& bar, BarPosition position);

/// Where a window of fixed `size` goes when snapped to `zone` (the
/// `snapRect` of `position`) within `area`: pushed to the area edges the
/// zone touches, centred otherwise, then kept inside the area (left and top
/// win when it is too large). The size is unchanged.
Rect anchored(Size size, const Rect& zone, SnapPosition position, const Rect& area);

/// `frame`'s size centred in `area` (floored), kept inside it.
Rect centred(const Rect& frame, const Rect& area);

/// `frame` stretched to `area`'s full height.
Rect fullHeight(const Rect& frame, const Rect& area);

/// `frame` carried from `from`'s work area to `to`'s: the same offset from
/// the work area's top-left corner, no larger than the target, kept inside.
Rect moved(const Rect& frame, const DisplayArea& from, const DisplayArea& to);

/// The frame for a window with nothing remembered to go back to: two thirds
/// of the area each way, centred.
Rect defaultRestore(const Rect& area);

/// Near the display's bounds, or, under a camera housing, near the bounds
/// less the inset.
bool isFullScreen(const Rect& frame, const DisplayArea& area);

/// The frame that keeps `window` clear of the taskbar `bar`, or none when it
/// already is. With 200 points or more of room beside the bar the window is
/// shortened; with less it moves off the bar (a bottom bar lifts it no
/// higher than `top`, the top of the display's visible frame).
std::optional<Rect> avoidBar(const Rect& window, const Rect& bar, double top, BarPosition position);

/// Flips a rectangle between screen space (origin bottom-left, y up) and
/// window-server space; its own inverse for the same primary height.
Rect axRect(const Rect& fromScreenRect, double primaryHeight);

} // namespace dovrane
