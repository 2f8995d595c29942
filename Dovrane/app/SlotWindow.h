#pragma once

// The window of a window slot as the slot sees it; the views build it.
// Apart from the slot so that the views can implement it without the
// controllers' platform headers.

#include "DovraneKit/Geometry.h"

#include <functional>

namespace dovrane::app {

/// The window a slot shows; the views build it.
class SlotWindow {
public:
    virtual ~SlotWindow() = default;
    /// Screen space (origin bottom left of the main screen, y up).
    virtual Rect frame() const = 0;
    virtual void setFrameOrigin(Point origin) = 0;
    virtual bool isVisible() const = 0;
    virtual bool isKeyWindow() const = 0;
    /// Raised above other apps' windows (floating) or back to normal.
    virtual void setFloating(bool floating) = 0;
    virtual void makeKeyAndOrderFront() = 0;
    /// Lays the window out and draws it once where nobody sees it, so
    /// that its first showing finds its fonts and pictures ready.
    virtual void drawAhead() = 0;
    /// Hides the window; it is kept.
    virtual void close() = 0;
    /// Called each time the window becomes key.
    virtual void setDidBecomeKey(std::function<void()> handler) = 0;
};

} // namespace dovrane::app
