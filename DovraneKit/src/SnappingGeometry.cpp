/*
 * Computes window frames for snapping, restoring, moving between displays and keeping clear of the
 * bar. These are pure functions on rectangles, and apart from axRect, which converts between the
 * two systems, they take y as growing downwards. Windows whose size differs from their zone go
 * through anchored(), and both it and moved() end in clampedInto(), which keeps the result within
 * the area where it fits.
 */
#include "DovraneKit/SnappingGeometry.h"

#include <algorithm>
#include <cmath>

namespace dovrane {

Rect snapRect(SnapPosition position, const Rect& area) {
    const double x0 = area.minX(), y0 = area.minY();
    const double w = area.width(), h = area.height();
    // Only the first half is rounded down and the second takes the remainder, so the two meet
    // without a gap: a width of 1441 splits into 720 and 721.
    const double hw = std::floor(w * 0.5), hh = std::floor(h * 0.5);

    // Thirds run along the longer side; a square is split into columns.
    const bool rows = w < h;
    const double l = rows ? h : w;
    // The centre third absorbs the rounding: a length of 1000 gives 333, 334 and 333. Two thirds
    // are `l - t`, here 667, so that they meet the remaining third exactly.
    const double t = std::floor(l / 3);
    auto third = [&](double offset, double length) {
        return rows ? Rect(x0, y0 + offset, w, length) : Rect(x0 + offset, y0, length, h);
    };

    switch (position) {
    case SnapPosition::leftHalf:
        return {x0, y0, hw, h};
    case SnapPosition::rightHalf:
        return {x0 + hw, y0, w - hw, h};
    case SnapPosition::topHalf:
        return {x0, y0, w, hh};
    case SnapPosition::bottomHalf:
        return {x0, y0 + hh, w, h - hh};
    case SnapPosition::topLeft:
        return {x0, y0, hw, hh};
    case SnapPosition::topRight:
        return {x0 + hw, y0, w - hw, hh};
    case SnapPosition::bottomLeft:
        return {x0, y0 + hh, hw, h - hh};
    case SnapPosition::bottomRight:
        return {x0 + hw, y0 + hh, w - hw, h - hh};
    case SnapPosition::firstThird:
        return third(0, t);
    case SnapPosition::centreThird:
        return third(t, l - 2 * t);
    case SnapPosition::lastThird:
        return third(l - t, t);
    case SnapPosition::firstTwoThirds:
        return third(0, l - t);
    case SnapPosition::centreTwoThirds:
        // Half a third is left free on each side, give or take the rounding: for 1000 the zone
        // starts at 166 and ends at 833.
        return third(std::floor(t * 0.5), l - t);
    case SnapPosition::lastTwoThirds:
        return third(t, l - t);
    case SnapPosition::maximised:
        return area;
    }
    return area;
}

Rect workArea(const Rect& visible, const std::optional<Rect>& bar, BarPosition position) {
    if (!bar)
        return visible;
    switch (position) {
    case BarPosition::bottom: {
        // The minimum keeps a bar that lies below the visible frame from enlarging the area: with
        // a visible bottom of 830 and a bar starting at 850, the result still ends at 830.
        const double bottom = std::min(bar->minY(), visible.maxY());
        return {visible.minX(), visible.minY(), visible.width(), bottom - visible.minY()};
    }
    case BarPosition::top: {
        const double top = std::max(visible.minY(), bar->maxY());
        return {visible.minX(), top, visible.width(), visible.maxY() - top};
    }
    }
    return visible;
}

namespace {

/// Keeps a w x h rectangle at (x, y) inside `area`; left and top win.
Rect clampedInto(double x, double y, double w, double h, const Rect& area) {
    // The maximum is applied last, so a rectangle too wide for the area sticks out on the right:
    // 1200 in an area from 0 to 1000 gives -200 first, then 0.
    x = std::max(area.minX(), std::min(area.maxX() - w, x));
    y = std::max(area.minY(), std::min(area.maxY() - h, y));
    return {x, y, w, h};
}

} // namespace

// Places a window that did not take its zone's exact size, holding it against the outer edge that
// the zone touches.
Rect anchored(Size size, const Rect& zone, SnapPosition position, const Rect& area) {
    const double w = size.width, h = size.height;

    const bool touchesLeft = zone.minX() <= area.minX();
    const bool touchesRight = zone.maxX() >= area.maxX();
    double x;
    // A zone touching both sides or neither has no outer edge to hold to, so the window is centred
    // in it.
    if (touchesLeft == touchesRight)
        x = std::floor(zone.midX() - 0.5 * w);
    else if (touchesLeft)
        x = zone.minX();
    else
        x = zone.maxX() - w;

    double y;
    // Full-height zones such as the left half touch both top and bottom and keep to the top; only
    // maximised is centred vertically.
    if (position == SnapPosition::maximised)
        y = std::floor(zone.midY() - 0.5 * h);
    else if (zone.maxY() >= area.maxY() && zone.minY() > area.minY())
        y = zone.maxY() - h; // a bottom zone
    else
        y = zone.minY();

    return clampedInto(x, y, w, h, area);
}

Rect centred(const Rect& frame, const Rect& area) {
    // Passing the area as its own zone centres the window across, and `maximised` is what centres
    // it vertically too.
    return anchored({frame.width(), frame.height()}, area, SnapPosition::maximised, area);
}

Rect fullHeight(const Rect& frame, const Rect& area) {
    return {frame.minX(), area.minY(), frame.width(), area.height()};
}

Rect moved(const Rect& frame, const DisplayArea& from, const DisplayArea& to) {
    const Rect& f = from.work;
    const Rect& t = to.work;
    // The offset from the work area's corner is kept: x 100 in an area starting at 0 becomes 1540
    // in one starting at 1440. The size is capped to the new area before clamping.
    const double x = frame.minX() + t.minX() - f.minX();
    const double y = frame.minY() + t.minY() - f.minY();
    return clampedInto(x, y, std::min(t.width(), frame.width()),
                       std::min(t.height(), frame.height()), t);
}

// An area of 1440 by 900 at the origin gives 960 by 600 at (240, 150).
Rect defaultRestore(const Rect& area) {
    const double w = std::floor(2 * area.width() / 3);
    const double h = std::floor(2 * area.height() / 3);
    return anchored({w, h}, area, SnapPosition::maximised, area);
}

bool isFullScreen(const Rect& frame, const DisplayArea& area) {
    if (frame.isNear(area.bounds, nearness::fullScreen))
        return true;
    // With a top inset, a frame that covers the display except for that strip counts as full
    // screen as well.
    if (area.safeTop > 0) {
        const Rect& b = area.bounds;
        const Rect belowHousing{b.minX(), b.minY() + area.safeTop, b.width(),
                                b.height() - area.safeTop};
        return frame.isNear(belowHousing, nearness::fullScreen);
    }
    return false;
}

std::optional<Rect> avoidBar(const Rect& window, const Rect& bar, double top,
                             BarPosition position) {
    if (window.intersection(bar).isEmpty())
        return std::nullopt;
    // Exactly this much room beside the bar still keeps the far edge.
    constexpr double enoughRoom = 200;
    switch (position) {
    case BarPosition::bottom: {
        const double room = bar.minY() - window.minY();
        if (room >= enoughRoom)
            return Rect{window.minX(), window.minY(), window.width(), room};
        // Too little room to shrink, so the window moves up instead, losing height only if it
        // would pass `top`. With the bar at 850, `top` at 25 and a window at y 700 that is 400
        // high, the room is 150 and the window goes to y 450 at full height.
        const double h = std::min(bar.minY() - top, window.height());
        return Rect{window.minX(), bar.minY() - h, window.width(), h};
    }
    case BarPosition::top: {
        const double room = window.maxY() - bar.maxY();
        if (room >= enoughRoom)
            return Rect{window.minX(), bar.maxY(), window.width(), room};
        // Here the window moves down below the bar and keeps its height, so its bottom edge may
        // end up lower than before.
        return Rect{window.minX(), bar.maxY(), window.width(), window.height()};
    }
    }
    return std::nullopt;
}

// The flip is its own inverse, so it serves both directions: with a primary height of 900, y 100
// and height 200 give y 600, and 600 gives 100 again.
Rect axRect(const Rect& r, double primaryHeight) {
    return {r.minX(), primaryHeight - (r.minY() + r.height()), r.width(), r.height()};
}

} // namespace dovrane
