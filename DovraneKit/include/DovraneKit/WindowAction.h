#pragma once

// The window vocabulary. The raw strings travel between the programs and are
// stored in rules, so they are fixed letter for letter.

#include "DovraneKit/RawEnum.h"

#include <optional>
#include <string_view>

namespace dovrane {

/// A place a window can occupy on one display (geometry in SnappingGeometry).
enum class SnapPosition {
    leftHalf,
    rightHalf,
    topHalf,
    bottomHalf,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    firstThird,
    centreThird,
    lastThird,
    firstTwoThirds,
    centreTwoThirds,
    lastTwoThirds,
    maximised,
};

template <>
struct RawNames<SnapPosition> {
    static constexpr std::array names{
        "leftHalf"sv,  "rightHalf"sv,      "topHalf"sv,         "bottomHalf"sv,    "topLeft"sv,
        "topRight"sv,  "bottomLeft"sv,     "bottomRight"sv,     "firstThird"sv,    "centreThird"sv,
        "lastThird"sv, "firstTwoThirds"sv, "centreTwoThirds"sv, "lastTwoThirds"sv, "maximised"sv,
    };
};

/// What a user asks of a window.
enum class WindowAction {
    left,
    right,
    up,
    down,
    displayLeft,
    displayRight,
    maximiseHeight,
    minimiseAll,
    restoreAll,
    minimiseOthers,
    windowMenu,
    leftHalf,
    rightHalf,
    topHalf,
    bottomHalf,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
    firstThird,
    centreThird,
    lastThird,
    firstTwoThirds,
    centreTwoThirds,
    lastTwoThirds,
    maximise,
    centre,
    restore,
};

template <>
struct RawNames<WindowAction> {
    static constexpr std::array names{
        "left"sv,           "right"sv,          "up"sv,
        "down"sv,           "displayLeft"sv,    "displayRight"sv,
        "maximiseHeight"sv, "minimiseAll"sv,    "restoreAll"sv,
        "minimiseOthers"sv, "windowMenu"sv,     "leftHalf"sv,
        "rightHalf"sv,      "topHalf"sv,        "bottomHalf"sv,
        "topLeft"sv,        "topRight"sv,       "bottomLeft"sv,
        "bottomRight"sv,    "firstThird"sv,     "centreThird"sv,
        "lastThird"sv,      "firstTwoThirds"sv, "centreTwoThirds"sv,
        "lastTwoThirds"sv,  "maximise"sv,       "centre"sv,
        "restore"sv,
    };
};

/// The title shown to the user.
std::string_view title(WindowAction action);

/// The position a zone action snaps straight to; nothing for the others.
std::optional<SnapPosition> position(WindowAction action);

/// An arrow key pressed with Win, in keyboard move and size, and in capture.
enum class Arrow { left, right, up, down };

template <>
struct RawNames<Arrow> {
    static constexpr std::array names{"left"sv, "right"sv, "up"sv, "down"sv};
};

} // namespace dovrane
