#pragma once

// Taking over the green (zoom) button: the hit test over the stacking order,
// the button's rectangle on screen, and the two-step press/release gate.
// Window-server space (y down).
//
// The main app calls the gate on its green-button tap thread under the same
// lock that guards its front-to-back snapshot; the gate touches only its
// arguments and itself.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/SnappingGeometry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dovrane {

/// A window as click routing sees it.
struct ClickTarget {
    std::uint32_t id = 0;
    Rect frame;
    /// The green button on screen; none when the window has no usable one.
    std::optional<Rect> zoom;
    friend bool operator==(const ClickTarget&, const ClickTarget&) = default;
};

/// The frontmost target whose frame contains the point.
std::optional<ClickTarget> target(Point at, std::span<const ClickTarget> frontToBack);

/// The green button's rectangle on screen from its offset within the window;
/// none without an offset or for a full-screen window, which keeps its own
/// button.
std::optional<Rect> zoomRect(std::optional<Rect> offset, const Rect& frame,
                             const std::vector<DisplayArea>& displays);

class GreenButtonGate {
public:
    struct Release {
        bool swallow = false;
        /// The window whose button was clicked, when the release is still on it.
        std::optional<std::uint32_t> fire;
        friend bool operator==(const Release&, const Release&) = default;
    };

    /// Whether to swallow this mouse-down. `plain`: no Shift, Control,
    /// Option or Command held; `under`: the window the event names, if any.
    bool down(Point at, bool plain, std::span<const ClickTarget> frontToBack,
              std::optional<std::uint32_t> under);
    /// A press that was taken always has its release taken too.
    Release up(Point at);

private:
    struct Pressed {
        std::uint32_t id;
        Rect zoom;
    };
    std::optional<Pressed> pressed_;
};

} // namespace dovrane
