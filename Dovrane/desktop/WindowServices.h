#pragma once

// The narrow services the window code reaches the Mac through, in the
// window code's own values (no Platform type crosses them): other apps'
// windows through Accessibility, read and commanded, and the window
// server's list. Implemented once over `mac::` (MacWindowServices.h).
//
// Every call may come from any thread. The Accessibility calls wait for the
// app to answer or for the messaging time-out, so the window store runs them
// on its per-app queues.

#include "DovraneKit/GreenButtonGate.h"
#include "DovraneKit/Scheduling.h"
#include "DovraneKit/WindowList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dovrane {

/// What Accessibility tells about one window before a job acts on it.
struct AXState {
    /// Window-server space.
    Rect frame;
    /// "AXFullScreen" when the window has it as a Boolean.
    std::optional<bool> fullScreen;
    /// "AXSize" is settable.
    bool sizable = false;
    friend bool operator==(const AXState&, const AXState&) = default;
};

} // namespace dovrane

namespace dovrane::desktop {

/// A running app as the window code needs it.
struct RunningApp {
    std::int32_t pid = 0;
    std::optional<std::string> bundleID;
    /// A regular app, one with windows in the Dock's sense.
    bool regular = true;
    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

/// One entry of the window server's list, as far as the window store looks.
struct ListedWindow {
    std::uint32_t number = 0;
    std::int32_t owner = 0;
    /// None when the entry has no layer.
    std::optional<std::int64_t> layer;
    bool onScreen = false;
    friend bool operator==(const ListedWindow&, const ListedWindow&) = default;
};

/// What a window's record needs of the displays: their bounds in the
/// window server's order and the main display, taken from the screens'
/// snapshot once for a whole scan.
struct WindowDisplays {
    std::vector<DisplayBounds> displays;
    /// The display of a window that overlaps none.
    std::uint32_t main = 0;
};

/// A left mouse-down or mouse-up as an event tap meets it.
struct TapEvent {
    bool down = false;
    /// A process posted it.
    bool posted = false;
    /// The window under the pointer, 0 for none.
    std::uint32_t window = 0;
    /// Window-server space.
    Point at;
    /// Shift, Control, Option or Command is held.
    bool modified = false;
};

/// What a tap does with an event.
enum class TapVerdict {
    pass,
    /// The event never reaches the app.
    drop,
    /// The event passes with Option added.
    addOption,
};

/// Runs an event tap of left mouse-downs and mouse-ups on a thread of its
/// own of that name, calling `handle` there for each; none when the system
/// refuses the tap. A tap the system turned off for being slow is turned
/// on again. Dropping the handle (not from the tap's thread) removes the
/// tap and waits for its thread to end.
using LeftButtonTap = std::function<std::shared_ptr<void>(
    std::string threadName, std::function<TapVerdict(const TapEvent&)> handle)>;

/// Other apps' windows through Accessibility: observing an app, and reading
/// its windows into records.
class AXWindows {
public:
    /// A window and the element it was read from.
    using Found = std::vector<std::pair<WindowInfo, AXElement>>;
    /// An Accessibility notification: the element and the notification's
    /// name. Runs on the main thread.
    using Notice = std::function<void(const AXElement&, const std::string&)>;

    enum class Outcome {
        /// The app is observed.
        observing,
        /// The app did not answer or refused for now: try again later.
        retry,
        /// The app cannot tell of its windows: never try again.
        never,
    };
    struct Observation {
        Outcome outcome = Outcome::retry;
        /// Keeps the observation alive; dropping it (on the main thread)
        /// ends it.
        std::shared_ptr<void> handle;
    };

    virtual ~AXWindows() = default;
    /// `AXIsProcessTrusted`.
    virtual bool trusted() const = 0;
    /// The app's own element.
    virtual AXElement application(std::int32_t pid) const = 0;
    /// The time-out of every call this process makes, in seconds.
    virtual void setMessagingTimeout(float seconds) const = 0;
    /// Observes the app's window notifications.
    virtual Observation observe(std::int32_t pid, Notice notice) const = 0;
    /// Elements whose window numbers are known already: a window keeps its
    /// number for life, so it is not asked again.
    using Known = std::vector<std::pair<AXElement, std::uint32_t>>;

    /// The app's standard windows, with the `known` elements added (windows
    /// "AXWindows" misses, as those on other Spaces), each read once; none
    /// when the app cannot be read.
    virtual std::optional<Found> windows(std::int32_t pid, const Known& known,
                                         const std::optional<std::string>& bundleID,
                                         const WindowDisplays& displays) const = 0;
    /// The record of a standard window with a number and a frame; `number`
    /// when it is known already.
    virtual std::optional<WindowInfo> window(const AXElement& element,
                                             std::optional<std::uint32_t> number,
                                             const std::optional<std::string>& bundleID,
                                             const WindowDisplays& displays) const = 0;
    /// The window's number; none for failure or 0. With `standardOnly`,
    /// none for anything but a standard window.
    virtual std::optional<std::uint32_t> number(const AXElement& element,
                                                bool standardOnly) const = 0;
    /// The number of the app's focused window, 0 for none.
    virtual std::uint32_t focusedWindow(std::int32_t pid) const = 0;
    /// The standard windows of the app on every Space, in id order, giving
    /// up once 0.5 s of the clock's uptime have passed.
    virtual std::vector<AXElement> everySpace(std::int32_t pid, const Clock& clock) const = 0;
    /// What a job needs to know of the window; none when its frame cannot
    /// be read.
    virtual std::optional<AXState> state(const AXElement& window) const = 0;
    /// The window's frame alone (window-server space).
    virtual std::optional<Rect> frame(const AXElement& window) const = 0;
    /// The green (zoom) button's frame relative to the window's top-left
    /// corner; none without an enabled one.
    virtual std::optional<Rect> zoomOffset(const AXElement& window) const = 0;
};

/// Commands to other apps' windows through Accessibility.
class AXWindowCommands {
public:
    virtual ~AXWindowCommands() = default;
    /// Restores a minimised window, makes it main, raises it and brings its
    /// app forward.
    virtual void raise(const AXElement& window) const = 0;
    virtual void setMinimised(const AXElement& window, bool minimised) const = 0;
    /// Size, then position, then the size again only where the app refused
    /// it: an app that limits a window's size by the screen it is on gets
    /// the size once the window is where it goes.
    virtual void setFrame(const AXElement& window, Rect frame) const = 0;
    virtual void setPosition(const AXElement& window, Point origin) const = 0;
    /// Presses the window's close button.
    virtual void pressClose(const AXElement& window) const = 0;
};

/// The window server's list.
class WindowServerList {
public:
    virtual ~WindowServerList() = default;
    /// Every window; none when the list cannot be read.
    virtual std::optional<std::vector<ListedWindow>> all() const = 0;
    /// The on-screen windows front to back as click targets; none when the
    /// list cannot be read.
    virtual std::optional<std::vector<ClickTarget>> targets() const = 0;
    /// The numbers of the on-screen windows, desktop elements excluded.
    virtual std::set<std::uint32_t> onScreen() const = 0;
    /// The frame of one window: one description, no Accessibility call, so
    /// that it can run at the mouse rate.
    virtual std::optional<Rect> bounds(std::uint32_t window) const = 0;
};

} // namespace dovrane::desktop
