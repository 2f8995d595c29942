#pragma once

// Where snapped windows came from, so that Win+Down, the restore action and a
// drag out of a zone can put them back. Window-server space (y down).
//
// Plain value owned by the main app's window management; nothing persists
// across launches.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/RawEnum.h"
#include "DovraneKit/SnappingGeometry.h"
#include "DovraneKit/WindowAction.h"

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace dovrane {

struct SnapRecord {
    /// The position of the last snap.
    SnapPosition position{};
    /// The frame the window landed in after that snap.
    Rect frame;
    /// The frame before the first snap of the series.
    std::optional<Rect> restore;
    /// The work area `restore` was measured on.
    Rect restoreWork;
    friend bool operator==(const SnapRecord&, const SnapRecord&) = default;
};

/// How the program adopts a window that the system's own Fill command
/// stretched over the visible frame (under the taskbar).
DOVRANE_RAW_ENUM(FillAdoption, maximise, restore);

class SnapBook {
public:
    /// The window's snap position now. A record whose frame no longer
    /// matches is dropped (the window was moved by other means); a window
    /// that fills a work area counts as maximised.
    std::optional<SnapPosition> position(std::uint32_t window, const Rect& frame,
                                         const std::vector<DisplayArea>& areas);
    /// The same answer as `position`, leaving a stale record in place.
    std::optional<SnapPosition> peek(std::uint32_t window, const Rect& frame,
                                     const std::vector<DisplayArea>& areas) const;

    /// Records a snap. Further snaps of a series keep the frame from before
    /// the first one.
    void snapped(std::uint32_t window, SnapPosition to, const Rect& landed,
                 std::optional<Rect> from, const Rect& fromWork);

    /// Where to put the window back, in the work area it is on now.
    Rect restoreFrame(std::uint32_t window, const Rect& work) const;

    void forget(std::uint32_t window);
    /// Drops the records of every window not in `windows`.
    void keep(const std::set<std::uint32_t>& windows);

    const SnapRecord* record(std::uint32_t window) const;

    friend bool operator==(const SnapBook&, const SnapBook&) = default;

private:
    std::unordered_map<std::uint32_t, SnapRecord> records_;
};

/// What to make of a window covering its display's visible frame: nothing
/// when the display has no taskbar or the frame does not fill it.
std::optional<FillAdoption> fillAdoptionFor(const Rect& frame, const DisplayArea& area,
                                            bool wasMaximised);

} // namespace dovrane
