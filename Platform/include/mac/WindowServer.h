#pragma once

// The window server: its list of windows (front to back) as dictionaries with
// the `kCGWindow…` keys, the active displays, Spaces and the private calls
// the Parts make. Bounds are in window-server space (origin top left of the
// main display, y down).

#include "DovraneKit/Geometry.h"
#include "DovraneKit/PropertyList.h"
#include "mac/CGEvent.h"

#include <optional>
#include <string>
#include <vector>

namespace mac {

using CGDirectDisplayID = std::uint32_t;
using CGWindowListOption = std::uint32_t;
inline constexpr CGWindowListOption kCGWindowListOptionAll = 0;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenOnly = 1;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenAboveWindow = 2;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenBelowWindow = 4;
inline constexpr CGWindowListOption kCGWindowListOptionIncludingWindow = 8;
inline constexpr CGWindowListOption kCGWindowListExcludeDesktopElements = 16;
inline constexpr CGWindowID kCGNullWindowID = 0;

inline constexpr const char* kCGWindowNumber = "kCGWindowNumber";
inline constexpr const char* kCGWindowOwnerPID = "kCGWindowOwnerPID";
inline constexpr const char* kCGWindowOwnerName = "kCGWindowOwnerName";
inline constexpr const char* kCGWindowLayer = "kCGWindowLayer";
inline constexpr const char* kCGWindowIsOnscreen = "kCGWindowIsOnscreen";
inline constexpr const char* kCGWindowAlpha = "kCGWindowAlpha";
inline constexpr const char* kCGWindowBounds = "kCGWindowBounds";
inline constexpr const char* kCGWindowName = "kCGWindowName";

/// The window list; none when the window server cannot be asked.
std::optional<std::vector<dovrane::PlistMap>>
CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);
/// The descriptions of the given windows, in the given order.
std::vector<dovrane::PlistMap>
CGWindowListCreateDescriptionFromArray(const std::vector<CGWindowID>& windows);
/// A bounds dictionary {"X", "Y", "Width", "Height"} as a rectangle.
std::optional<dovrane::Rect>
CGRectMakeWithDictionaryRepresentation(const dovrane::PlistValue& value);

/// One active display as the window server and AppKit see it.
struct DisplayInfo {
    CGDirectDisplayID id = 0;
    /// Window-server space.
    dovrane::Rect bounds;
    bool main = false;
    double menuBarHeight = 0;
    double dockHeight = 0;
    /// Top safe-area inset (a notch), 0 without one.
    double safeTop = 0;
    std::optional<dovrane::Rect> auxiliaryTopRightArea;
    std::string uuid;
    std::vector<std::uint64_t> spaces;
    std::uint64_t currentSpace = 0;
    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

/// At most `maxDisplays` active displays in the window server's order.
std::vector<DisplayInfo> CGGetActiveDisplayList(std::size_t maxDisplays = 16);
CGDirectDisplayID CGMainDisplayID();
std::optional<dovrane::Rect> CGDisplayBounds(CGDirectDisplayID display);
/// The display's UUID string (`CGDisplayCreateUUIDFromDisplayID` + `CFUUIDCreateString`).
std::optional<std::string> CGDisplayUUIDString(CGDirectDisplayID display);

/// Screen Recording permission: the test never prompts; the request shows
/// macOS's prompt when not yet granted.
bool CGPreflightScreenCaptureAccess();
bool CGRequestScreenCaptureAccess();

using CGSConnectionID = std::int32_t;
CGSConnectionID CGSMainConnectionID();
/// "Display Identifier", "Spaces" ([{"ManagedSpaceID", "type"}]) and
/// "Current Space" per display.
std::vector<dovrane::PlistMap> CGSCopyManagedDisplaySpaces(CGSConnectionID connection);
/// The Spaces of the given windows (mask 6: other and user Spaces).
std::vector<std::uint64_t> CGSCopySpacesForWindows(CGSConnectionID connection, int mask,
                                                   const std::vector<CGWindowID>& windows);

} // namespace mac
