#pragma once

// Services many parts of the app share: bringing an app forward or
// launching it, a new instance, a new window through the app's own menu, the
// name to show for an app, and the Accessibility helpers with which the
// window model reads other apps' windows. They keep no state.
//
// The app actions run on the main thread. The Accessibility helpers may run
// on any thread; each call waits for the app to answer or for the messaging
// time-out, so the window model runs them on its per-app queues.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/WindowList.h"
#include "mac/Accessibility.h"
#include "mac/Dispatch.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::app {

// ---- app actions (main thread)

/// Brings the app forward, launching it when it does not run; beeps when no
/// app has this bundle identifier.
void activateApp(const std::string& bundleID);
/// Launches a further instance of the app; beeps without one.
void openNewInstance(const std::optional<std::string>& bundleID);
/// Asks the running app for a new window through its menus (on a global
/// queue), falling back to a new instance when no menu item could be pressed.
void pressNewWindow(mac::Scheduler& scheduler, mac::pid_t pid,
                    const std::optional<std::string>& bundleID);
/// The name to show for an app: the running app's name, else the installed
/// bundle's, else the bundle identifier; empty with neither.
std::string appDisplayName(const std::optional<std::string>& bundleID,
                           std::optional<mac::pid_t> pid);

/// Presses the app's "New Window" item, or else its Command+N item, skipping
/// the Apple menu and disabled items; whether an item was pressed.
bool pressNewWindowMenuItem(mac::pid_t pid);

// ---- Accessibility helpers (any thread)

/// The attribute's value when it is an element.
std::optional<mac::AXUIElement> axElementAttribute(const mac::AXUIElement& element,
                                                   std::string_view name);
/// "AXChildren" as elements; empty when it cannot be read.
std::vector<mac::AXUIElement> axChildren(const mac::AXUIElement& element);
/// "AXSubrole" is "AXStandardWindow".
bool isStandardWindow(const mac::AXUIElement& element);
/// The frame from "AXPosition" and "AXSize" (window-server space).
std::optional<Rect> axFrame(const mac::AXUIElement& element);
/// The window's number through the private call; none for failure or 0.
std::optional<std::uint32_t> axWindowNumber(const mac::AXUIElement& element);
/// The record of a standard window with a number and a frame; `isFocused`
/// when its number is `focusedID` (0 focuses nothing).
std::optional<WindowInfo> axWindowInfo(const mac::AXUIElement& element,
                                       const std::optional<std::string>& bundleID,
                                       std::uint32_t focusedID);
/// At most 16 active displays, in the window server's order.
std::vector<DisplayBounds> activeDisplays();

/// The 20-byte remote token of an element of a process: pid (bytes 0-3),
/// zero, 0x636F636F (8-11), element id (12-19), little-endian.
std::array<std::uint8_t, 20> remoteToken(mac::pid_t pid, std::uint64_t element);
/// The standard windows of a process on every Space, found by probing
/// element ids 0-999 through remote tokens, in id order. Gives up on the ids
/// left once 0.5 s of `clock`'s uptime have passed.
std::vector<mac::AXUIElement> axWindowsOfPid(mac::pid_t pid, const mac::Clock& clock);

} // namespace dovrane::app
