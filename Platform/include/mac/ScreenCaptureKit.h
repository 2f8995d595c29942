#pragma once

// ScreenCaptureKit as the thumbnails use it: the list of shareable windows,
// a content filter for one window, its content rectangle and point-to-pixel
// scale, and a single screenshot of it at a chosen pixel size. Both
// asynchronous calls answer on another thread, as the framework's
// completion handlers do, and fail without Screen Recording access. Also
// the system's memory-pressure events.
//
// Rectangles in points, window-server space (origin top left of the main
// display, y down).

#include "DovraneKit/Geometry.h"
#include "mac/CGEvent.h"
#include "mac/Dispatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mac {

/// A captured picture: 32-bit premultiplied ARGB pixels (in the machine's
/// byte order), row by row from the top, no padding.
struct CGImage {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> pixels;
};

/// One window ScreenCaptureKit can capture.
struct SCWindow {
    CGWindowID windowID = 0;
    dovrane::Rect frame;
    std::string title;
    /// The process that owns the window.
    std::int32_t owningPid = 0;
    bool onScreen = false;
};

struct SCShareableContent {
    std::vector<SCWindow> windows;
};

/// `SCContentFilter(desktopIndependentWindow:)`.
struct SCContentFilter {
    SCWindow window;
};

/// `SCShareableContent.info(for:)`.
struct SCShareableContentInfo {
    dovrane::Rect contentRect;
    double pointPixelScale = 1;
};

struct SCStreamConfiguration {
    int width = 0;
    int height = 0;
    bool showsCursor = true;
    bool ignoreShadowsSingleWindow = false;
};

/// `SCShareableContent.getExcludingDesktopWindows(_:onScreenWindowsOnly:)`:
/// `completion` runs on another thread with the content, or with none and
/// an error text.
void SCShareableContentGet(
    bool excludingDesktopWindows, bool onScreenWindowsOnly,
    std::function<void(std::optional<SCShareableContent>, std::string error)> completion);

SCShareableContentInfo SCShareableContentInfoFor(const SCContentFilter& filter);

/// `SCScreenshotManager.captureImage(contentFilter:configuration:)`:
/// `completion` runs on another thread with the picture at the
/// configuration's size, or with none and an error text.
void SCScreenshotManagerCaptureImage(
    const SCContentFilter& filter, const SCStreamConfiguration& configuration,
    std::function<void(std::optional<CGImage>, std::string error)> completion);

/// `DISPATCH_SOURCE_TYPE_MEMORYPRESSURE` for the warning and critical
/// levels: `handler` runs on `queue` at each such event. The source lives as
/// long as the returned token.
[[nodiscard]] std::shared_ptr<void> makeMemoryPressureSource(Queue& queue, Block handler);

} // namespace mac
