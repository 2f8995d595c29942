#pragma once

// Watches the window list over time and reports which windows moved, with
// the frame each had before the current burst of changes; `adoptions` picks
// from those the windows the system's Fill command stretched under the bar.
//
// Plain value owned by the main app's window management; times are seconds
// on any monotonic clock.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/SnapBook.h"
#include "DovraneKit/SnappingGeometry.h"
#include "DovraneKit/WindowList.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace dovrane {

struct Moved {
    /// The window as listed at this update.
    WindowInfo window;
    /// Its frame before the current burst of changes.
    Rect settled;
    friend bool operator==(const Moved&, const Moved&) = default;
};

struct Adoption {
    std::uint32_t id = 0;
    FillAdoption action{};
    /// The settled frame before the fill.
    Rect old;
    DisplayArea area;
    friend bool operator==(const Adoption&, const Adoption&) = default;
};

class FrameHistory {
public:
    /// Changes less than this apart belong to one burst (a live resize, an
    /// animation, the system's Fill).
    static constexpr double burst = 0.5;

    /// The windows whose frame changed since the last update, in list order.
    std::vector<Moved> update(const std::vector<WindowInfo>& windows, double now);

private:
    std::unordered_map<std::uint32_t, Rect> last_;
    std::unordered_map<std::uint32_t, Rect> settled_;
    std::unordered_map<std::uint32_t, double> changedAt_;
};

/// The fill adoption rule applied to a batch of moved windows, with whether
/// each counted as maximised read from the snap book at its settled frame.
std::vector<Adoption> adoptions(const std::vector<Moved>& moved,
                                const std::vector<DisplayArea>& areas, const SnapBook& book);

} // namespace dovrane
