#pragma once

// Where everything on one bar goes, as numbers: the Start and Show desktop
// buttons, the Quick Launch strip, the tray from the right edge, how many
// task buttons fit, how wide they are and the overflow button after the
// last one shown. The bar view measures its children and hands the widths
// in; this decides. Unflipped coordinates (y 0 is the bar's bottom edge).
//
// Pure functions.

#include "DovraneKit/Geometry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace dovrane::taskbar {

/// The kind of one task button slot, which decides its width and slot.
enum class SlotKind { launcher, window, group };

struct BarSlot {
    SlotKind kind = SlotKind::window;
    /// Task buttons it stands for: a group's members, else 1.
    std::size_t buttons = 1;
    /// Being dragged: it keeps its own frame but takes its slot.
    bool dragging = false;
};

struct BarLayoutInput {
    Size bounds;
    /// 0 when the bar has no Start button.
    double startWidth = 36;
    bool showDesktop = true;
    /// Paths of the Quick Launch strip.
    std::size_t quickLaunch = 0;
    /// The intrinsic widths of the tray items shown, left to right.
    std::vector<double> tray;
    std::vector<BarSlot> row;
    bool showLabels = true;
    double minButtonWidth = 96;
    double maxButtonWidth = 180;
    /// `OverflowButton.fittingWidth` for a number of hidden buttons.
    std::function<double(std::size_t)> overflowWidth;
};

struct BarLayout {
    Rect start;
    Rect desktop;
    Rect quickLaunch;
    /// The tray items' frames, left to right.
    std::vector<Rect> tray;
    /// x of the first task button.
    double x0 = 0;
    /// The row's room, overflow button included.
    double room = 0;
    /// The first `shown` row show; the others are hidden.
    std::size_t shown = 0;
    /// w: a window button's width (a group's is w + 6).
    double buttonWidth = 0;
    /// Target frames of the shown row; none for a dragged one.
    std::vector<std::optional<Rect>> buttons;
    /// Task buttons behind the overflow button.
    std::size_t hiddenButtons = 0;
    /// None when every slot shows.
    std::optional<Rect> overflow;
};

inline constexpr double launcherWidth = 32;
inline constexpr double launcherSlot = 36;
inline constexpr double buttonGap = 4;
inline constexpr double groupExtra = 6;
inline constexpr double unlabelledWidth = 32;

/// The left part before the task buttons: Start, Show desktop and the strip.
double leftPart(double startWidth, bool showDesktop, std::size_t quickLaunch);
/// x of the first task button.
double firstButtonX(double startWidth, bool showDesktop, std::size_t quickLaunch);

/// The width of the first `n` row at window width `w`, with the overflow
/// button for the row after them.
double rowWidth(const BarLayoutInput& in, std::size_t n, double w);

BarLayout layoutBar(const BarLayoutInput& in);

} // namespace dovrane::taskbar
