#pragma once

// The window vocabulary. The raw strings travel between the programs and are
// stored in rules, so they are fixed letter for letter.

#include "DovraneKit/RawEnum.h"

#include <optional>
#include <string_view>

namespace dovrane {

/// A place a window can occupy on one display (geometry in SnappingGeometry).
DOVRANE_RAW_ENUM(SnapPosition, leftHalf, rightHalf, topHalf, bottomHalf, topLeft, topRight,
                 bottomLeft, bottomRight, firstThird, centreThird, lastThird, firstTwoThirds,
                 centreTwoThirds, lastTwoThirds, maximised);

/// What a user asks of a window.
DOVRANE_RAW_ENUM(WindowAction, left, right, up, down, displayLeft, displayRight, maximiseHeight,
                 minimiseAll, restoreAll, minimiseOthers, windowMenu, leftHalf, rightHalf, topHalf,
                 bottomHalf, topLeft, topRight, bottomLeft, bottomRight, firstThird, centreThird,
                 lastThird, firstTwoThirds, centreTwoThirds, lastTwoThirds, maximise, centre,
                 restore);

/// The title shown to the user.
std::string_view title(WindowAction action);

/// The position a zone action snaps straight to; nothing for the others.
std::optional<SnapPosition> position(WindowAction action);

/// An arrow key pressed with Win, in keyboard move and size, and in capture.
DOVRANE_RAW_ENUM(Arrow, left, right, up, down);

} // namespace dovrane
