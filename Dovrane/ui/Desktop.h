#pragma once

// What the toolkit takes from the Mac it runs on: the screens, the pointer,
// the modifier keys, the display's Reduce Motion and Reduce Transparency,
// the clock and the main queue's timers, the window server (every panel is a
// window of the app there) and global mouse monitors. The app hands in one
// over the simulated Mac; tests hand in their own. Views never reach a `mac`
// service but through this.
//
// Screen space throughout: origin at the bottom left of the main screen,
// y up. Main thread only.

#include "DovraneKit/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::ui {

class Panel;

/// A mouse event of the Mac as a panel receives it.
struct MouseEvent {
    enum class Kind { down, up, moved, dragged } kind = Kind::down;
    /// 0 left, 1 right, 2 other.
    int button = 0;
    /// Screen space.
    Point location;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    /// The screens' frames in `NSScreen.screens` order, the main one first.
    virtual std::vector<Rect> screens() = 0;
    /// Their visible frames (less the menu bar and the Dock), in that order.
    virtual std::vector<Rect> visibleFrames() { return screens(); }
    /// The main screen's height, about which the spaces flip; 0 without
    /// screens.
    virtual double primaryHeight() {
        const std::vector<Rect> all = screens();
        return all.empty() ? 0 : all.front().height();
    }
    virtual Point pointer() = 0;
    /// The Mac's modifier flags (`NSEvent.modifierFlags`).
    virtual std::uint64_t modifierFlags() = 0;
    virtual bool reduceMotion() = 0;
    virtual bool reduceTransparency() = 0;

    /// Seconds of the injected clock.
    virtual double now() = 0;
    /// Runs `block` on the main queue `seconds` from now.
    virtual void after(double seconds, std::function<void()> block) = 0;

    /// Registers a panel as a window of the app; answers its window number.
    virtual std::uint32_t addPanel(Panel& panel) = 0;
    /// The panel's window as it now is: frame (screen space), level, alpha,
    /// ordered in or out; `front` brings it to the front of its level.
    virtual void updatePanel(std::uint32_t window, const Rect& frame, int level, double alpha,
                             bool onScreen, bool front) = 0;
    virtual void removePanel(std::uint32_t window) = 0;
    /// Orders the panel's window just below another window (of any app);
    /// where the Mac cannot, it stays where ordering in put it.
    virtual void orderPanelBelow(std::uint32_t window, std::uint32_t other) {
        (void)window;
        (void)other;
    }
    /// The title the window server lists the panel's window under.
    virtual void titlePanel(std::uint32_t window, const std::string& title) = 0;
    /// Lets clicks at the panel through to the windows below it.
    virtual void setPanelIgnoresMouse(std::uint32_t, bool) {}
    /// The panel became the app's key window (it gets the keyboard though
    /// the app stays in the background), or stopped being it.
    virtual void setPanelKey(std::uint32_t, bool) {}

    /// The file of a screen's desktop picture (`desktopImageURL(for:)`), by
    /// the screen's place in `screens()`; none without one.
    virtual std::optional<std::string> desktopPicture(std::size_t screen) {
        (void)screen;
        return std::nullopt;
    }

    /// A global monitor: `handler` hears every mouse-down that goes to
    /// another application. Answers a token for `removeMonitor`, or 0 when
    /// the Mac gives none.
    virtual std::uint64_t addGlobalMouseDownMonitor(std::function<void()> handler) = 0;
    virtual void removeMonitor(std::uint64_t token) = 0;
    /// A key-down monitor: `handler` hears the virtual key code of every
    /// key pressed in another application (`global`) or in this one. Answers
    /// a token for `removeMonitor`, or 0 when the Mac gives none.
    virtual std::uint64_t addKeyDownMonitor(bool /*global*/, std::function<void(int)> /*handler*/) {
        return 0;
    }
    /// A local key-down monitor that takes the key: `handler` gets the Mac
    /// key code and modifier flags (sided bits kept) of each key pressed in
    /// this app, and the key goes no further: no text field, button or menu
    /// of the app sees it. Answers a token for `removeMonitor`, or 0.
    virtual std::uint64_t
    addKeyDownCatcher(std::function<void(std::uint16_t code, std::uint64_t flags)> /*handler*/) {
        return 0;
    }
};

} // namespace dovrane::ui
