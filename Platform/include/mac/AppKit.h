#pragma once

// What AppKit does for an app's own windows on a Mac, and the screen facts it
// reads: the screens in screen space (origin bottom left of the main screen,
// y up), the pointer and modifier keys, the display's Reduce Motion and
// Reduce Transparency, the app's windows in the window server, the mouse
// events the window server sends them, global mouse monitors, key monitors,
// and the pictures of the app's windows that screen capture takes.
//
// Handlers run on the main thread.

#include "DovraneKit/Geometry.h"
#include "mac/CGEvent.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mac {

/// `NSScreen.screens`: frames in screen space, the main screen first.
std::vector<dovrane::Rect> NSScreenFrames();

/// One `NSScreen`, screen space.
struct NSScreen {
    dovrane::Rect frame;
    /// The frame less the menu bar and the Dock.
    dovrane::Rect visibleFrame;
    /// `deviceDescription["NSScreenNumber"]`.
    std::optional<std::uint32_t> number;
    /// `auxiliaryTopRightArea`: the menu bar's room right of the camera
    /// notch, relative to the frame; none on a display without a notch.
    std::optional<dovrane::Rect> auxiliaryTopRightArea{};
};
/// `NSScreen.screens`, the main screen first.
std::vector<NSScreen> NSScreens();
/// `NSApplicationDidChangeScreenParametersNotification`, on the main
/// queue: a display came, went or changed. Answers a token for
/// `removeScreenParametersObserver`.
std::uint64_t addScreenParametersObserver(std::function<void()> handler);
void removeScreenParametersObserver(std::uint64_t token);
/// `NSEvent.mouseLocation`, screen space.
dovrane::Point NSEventMouseLocation();
/// `NSEvent.modifierFlags`.
CGEventFlags NSEventModifierFlags();
/// `NSWorkspace.accessibilityDisplayShouldReduceMotion` and `…Transparency`.
bool accessibilityDisplayShouldReduceMotion();
bool accessibilityDisplayShouldReduceTransparency();

/// One window of this app as the window server keeps it.
struct AppWindow {
    /// Window-server space (origin top left of the main display, y down).
    dovrane::Rect frame;
    int level = 0;
    double alpha = 1;
    bool onScreen = false;
};
/// Registers a window; its number, none when the window server refuses.
std::optional<CGWindowID> windowServerAddWindow(const AppWindow& window);
/// `front` brings it to the front of its level.
void windowServerUpdateWindow(CGWindowID number, const AppWindow& window, bool front);
void windowServerRemoveWindow(CGWindowID number);
/// Orders the window just below `other` (a window of any app) within its
/// level; an unknown `other` leaves the order as it is.
void windowServerOrderWindowBelow(CGWindowID number, CGWindowID other);
/// The title the window list shows for the window.
void windowServerSetWindowTitle(CGWindowID number, const std::string& title);
/// `ignoresMouseEvents`: clicks go to the windows below it.
void windowServerSetIgnoresMouseEvents(CGWindowID number, bool ignores);

/// Makes the panel the app's key window, or takes that away: a key panel
/// gets the keyboard while the app stays in the background (a
/// non-activating panel), through the key handlers.
void windowServerSetKeyWindow(CGWindowID number, bool key);

/// `NSWindow.didChangeOcclusionStateNotification` for every window of
/// this app, on the main queue: `visible` is whether any of the window can
/// be seen (ordered in and not wholly covered). Answers a token for
/// `removeOcclusionHandler`.
std::uint64_t addOcclusionHandler(std::function<void(CGWindowID window, bool visible)> handler);
void removeOcclusionHandler(std::uint64_t token);

/// Mouse events the window server sends this app (their window under the
/// pointer among them). Answers a token for `removeMouseHandler`.
std::uint64_t addMouseHandler(std::function<void(const CGEvent&)> handler);
void removeMouseHandler(std::uint64_t token);
/// Key events the window server sends this app while one of its panels is
/// key. Answers a token for `removeKeyHandler`.
std::uint64_t addKeyHandler(std::function<void(const CGEvent&)> handler);
void removeKeyHandler(std::uint64_t token);
/// `NSEventMask`: one bit per event type, as `CGEventMaskBit`.
using NSEventMask = CGEventMask;
inline constexpr NSEventMask NSEventMaskLeftMouseDown = CGEventMaskBit(CGEventType::leftMouseDown);
inline constexpr NSEventMask NSEventMaskLeftMouseUp = CGEventMaskBit(CGEventType::leftMouseUp);
inline constexpr NSEventMask NSEventMaskRightMouseDown =
    CGEventMaskBit(CGEventType::rightMouseDown);
