#pragma once

// App actions many parts of the app share, over the Mac: bringing an app
// forward or launching it, a new instance, a new window through the app's
// own menu, the name to show for an app, and the small Accessibility
// helpers the desktop's other services read elements with. They keep no
// state.
//
// The app actions run on the main thread. The Accessibility helpers may run
// on any thread; each call waits for the app to answer or for the messaging
// time-out.

#include "DovraneKit/Geometry.h"
#include "mac/Accessibility.h"
#include "mac/Dispatch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::desktop {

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

/// The attribute's value when it holds a `T`; none when it cannot be read
/// or holds another kind.
template <typename T>
std::optional<T> axAttribute(const mac::AXUIElement& element, std::string_view name) {
    mac::AXValue value;
    if (mac::AXUIElementCopyAttributeValue(element, name, value) != mac::kAXErrorSuccess)
        return std::nullopt;
    if (const T* v = std::get_if<T>(&value))
        return *v;
    return std::nullopt;
}
/// The attribute's value when it is an element.
std::optional<mac::AXUIElement> axElementAttribute(const mac::AXUIElement& element,
                                                   std::string_view name);
/// "AXChildren" as elements; empty when it cannot be read.
std::vector<mac::AXUIElement> axChildren(const mac::AXUIElement& element);
/// The frame from "AXPosition" and "AXSize" (window-server space).
std::optional<Rect> axFrame(const mac::AXUIElement& element);

} // namespace dovrane::desktop
