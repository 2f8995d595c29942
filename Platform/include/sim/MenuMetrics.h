#pragma once

// The metrics of the menus the simulated Mac draws itself (a status item's,
// Finder's context menu), in points: the window server lays a menu's rows
// out with them and the desktop's picture draws the rows where it laid them.

namespace sim {

inline constexpr double menuRowHeight = 22;
inline constexpr double menuSeparatorHeight = 10;
/// Above the first row and below the last, and beside every row.
inline constexpr double menuPadding = 5;

} // namespace sim
