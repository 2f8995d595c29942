#pragma once

// The Alt+Tab switcher's pure pieces: the focus history the window store
// keeps, the most-recently-used order, the open switcher's selection, and the
// grid its thumbnail tiles (and the taskbar's preview flyout) are laid out in.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/WindowList.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace dovrane {

/// `id` first, then `list` without it.
std::vector<std::uint32_t> touch(std::uint32_t id, const std::vector<std::uint32_t>& list);

/// The elements of `list`, in order and with their repeats, that occur in
/// `keeping`.
std::vector<std::uint32_t> prune(const std::vector<std::uint32_t>& list,
                                 const std::vector<std::uint32_t>& keeping);

/// The windows in most-recently-used order: those of `focusOrder` (most
/// recent first) in that order, then the never-focused ones in list order;
/// without the minimised ones when `hideMinimised`.
std::vector<WindowInfo> mru(const std::vector<WindowInfo>& windows,
                            const std::vector<std::uint32_t>& focusOrder, bool hideMinimised);

/// The open switcher. Plain value; the switcher module owns it on the main
/// thread.
struct SwitcherState {
    /// The windows shown, in display order.
    std::vector<std::uint32_t> items;
    /// Index into `items` of the highlighted window.
    int selected = 0;

    /// The highlighted window; nothing when `selected` is outside `items`.
    std::optional<std::uint32_t> target() const;

    /// Opens on `items` with the second one highlighted (the window used
    /// before the current one), or the last when going `backwards` or when
    /// there is only one. Nothing for an empty list.
    static std::optional<SwitcherState> open(std::vector<std::uint32_t> items, bool backwards);

    /// Opens on the windows in most-recently-used order, minimised ones
    /// last. Forward, the highlight starts on the window used before the
    /// focused one, or on the most recent when none has the focus; backwards,
    /// on the last. Nothing when there is no window.
    static std::optional<SwitcherState> open(const std::vector<WindowInfo>& windows,
                                             const std::vector<std::uint32_t>& focusOrder,
                                             bool backwards);

    /// Moves the highlight one on, or one back, wrapping around.
    void next();
    void previous();

    /// Drops the first item equal to `id`; the highlight stays on the same
    /// window, or moves to the first when the highlighted last one goes.
    void remove(std::uint32_t id);

    friend bool operator==(const SwitcherState&, const SwitcherState&) = default;
};

struct SwitcherGrid {
    int columns = 0;
    int rows = 0;
    double scale = 1;
    friend bool operator==(const SwitcherGrid&, const SwitcherGrid&) = default;
};

/// The grid for `count` tiles, each a thumbnail of `thumb` at the scale plus
/// `chrome` around it, `gap` apart, in `room`: the scale shrinks in steps of
/// 0.05 from 1 until the rows fit the height or it reaches `minScale`, and
/// the columns are then balanced over the rows. Sizes in points. The tile
/// width plus the gap must stay positive down to `minScale`.
SwitcherGrid switcherGrid(int count, Size thumb, Size chrome, double gap, Size room,
                          double minScale);

} // namespace dovrane
