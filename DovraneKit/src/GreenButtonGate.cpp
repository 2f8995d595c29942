/*
 * Decides whether a mouse press on a window's zoom button is taken over, and which window its
 * release acts on. `down` remembers the press and `up` consumes it, so the two must be called in
 * pairs.
 */
#include "DovraneKit/GreenButtonGate.h"

#include <algorithm>

namespace dovrane {

std::optional<ClickTarget> target(Point at, std::span<const ClickTarget> frontToBack) {
    for (const auto& t : frontToBack)
        if (t.frame.contains(at))
            return t;
    return std::nullopt;
}

// The offset is relative to the window: (7, 6) in a frame at (100, 50) lands at (107, 56). A
// window that is full screen on any display has no such area.
std::optional<Rect> zoomRect(std::optional<Rect> offset, const Rect& frame,
                             const std::vector<DisplayArea>& displays) {
    if (!offset)
        return std::nullopt;
    if (std::any_of(displays.begin(), displays.end(),
                    [&](const DisplayArea& d) { return isFullScreen(frame, d); }))
        return std::nullopt;
    return Rect{offset->origin.x + frame.minX(), offset->origin.y + frame.minY(),
                offset->size.width, offset->size.height};
}

bool GreenButtonGate::down(Point at, bool plain, std::span<const ClickTarget> frontToBack,
                           std::optional<std::uint32_t> under) {
    pressed_.reset();
    std::optional<ClickTarget> hit;
    // A known window id is decisive. If it is not in the list there is no fallback to position, so
    // the press is let through.
    if (under) {
        auto it = std::find_if(frontToBack.begin(), frontToBack.end(),
                               [&](const ClickTarget& t) { return t.id == *under; });
        if (it != frontToBack.end())
            hit = *it;
    } else {
        hit = target(at, frontToBack);
    }
    if (!hit || !plain || !hit->zoom || !hit->zoom->contains(at))
        return false;
    // Keeps the area as it was at the press, so the release is judged by it even if the window has
    // moved.
    pressed_ = Pressed{hit->id, *hit->zoom};
    return true;
}

GreenButtonGate::Release GreenButtonGate::up(Point at) {
    if (!pressed_)
        return {};
    const Pressed p = *pressed_;
    pressed_.reset();
    // The release belongs to the taken press even outside the area; it just names no window then.
    return {true, p.zoom.contains(at) ? std::optional(p.id) : std::nullopt};
}

} // namespace dovrane
