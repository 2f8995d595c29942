#pragma once

// Which task buttons one bar shows, in which order, and how dropping a
// dragged button changes that order and the pinned list. Pinned apps come
// first, in pinned order, each with its windows on this bar or else a
// launcher; the other apps follow, each app's windows together, in the order
// the user last arranged them. Excluded apps never get a button (the tray's
// hidden-apps item lists them instead).
//
// The taskbar refreshes every bar with `taskbarButtons`, then the bar view
// combines and overflows the result (TaskbarGrouping.h). Pure functions.

#include "DovraneKit/TaskbarGrouping.h"
#include "DovraneKit/TaskbarPrefs.h"
#include "DovraneKit/WindowList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane {

/// Longer than any bundle identifier or path a Mac takes (a path stops at
/// 1,024 bytes). A pinned entry past it is the user's to keep, but it names
/// no app: it gets no button, so it is never looked up, sent or drawn.
constexpr std::size_t longestAppEntry = 4096;

constexpr bool couldNameAnApp(std::string_view entry) {
    return entry.size() <= longestAppEntry;
}

/// `entry` for a log line: its first characters and, when cut, its length.
std::string shortenedEntry(std::string_view entry);

/// The buttons of the bar on `display` (none: every display), from the
/// window list in its order, the settings' `pinned` and `excluded`, and the
/// user's app `order` (an entry of none stands for the windows without a
/// bundle identifier).
std::vector<TaskbarButton> taskbarButtons(const std::vector<WindowInfo>& windows,
                                          const TaskbarPrefs& prefs,
                                          std::optional<std::uint32_t> display,
                                          const std::vector<std::optional<std::string>>& order);

/// One button of the bar other than the dragged one, as a drop sees it.
struct BarSlot {
    /// The bundle identifier of a group or single button; none without one.
    std::optional<std::string> app;
    /// The button's horizontal centre, in the drop position's coordinates;
    /// the largest finite double for a button hidden in the overflow.
    double midX = 0;
    friend bool operator==(const BarSlot&, const BarSlot&) = default;
};

struct AppDrop {
    /// The new app order, each app once.
    std::vector<std::optional<std::string>> apps;
    /// The new pinned list; store it when it differs from the settings.
    std::vector<std::string> pinned;
    friend bool operator==(const AppDrop&, const AppDrop&) = default;
};

/// Drops the buttons of `app` at `at`, among the bar's other buttons from
/// left to right. A pinned app lands inside the block of pinned buttons and
/// moves in the pinned list accordingly; any other app lands after that
/// block.
AppDrop dropApp(const std::string& app, double at, const std::vector<BarSlot>& among,
                const std::vector<std::string>& pinned);

/// `list` with the element at `from` moved to just before the element that
/// stood at `to` (last when `to` is the length); unchanged when either index
/// is out of range.
std::vector<std::string> movePinned(std::vector<std::string> list, int from, int to);

} // namespace dovrane