inline constexpr NSEventMask NSEventMaskRightMouseUp = CGEventMaskBit(CGEventType::rightMouseUp);
inline constexpr NSEventMask NSEventMaskMouseMoved = CGEventMaskBit(CGEventType::mouseMoved);
inline constexpr NSEventMask NSEventMaskLeftMouseDragged =
    CGEventMaskBit(CGEventType::leftMouseDragged);
inline constexpr NSEventMask NSEventMaskRightMouseDragged =
    CGEventMaskBit(CGEventType::rightMouseDragged);
inline constexpr NSEventMask NSEventMaskOtherMouseDown =
    CGEventMaskBit(CGEventType::otherMouseDown);
inline constexpr NSEventMask NSEventMaskOtherMouseUp = CGEventMaskBit(CGEventType::otherMouseUp);
inline constexpr NSEventMask NSEventMaskOtherMouseDragged =
    CGEventMaskBit(CGEventType::otherMouseDragged);

/// `NSEvent.addGlobalMonitorForEvents(matching:handler:)` for mouse events:
/// `handler` hears, on the main queue, every mouse event of a type in `mask`
/// that goes to another app (after the event taps: a swallowed event is
/// heard by none). The event is the window server's: its location in
/// window-server space (y down; `NSEventMouseLocation` gives screen space),
/// its modifier flags, button, click count and timestamp (seconds of
/// uptime). A monitor removed before a queued event runs does not hear it.
/// Answers a token for `NSEventRemoveMonitor`; 0 when none could be
/// installed (an empty mask).
std::uint64_t NSEventAddGlobalMonitorForEvents(NSEventMask mask,
                                               std::function<void(const CGEvent&)> handler);
/// A global monitor of left, right and other mouse down.
std::uint64_t NSEventAddGlobalMouseDownMonitor(std::function<void()> handler);
/// `NSEvent.addGlobalMonitorForEvents` with key down: `handler` hears every
/// key-down that goes to another app, on the main queue. 0 when none could
/// be installed.
std::uint64_t NSEventAddGlobalKeyDownMonitor(std::function<void(const CGEvent&)> handler);
/// `NSEvent.addLocalMonitorForEvents` with key down: `handler` hears every
/// key-down that goes to this app, on the main queue. The event goes on to
/// the app unchanged: a monitor here can watch keys, not swallow them.
std::uint64_t NSEventAddLocalKeyDownMonitor(std::function<void(const CGEvent&)> handler);
/// `NSEvent.addLocalMonitorForEvents(matching: .keyDown)` as AppKit gives
/// it: `handler` hears every key-down that goes to this app, on the main
/// queue, before the app's windows do, and answers the event to pass on or
/// none to consume it (then no later monitor and no window sees it). Local
/// monitors run in the order they were added. 0 when none could be installed.
std::uint64_t
NSEventAddLocalMonitorForKeyDown(std::function<std::optional<CGEvent>(const CGEvent&)> handler);
/// Removes a mouse or key monitor.
void NSEventRemoveMonitor(std::uint64_t token);

/// What renders this app's windows when the desktop's picture is taken:
/// PNG bytes of one window, none when it has none. One source per app.
void setWindowPictureSource(std::function<std::optional<std::string>(CGWindowID)> source);

/// One control of this app's windows as Accessibility sees it.
struct WindowControl {
    /// "AXButton", "AXCheckBox", "AXPopUpButton", ...
    std::string role;
    std::string title;
    std::string value;
    bool enabled = true;
    /// Window-server space.
    dovrane::Rect frame;
};
/// What answers Accessibility about the controls of this app's windows, on
/// the main queue: `list` gives a window's controls; `act` presses the one
/// titled so, or gives it a value, and answers whether it could. One source
/// per app.
struct WindowControlsSource {
    std::function<std::vector<WindowControl>(CGWindowID)> list;
    std::function<bool(CGWindowID, const std::string& title,
                       const std::optional<std::string>& value)>
        act;
};
void setWindowControlsSource(WindowControlsSource source);

} // namespace mac
