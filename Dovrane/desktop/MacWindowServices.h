#pragma once

// The window services over the Mac: Accessibility for other apps' windows
// and the window server's list. The root makes one of each; the parts'
// factories that the tests build with make their own.

#include "DovraneKit/PropertyList.h"
#include "DovraneKit/Screens.h"
#include "desktop/WindowServices.h"
#include "mac/Accessibility.h"
#include "mac/Dispatch.h"
#include "mac/EventTaps.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace dovrane::desktop {

class MacAXWindows final : public AXWindows {
public:
    /// Observers' notices reach the scheduler's main run loop.
    explicit MacAXWindows(mac::Scheduler& scheduler)
        : scheduler_(scheduler) {}

    bool trusted() const override;
    AXElement application(std::int32_t pid) const override;
    void setMessagingTimeout(float seconds) const override;
    Observation observe(std::int32_t pid, Notice notice) const override;
    std::optional<Found> windows(std::int32_t pid, const Known& known,
                                 const std::optional<std::string>& bundleID,
                                 const WindowDisplays& displays) const override;
    std::optional<WindowInfo> window(const AXElement& element, std::optional<std::uint32_t> number,
                                     const std::optional<std::string>& bundleID,
                                     const WindowDisplays& displays) const override;
    std::optional<std::uint32_t> number(const AXElement& element, bool standardOnly) const override;
    std::uint32_t focusedWindow(std::int32_t pid) const override;
    std::vector<AXElement> everySpace(std::int32_t pid, const Clock& clock) const override;
    std::optional<AXState> state(const AXElement& window) const override;
    std::optional<Rect> frame(const AXElement& window) const override;
    std::optional<Rect> zoomOffset(const AXElement& window) const override;

private:
    /// Whether a window's "AXSize" is settable, asked once per window: an
    /// app makes a window resizable or not as it opens it, and a snap then
    /// reads the window's state in one message. Any thread.
    struct Sizable {
        std::mutex mutex;
        std::map<std::pair<std::int32_t, std::uint64_t>, bool> known;
    };
    std::optional<bool> knownSizable(const AXElement& window) const;
    void keepSizable(const AXElement& window, bool sizable) const;

    mac::Scheduler& scheduler_;
    std::shared_ptr<Sizable> sizable_ = std::make_shared<Sizable>();
};

class MacAXWindowCommands final : public AXWindowCommands {
public:
    void raise(const AXElement& window) const override;
    void setMinimised(const AXElement& window, bool minimised) const override;
    void setFrame(const AXElement& window, Rect frame) const override;
    void setPosition(const AXElement& window, Point origin) const override;
    void pressClose(const AXElement& window) const override;
};

class MacWindowServerList final : public WindowServerList {
public:
    std::optional<std::vector<ListedWindow>> all() const override;
    std::optional<std::vector<ClickTarget>> targets() const override;
    std::set<std::uint32_t> onScreen() const override;
    std::optional<Rect> bounds(std::uint32_t window) const override;
};

/// A left mouse-down or mouse-up as `handle` would have it: the event as it
/// passes, or none when it is dropped; any other event passes.
std::optional<mac::CGEvent>
leftButtonEvent(mac::CGEventType type, mac::CGEvent event,
                const std::function<TapVerdict(const TapEvent&)>& handle);
/// The left-button tap over the system's event taps (`LeftButtonTap`).
std::shared_ptr<void> runLeftButtonTap(std::string threadName,
                                       std::function<TapVerdict(const TapEvent&)> handle);

/// The element as the Mac names it, and back.
inline mac::AXUIElement macElement(const AXElement& e) {
    return {e.pid, e.id};
}
inline AXElement element(const mac::AXUIElement& e) {
    return {e.pid, e.id};
}

/// The displays of a window's record, from the screens' snapshot.
WindowDisplays windowDisplays(const Screens& screens);

// ---- the reads behind the services (any thread)

/// The record of a standard window with a number and a frame; `isFocused`
/// when its number is `focusedID` (0 focuses nothing). One message to the
/// app for the attributes, and one for the number unless it is `known`.
std::optional<WindowInfo> axWindowInfo(const mac::AXUIElement& element,
                                       const std::optional<std::string>& bundleID,
                                       std::uint32_t focusedID, const WindowDisplays& displays,
                                       std::optional<std::uint32_t> known = std::nullopt);
/// The 20-byte remote token of an element of a process: pid (bytes 0-3),
/// zero, 0x636F636F (8-11), element id (12-19), little-endian.
std::array<std::uint8_t, 20> remoteToken(mac::pid_t pid, std::uint64_t element);
/// The standard windows of a process on every Space, found by probing
/// element ids 0-999 through remote tokens, in id order. Gives up on the ids
/// left once 0.5 s of `clock`'s uptime have passed.
std::vector<mac::AXUIElement> axWindowsOfPid(mac::pid_t pid, const Clock& clock);
/// One entry of the window server's list as a target: a window number, a
/// layer from 0 to 24, an alpha above 0 when it is a number, and bounds.
std::optional<ClickTarget> zOrderTarget(const PlistMap& entry);

} // namespace dovrane::desktop
