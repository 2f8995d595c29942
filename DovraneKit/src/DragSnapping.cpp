/*
 * Interprets a window drag: when it has really begun, which snap zone the cursor is in, and
 * whether the window is being shaken. `DragTracker::drag` ties these together, waiting for
 * `isWindowDrag`, then feeding the shake detector, then asking `dragZone` about the display under
 * the cursor. Its state carries over between calls, so events must arrive in time order.
 * Coordinates grow downwards, so `minY` is the top edge. Keyboard moving and resizing by steps is
 * here as well.
 */
#include "DovraneKit/DragSnapping.h"

#include <algorithm>
#include <cmath>

namespace dovrane {

namespace {

constexpr double edgeBand = 5;
constexpr double cornerBand = 40;

// Both ends count, so a cursor exactly on the far edge of a display is still on it.
bool spans(double v, double lo, double hi) {
    return lo <= v && v <= hi;
}

} // namespace

std::optional<SnapPosition> dragZone(Point cursor, const DisplayArea& on,
                                     std::span<const Rect> others) {
    const Rect& b = on.bounds;
    const double x = cursor.x, y = cursor.y;
    if (!spans(x, b.minX(), b.maxX()) || !spans(y, b.minY(), b.maxY()))
        return std::nullopt;

    // An edge that another display continues at the cursor's position is no snap edge, because the
    // cursor can travel on through it.
    auto continued = [&](auto touches) {
        return std::any_of(others.begin(), others.end(), touches);
    };
    // On a display from x 0 to 1440, x = 3 is in the band. A neighbour ending at 0 or within 1 of
    // it cancels that, but only at heights the neighbour covers.
    const bool left = x - b.minX() <= edgeBand && !continued([&](const Rect& o) {
                          return std::abs(o.maxX() - b.minX()) <= 1 && spans(y, o.minY(), o.maxY());
                      });
    const bool right =
        b.maxX() - x <= edgeBand && !continued([&](const Rect& o) {
            return std::abs(o.minX() - b.maxX()) <= 1 && spans(y, o.minY(), o.maxY());
        });
    const bool top = y - b.minY() <= edgeBand && !continued([&](const Rect& o) {
                         return std::abs(o.maxY() - b.minY()) <= 1 && spans(x, o.minX(), o.maxX());
                     });

    // Corners are judged by height alone, and only at a side edge: (2, 10) gives the top left
    // quarter, while (20, 2) touches just the top and maximises.
    const bool nearTop = y - b.minY() <= cornerBand;
    const bool nearBottom = b.maxY() - y <= cornerBand;
    if (left)
        return nearTop      ? SnapPosition::topLeft
               : nearBottom ? SnapPosition::bottomLeft
                            : SnapPosition::leftHalf;
    if (right)
        return nearTop      ? SnapPosition::topRight
               : nearBottom ? SnapPosition::bottomRight
                            : SnapPosition::rightHalf;
    if (top)
        return SnapPosition::maximised;
    return std::nullopt;
}

bool isWindowDrag(const Rect& from, const Rect& to) {
    // Resizing from the left or top edge moves the origin as well, so the size must also hold
    // still, with 1 allowed for rounding.
    const bool moved =
        std::abs(to.minX() - from.minX()) > 2 || std::abs(to.minY() - from.minY()) > 2;
    const bool sameSize =
        std::abs(to.width() - from.width()) <= 1 && std::abs(to.height() - from.height()) <= 1;
    return moved && sameSize;
}

Rect unsnapped(const Rect& frame, Size size, Point cursor) {
    // Keeps the cursor at the same fraction of the width. A frame from 0 to 1000 with the cursor
    // at 250 and a restored width of 400 starts at 250 - 0.25 * 400 = 150.
    const double f = frame.width() > 0 ? (cursor.x - frame.minX()) / frame.width() : 0.5;
    return {std::floor(cursor.x - f * size.width), frame.minY(), size.width, size.height};
}

std::optional<ClickTarget> dragCandidate(Point at, std::span<const ClickTarget> frontToBack) {
    // Only the frontmost hit is considered: a point too low in it yields nothing, even if the top
    // of a window behind lies there.
    auto hit = target(at, frontToBack);
    if (hit && at.y - hit->frame.minY() <= 80)
        return hit;
    return std::nullopt;
}

// Counts strokes of a zigzag. `start_` is where the current stroke began, `peak_` its furthest
// point so far, and `direction_` its sign. Four long enough strokes ended within 0.7 of each other
// in the units of `at` make a shake, reported once.
bool ShakeDetector::add(Point cursor, double at) {
    const double x = cursor.x;
    if (!start_) {
        start_ = peak_ = x;
        return false;
    }
    if (direction_ == 0) {
        if (x == *start_)
            return false;
        direction_ = x > *start_ ? 1 : -1;
        peak_ = x;
        return false;
    }
    // Multiplying by the direction lets one comparison serve both ways: standing still or going
    // further just extends the stroke.
    if ((x - peak_) * direction_ >= 0) {
        peak_ = x;
        return false;
    }
    if ((peak_ - x) * direction_ < 8)
        return false; // jitter

    // From 0 out to 30 and back to 22 is a turn of 8 after a stroke of 30, so it counts. A shorter
    // stroke still turns the direction but is not recorded.
    if (std::abs(peak_ - *start_) >= 24)
        reversals_.push_back(at);
    start_ = peak_;
    peak_ = x;
    direction_ = -direction_;
    std::erase_if(reversals_, [&](double t) { return at - t > 0.7; });
    if (fired_ || reversals_.size() < 4)
        return false;
    fired_ = true;
    return true;
}

DragTracker::Step DragTracker::drag(Point cursor, const Rect& bounds, double at, bool snapping,
                                    bool shake, const std::vector<DisplayArea>& areas) {
    Step step;
    if (!moving_) {
        // Not fed to the shake detector either: the window has not really
        // moved yet, or it is being resized.
        if (!isWindowDrag(start_, bounds))
            return step;
        // Stays set for later calls, so the size is not compared again and the unsnapped frame is
        // offered in this one step only.
        moving_ = true;
        if (snapping && restore_)
            step.unsnap = unsnapped(bounds, restore_->size, cursor);
    }
    if (shake)
        step.shake = shakes_.add(cursor, at);
    // Cleared before zones are looked up, so leaving a zone or turning snapping off drops the
    // earlier target.
    drop_.reset();
    if (!snapping)
        return step;

    auto under = std::find_if(areas.begin(), areas.end(),
                              [&](const DisplayArea& a) { return a.bounds.contains(cursor); });
    if (under == areas.end())
        return step;
    std::vector<Rect> others;
    for (const auto& a : areas)
        if (!(a == *under))
            others.push_back(a.bounds);
    if (auto zone = dragZone(cursor, *under, others)) {
        drop_ = Drop{*zone, *under};
        step.zone = zone;
        // Zones are found on the display's full bounds, but the preview is laid out in its work
        // area.
        step.preview = snapRect(*zone, under->work);
    }
    return step;
}

Rect stepped(const Rect& frame, Arrow arrow, bool fine, MoveSizeMode mode) {
    const double step = fine ? 1 : 10;
    double dx = 0, dy = 0;
    switch (arrow) {
    case Arrow::left:
        dx = -step;
        break;
    case Arrow::right:
        dx = step;
        break;
    case Arrow::up:
        dy = -step;
        break;
    case Arrow::down:
        dy = step;
        break;
    }
    if (mode == MoveSizeMode::move)
        return {frame.origin.x + dx, frame.origin.y + dy, frame.size.width, frame.size.height};
    // Sizing keeps the top left corner and never goes below 100 by 60: a width of 105 stepped left
    // by 10 becomes 100.
    return {frame.minX(), frame.minY(), std::max(100.0, frame.width() + dx),
            std::max(60.0, frame.height() + dy)};
}

} // namespace dovrane
