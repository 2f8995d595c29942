#pragma once

// One snapshot of the displays, and the one place that converts between the
// two spaces: window-server space (origin top left of the primary display,
// y down) for other apps' windows, the displays and the pointer, and screen
// space (origin bottom left of the primary display, y up) for the app's own
// panels. The main app reads the Mac once per change and hands this out;
// everything else asks it rather than the Mac.
//
// Plain value, no lock: the owner serialises calls.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/SnappingGeometry.h"
#include "DovraneKit/TaskbarPrefs.h"
#include "DovraneKit/WindowList.h"

#include <cstdint>
#include <vector>

namespace dovrane {

/// One display as the window server reports it: what a snapshot is made of.
struct DisplayFacts {
    std::uint32_t id = 0;
    /// Window-server space.
    Rect bounds;
    /// The display with the menu bar (`NSScreen.main`'s, the first screen).
    bool main = false;
    double menuBarHeight = 0;
    double dockHeight = 0;
    /// Top safe-area inset (a camera housing), 0 without one.
    double safeTop = 0;
    friend bool operator==(const DisplayFacts&, const DisplayFacts&) = default;
};

/// The taskbar's bars as the work areas leave room for them.
struct ScreenBars {
    /// Screen space, one per bar, on whichever display holds its centre.
    std::vector<Rect> frames;
    BarPosition position = BarPosition::bottom;
    friend bool operator==(const ScreenBars&, const ScreenBars&) = default;
};

/// One display of a snapshot, in both spaces.
struct Screen {
    std::uint32_t id = 0;
    bool main = false;
    /// Window-server space: the display, and it less the menu bar and the Dock.
    Rect bounds;
    Rect visible;
    /// `visible` less the bar on this display (`workArea`), window-server space.
    Rect work;
    /// Screen space: `NSScreen.frame` and `NSScreen.visibleFrame`.
    Rect frame;
    Rect visibleFrame;
    /// Height of the top safe-area inset; 0 for none.
    double safeTop = 0;
    friend bool operator==(const Screen&, const Screen&) = default;
};

class Screens {
public:
    Screens() = default;
    /// `displays` in the window server's order.
    explicit Screens(std::vector<DisplayFacts> displays, ScreenBars bars = {});

    /// The same displays with the work areas left for `bars`.
    Screens withBars(ScreenBars bars) const;
    const ScreenBars& bars() const { return bars_; }
    const std::vector<DisplayFacts>& facts() const { return facts_; }

    /// The window server's order.
    const std::vector<Screen>& all() const { return screens_; }
    /// `NSScreen.screens`' order: the main one first, then the others in the
    /// window server's order.
    std::vector<Screen> mainFirst() const;
    /// Screen space, `mainFirst` order.
    std::vector<Rect> frames() const;
    std::vector<Rect> visibleFrames() const;

    /// The main display's height (the first display's when none is marked
    /// main): the axis the two spaces flip about. 0 without displays.
    double primaryHeight() const { return primaryHeight_; }

    /// Between the spaces; each is its own inverse.
    Rect toWindowServer(const Rect& screenRect) const;
    Rect toScreen(const Rect& windowServerRect) const;
    Point toWindowServer(Point screenPoint) const;
    Point toScreen(Point windowServerPoint) const;

    /// The display whose bounds hold the window-server point (half-open), or
    /// none.
    const Screen* at(Point windowServerPoint) const;
    /// The display whose frame holds the screen-space point, or none.
    const Screen* atScreenPoint(Point screenPoint) const;
    /// The display whose bounds overlap `windowServerRect` most (the first of
    /// equals, as `displayContaining`), or none when none overlaps it.
    const Screen* holdingMost(const Rect& windowServerRect) const;
    const Screen* byId(std::uint32_t id) const;
    /// The main display; the first when none is marked main; none without
    /// displays.
    const Screen* main() const;

    /// The displays as the window code measures them, sorted by left edge.
    std::vector<DisplayArea> areas() const;
    /// The displays' bounds in the window server's order.
    std::vector<DisplayBounds> bounds() const;

    friend bool operator==(const Screens&, const Screens&) = default;

private:
    std::vector<DisplayFacts> facts_;
    ScreenBars bars_;
    std::vector<Screen> screens_;
    double primaryHeight_ = 0;
};

} // namespace dovrane
