#pragma once

// Fill adoption: a window that macOS filled (a title-bar double click with
// "Fill") covers the screen's visible frame, under the taskbar. With
// `fitFill` on, such a window is snapped as maximised above the taskbar;
// filled again, it is restored to its frame before the first Fill.
//
// Owned by the windows module; main thread only.

#include "DovraneKit/FrameHistory.h"
#include "DovraneKit/SnappingGeometry.h"
#include "windows/WindowSnapper.h"

#include <functional>
#include <utility>
#include <vector>

namespace dovrane::windows {

class FillAdopter final {
public:
    /// What it asks of the windows module's `Outside`.
    struct Outside {
        /// The stored settings' `fitFill`.
        std::function<bool()> fitFill;
        /// Every screen's visible frame, in Accessibility coordinates.
        std::function<std::vector<Rect>()> visibles;
        /// Stage Manager is on.
        std::function<bool()> stageManager;
        std::function<std::vector<DisplayArea>()> areas;
    };

    FillAdopter(WindowSnapper& snapper, Outside outside)
        : snapper_(snapper)
        , outside_(std::move(outside)) {}
    FillAdopter(const FillAdopter&) = delete;
    FillAdopter& operator=(const FillAdopter&) = delete;

    /// Adopts the windows among these moves by someone else that macOS
    /// filled.
    void adopt(const std::vector<Moved>& moves);

private:
    WindowSnapper& snapper_;
    Outside outside_;
};

} // namespace dovrane::windows
