#pragma once

// Where a menu popped up at a point goes, as macOS places it: its top-left
// corner at the point; above the point when it would run past the bottom of
// the display's visible part, and pulled left or down to stay inside it.
// Window-server space (y down), points. The app's Qt screen is not the
// Mac's, so Qt's own placement of a menu cannot be kept.
//
// Pure; any thread.

#include "DovraneKit/Geometry.h"

namespace dovrane::ui {

/// The menu's top-left corner for `at` on a display whose visible part is
/// `visible`.
Point placePopUpMenu(Point at, Size menu, const Rect& visible);

/// The property a top-level menu carries with the point (Qt's global
/// coordinates) it was popped up at, for the desktop to place it.
inline constexpr char menuPopUpAtProperty[] = "dovranePopUpAt";

} // namespace dovrane::ui
