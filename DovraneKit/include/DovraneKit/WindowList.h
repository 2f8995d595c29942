#pragma once

// The list of every normal window of the regular apps, as the main app's
// window store keeps it, and the small decisions around it.
//
// Frames are in window-server space (origin top-left of the primary
// display, y down). Everything here is a pure function of its arguments.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/RawEnum.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace dovrane {

/// One window of another app. Identified by `id`: lists hold at most one
/// record per id in normal use, and lookups take the first.
struct WindowInfo {
    /// The window server's window number.
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    /// Nothing for an app without a bundle identifier.
    std::optional<std::string> bundleID;
    std::string title;
    /// Window-server space.
    Rect frame;
    /// Minimised into the Dock.
    bool isMinimised = false;
    bool isFocused = false;
    /// The display holding most of the window (`displayContaining`).
    std::uint32_t displayID = 0;

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

namespace windowevent {
/// A window appeared.
struct Created {
    WindowInfo window;
    friend bool operator==(const Created&, const Created&) = default;
};
/// A window's title, frame, minimised state or display changed.
struct Updated {
    WindowInfo window;
    friend bool operator==(const Updated&, const Updated&) = default;
};
/// That window got the focus.
struct Focused {
    std::uint32_t id = 0;
    friend bool operator==(const Focused&, const Focused&) = default;
};
/// That app quit.
struct AppTerminated {
    std::int32_t pid = 0;
    friend bool operator==(const AppTerminated&, const AppTerminated&) = default;
};
/// A full rescan of one app found exactly these windows.
struct Reconcile {
    std::int32_t pid = 0;
    std::vector<WindowInfo> live;
    friend bool operator==(const Reconcile&, const Reconcile&) = default;
};
} // namespace windowevent

/// A change to the window list.
using WindowEvent = std::variant<windowevent::Created, windowevent::Updated, windowevent::Focused,
                                 windowevent::AppTerminated, windowevent::Reconcile>;

/// What to do about an app whose windows may be out of date.
DOVRANE_RAW_ENUM(ResyncAction,
                 /// Rescan the app's windows.
                 reconcile,
                 /// The app is gone; drop its windows.
                 terminated);

/// The list after `event`. Surviving windows keep their positions; new ones
/// go to the end. Pass a WindowEvent, or call it as `dovrane::apply`: with a
/// bare case and a std::vector, argument lookup prefers `std::apply`.
std::vector<WindowInfo> apply(const WindowEvent& event, std::vector<WindowInfo> windows);
/// The list after rescans of several apps, as after each in turn, in one
/// pass over it.
std::vector<WindowInfo> apply(std::span<const windowevent::Reconcile> rescans,
                              std::vector<WindowInfo> windows);

/// The apps whose windows need a rescan (a listed window the window server
/// no longer reports) or are gone (the process no longer runs). `watched`
/// are the processes observed, `alive` the window numbers the window server
/// reports. `isRunning` is asked once per process, in no fixed order.
std::map<std::int32_t, ResyncAction> staleApps(std::span<const WindowInfo> windows,
                                               const std::set<std::int32_t>& watched,
                                               const std::set<std::uint32_t>& alive,
                                               const std::function<bool(std::int32_t)>& isRunning);

/// Seconds to wait before trying again to observe an app that failed
/// `attempts` times in a row: 0.25, 0.5, 1, 2, then 5 doubling up to 300.
double axRetryDelay(int attempts);

/// An element of another app through Accessibility, as the window code holds
/// it: equal elements are the same object. A plain value, cheap to copy and
/// to hand to other threads.
struct AXElement {
    std::int32_t pid = 0;
    std::uint64_t id = 0;
    friend bool operator==(const AXElement&, const AXElement&) = default;
};

/// A display as far as `displayContaining` needs it.
struct DisplayBounds {
    std::uint32_t id = 0;
    /// Window-server space.
    Rect bounds;
    friend bool operator==(const DisplayBounds&, const DisplayBounds&) = default;
};

/// The display whose bounds overlap `frame` most (the first of equals), or
/// nothing when none overlaps it. Rectangles that only touch do not overlap.
std::optional<std::uint32_t> displayContaining(const Rect& frame,
                                               std::span<const DisplayBounds> displays);

} // namespace dovrane
