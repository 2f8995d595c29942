#pragma once

// Title-bar drags: pulling a snapped window out of its zone at its old size,
// the zone under the cursor with its preview, the shake gesture, and the
// arrow steps of keyboard move and size. Window-server space (y down);
// times are seconds on the caller's clock.
//
// Plain values: the main app keeps one DragTracker per drag, from the first
// drag event to the mouse release.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/GreenButtonGate.h"
#include "DovraneKit/RawEnum.h"
#include "DovraneKit/SnappingGeometry.h"
#include "DovraneKit/WindowAction.h"

#include <optional>
#include <span>
#include <vector>

namespace dovrane {

/// The snap zone for a cursor on a display's edge or corner, or none. An
/// edge that another display continues is no zone: the cursor is passing.
std::optional<SnapPosition> dragZone(Point cursor, const DisplayArea& on,
                                     std::span<const Rect> others);

/// Whether a frame change is a move (more than 2 points) rather than a
/// resize.
bool isWindowDrag(const Rect& from, const Rect& to);

/// The frame restored to `size` that keeps the grabbed point of the title
/// bar under the cursor and keeps the top edge.
Rect unsnapped(const Rect& frame, Size size, Point cursor);

/// The window whose title bar (top 80 points) was grabbed, or none.
std::optional<ClickTarget> dragCandidate(Point at, std::span<const ClickTarget> frontToBack);

/// Recognises a shake: four strokes of 24 points or more, each ended by a
/// turn of at least 8 points, within 0.7 seconds of the latest turn.
class ShakeDetector {
public:
    /// True once, when the shake is recognised.
    bool add(Point cursor, double at);

private:
    std::optional<double> start_;
    double peak_ = 0;
    double direction_ = 0;
    std::vector<double> reversals_;
    bool fired_ = false;
};

class DragTracker {
public:
    struct Drop {
        SnapPosition position{};
        DisplayArea area;
        friend bool operator==(const Drop&, const Drop&) = default;
    };

    /// The answer to one drag event.
    struct Step {
        /// A frame to apply now: the window leaves its snap zone.
        std::optional<Rect> unsnap;
        std::optional<SnapPosition> zone;
        std::optional<Rect> preview;
        /// The shake has just been recognised.
        bool shake = false;
        friend bool operator==(const Step&, const Step&) = default;
    };

    /// `restore`: the frame to give a snapped window when it is pulled out;
    /// none for a window that was not snapped.
    DragTracker(const Rect& start, std::optional<Rect> restore)
        : start_(start)
        , restore_(restore) {}

    Step drag(Point cursor, const Rect& bounds, double at, bool snapping, bool shake,
              const std::vector<DisplayArea>& areas);

    const Rect& start() const { return start_; }
    /// The frame the window counts as coming from.
    const Rect& from() const { return restore_ ? *restore_ : start_; }
    /// The zone to snap to on release.
    const std::optional<Drop>& drop() const { return drop_; }

private:
    Rect start_;
    std::optional<Rect> restore_;
    bool moving_ = false;
    ShakeDetector shakes_;
    std::optional<Drop> drop_;
};

DOVRANE_RAW_ENUM(MoveSizeMode, move, size);

/// The frame after one arrow press of keyboard move and size: 10 points, 1
/// when fine; sizes never go below 100 × 60.
Rect stepped(const Rect& frame, Arrow arrow, bool fine, MoveSizeMode mode);

} // namespace dovrane
