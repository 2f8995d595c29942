/*
 * Turns one bar's measured widths into frames: the fixed parts from the left, the tray from the
 * right, and the task row in the room between. layoutBar first finds how many slots fit at the
 * narrowest width, then widens the flexible ones to fill the room, and last places them with the
 * overflow button. rowWidth and the placing loop must agree on widths and gaps, or the row would
 * miss the room worked out for it.
 */
#include "taskbar/views/BarLayout.h"

#include <cmath>
#include <numeric>

namespace dovrane::taskbar {

namespace {

constexpr double showDesktopWidth = 32;
constexpr double quickLaunchItem = 24;
constexpr double margin = 4;
/// Room kept free between the row (overflow included) and the tray.
constexpr double trayGap = 8;

double slotWidth(SlotKind kind, double w) {
    switch (kind) {
    case SlotKind::launcher:
        return launcherWidth;
    case SlotKind::group:
        return w + groupExtra;
    case SlotKind::window:
        break;
    }
    return w;
}

// For a launcher this is 36, its width of 32 plus the gap of 4; the constants must keep that sum,
// because rowWidth adds the two separately.
double slotAdvance(SlotKind kind, double w) {
    return kind == SlotKind::launcher ? launcherSlot : slotWidth(kind, w) + buttonGap;
}

} // namespace

// The 5 is the margin of 4 before the strip plus the 1 that layoutBar adds to its width.
double leftPart(double startWidth, bool showDesktop, std::size_t quickLaunch) {
    return startWidth + (showDesktop ? showDesktopWidth : 0) +
           (quickLaunch > 0 ? quickLaunchItem * static_cast<double>(quickLaunch) + 5 : 0);
}

// With a Start width of 36, Show desktop and two Quick Launch items, the left part is 36 + 32 + 53
// = 121 and the first button is at 129, 4 past the strip's end at 125. With no left part it is at
// 4.
double firstButtonX(double startWidth, bool showDesktop, std::size_t quickLaunch) {
    const double left = leftPart(startWidth, showDesktop, quickLaunch);
    return left + margin + (left > 0 ? margin : 0);
}

double rowWidth(const BarLayoutInput& in, std::size_t n, double w) {
    const std::size_t k = std::min(n, in.row.size());
    std::size_t hidden = 0;
    for (std::size_t j = k; j < in.row.size(); ++j)
        hidden += in.row[j].buttons;
    // Starts one gap below zero to cancel the gap counted after the last item: two windows of 100
    // give -4 + 104 + 104 = 204.
    double width = -buttonGap;
    if (hidden >= 1)
        width += (in.overflowWidth ? in.overflowWidth(hidden) : 0) + buttonGap;
    for (std::size_t j = 0; j < k; ++j)
        width += slotWidth(in.row[j].kind, w) + buttonGap;
    return width;
}

BarLayout layoutBar(const BarLayoutInput& in) {
    BarLayout out;
    const double h = in.bounds.height - 1;
    const double boundsMaxX = in.bounds.width;

    out.start = {margin, 0, in.startWidth, h};
    out.desktop = {out.start.maxX(), 0, in.showDesktop ? showDesktopWidth : 0, h};
    out.quickLaunch = in.quickLaunch > 0
                          ? Rect{out.desktop.maxX() + margin, 0,
                                 quickLaunchItem * static_cast<double>(in.quickLaunch) + 1, h}
                          : Rect{out.desktop.maxX(), 0, 0, h};

    // The tray, from the right edge leftwards.
    double x = boundsMaxX - margin;
    out.tray.resize(in.tray.size());
    for (std::size_t i = in.tray.size(); i-- > 0;) {
        x -= in.tray[i];
        out.tray[i] = {x, 0, in.tray[i], h};
    }
    const double trayWidth = std::accumulate(in.tray.begin(), in.tray.end(), 0.0);

    out.x0 = firstButtonX(in.startWidth, in.showDesktop, in.quickLaunch);
    // Can be negative on a narrow bar; no slot is then shown.
    out.room = (boundsMaxX - margin - trayWidth - trayGap) - out.x0;

    // How many fit at the narrowest width.
    const std::size_t c = in.row.size();
    const double m = in.showLabels ? in.minButtonWidth : unlabelledWidth;
    // One pass from the left: the row's width only grows with each slot
    // taken, so the scan ends at the first slot that overruns, and a bar
    // with thousands of pinned apps costs what it shows.
    std::size_t hiddenAll = 0;
    for (const BarSlot& slot : in.row)
        hiddenAll += slot.buttons;
    std::size_t n = 0;
    double taken = -buttonGap;
    for (std::size_t k = 0, hidden = hiddenAll;; ++k) {
        const double overflow =
            hidden >= 1 ? (in.overflowWidth ? in.overflowWidth(hidden) : 0) + buttonGap : 0;
        // A count that fails here does not end the scan, since the overflow button goes once all
        // slots fit. With room 132, a window of 96, a launcher and an overflow width of 40, one
        // slot needs 140 and fails, but both need 132 and fit.
        if (taken + overflow <= out.room)
            n = k;
        if (k == c)
            break;
        taken += slotWidth(in.row[k].kind, m) + buttonGap;
        if (taken > out.room)
            break;
        hidden -= in.row[k].buttons;
    }
    out.shown = n;

    // How wide: the room the fixed parts leave, shared by the flexible ones.
    std::size_t flexible = 0;
    for (std::size_t j = 0; j < n; ++j)
        if (in.row[j].kind != SlotKind::launcher)
            ++flexible;
    double w = 0;
    if (flexible > 0) {
        const double lo = m;
        const double hi =
            in.showLabels ? std::max(in.minButtonWidth, in.maxButtonWidth) : unlabelledWidth;
        // At width 0 the row is just its fixed parts: gaps, launchers, group extras and overflow
        // button. Three windows in a room of 500 leave 492, so 164 each. The minimum is applied
        // last and wins.
        w = std::max(lo, std::min(hi, std::floor((out.room - rowWidth(in, n, 0)) /
                                                 static_cast<double>(flexible))));
    }
    out.buttonWidth = w;

    x = out.x0;
    out.buttons.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        const BarSlot& slot = in.row[j];
        if (!slot.dragging)
            out.buttons[j] = Rect{x, 0, slotWidth(slot.kind, w), h};
        // A dragged slot gets no frame but still moves x on, which keeps its gap open.
        x += slotAdvance(slot.kind, w);
    }
    for (std::size_t j = n; j < c; ++j)
        out.hiddenButtons += in.row[j].buttons;
    // x is already one gap past the last slot. The button is placed even when no slot fits.
    if (n < c)
        out.overflow = Rect{x, 0, in.overflowWidth ? in.overflowWidth(out.hiddenButtons) : 0, h};
    return out;
}

} // namespace dovrane::taskbar
