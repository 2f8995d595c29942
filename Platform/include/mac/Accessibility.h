#pragma once

// The Accessibility API: elements of other apps, their attributes and
// actions, observers, trust, and the two private calls the window model uses
// (`_AXUIElementGetWindow`, `_AXUIElementCreateWithRemoteToken`).
//
// Calls block until the app answers or the element's messaging time-out
// passes (then `kAXErrorCannotComplete`); they may be made from any thread.
// Without Accessibility trust every call answers `kAXErrorAPIDisabled`.

#include "DovraneKit/Geometry.h"
#include "mac/CGEvent.h"
#include "mac/RunLoopSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mac {

using AXError = std::int32_t;
inline constexpr AXError kAXErrorSuccess = 0;
inline constexpr AXError kAXErrorFailure = -25200;
inline constexpr AXError kAXErrorIllegalArgument = -25201;
inline constexpr AXError kAXErrorInvalidUIElement = -25202;
inline constexpr AXError kAXErrorInvalidUIElementObserver = -25203;
inline constexpr AXError kAXErrorCannotComplete = -25204;
inline constexpr AXError kAXErrorAttributeUnsupported = -25205;
inline constexpr AXError kAXErrorActionUnsupported = -25206;
inline constexpr AXError kAXErrorNotificationUnsupported = -25207;
inline constexpr AXError kAXErrorNotImplemented = -25208;
inline constexpr AXError kAXErrorNotificationAlreadyRegistered = -25209;
inline constexpr AXError kAXErrorNotificationNotRegistered = -25210;
inline constexpr AXError kAXErrorAPIDisabled = -25211;
inline constexpr AXError kAXErrorNoValue = -25212;

/// An element of an app: equal elements are the same object (`CFEqual`).
/// A plain value; cheap to copy and to hand to other threads.
struct AXUIElement {
    pid_t pid = 0;
    std::uint64_t id = 0;
    friend bool operator==(const AXUIElement&, const AXUIElement&) = default;
};
using AXUIElementRef = AXUIElement;

inline bool CFEqual(const AXUIElement& a, const AXUIElement& b) {
    return a == b;
}

/// A file URL value ("AXURL").
struct AXURL {
    std::string path;
    friend bool operator==(const AXURL&, const AXURL&) = default;
};

/// An attribute's value. Points and sizes are what `AXValueCreate` wraps.
using AXValue =
    std::variant<std::monostate, bool, std::int64_t, double, std::string, dovrane::Point,
                 dovrane::Size, AXUIElement, std::vector<AXUIElement>, AXURL>;

inline AXValue AXValueCreate(dovrane::Point p) {
    return p;
}
inline AXValue AXValueCreate(dovrane::Size s) {
    return s;
}

AXUIElement AXUIElementCreateApplication(pid_t pid);
AXUIElement AXUIElementCreateSystemWide();

AXError AXUIElementCopyAttributeValue(const AXUIElement& element, std::string_view attribute,
                                      AXValue& value);
/// One attribute's answer in a multiple-attribute read: its value, or the
/// error that kept it (macOS puts an error value in its place).
struct AXAttributeValue {
    AXError error = kAXErrorSuccess;
    AXValue value;
    friend bool operator==(const AXAttributeValue&, const AXAttributeValue&) = default;
};
using AXCopyMultipleAttributeOptions = std::uint32_t;
/// Stop at the first attribute that fails and answer its error.
inline constexpr AXCopyMultipleAttributeOptions kAXCopyMultipleAttributeOptionStopOnError = 0x1;

/// The values of several attributes of one element in one message to the
/// app, in the order asked. Without `kAXCopyMultipleAttributeOptionStopOnError`
/// an attribute that fails gives its error in its place and the call still
/// succeeds; the call itself fails only when the element or its app cannot
/// be reached.
AXError AXUIElementCopyMultipleAttributeValues(const AXUIElement& element,
                                               std::span<const std::string_view> attributes,
                                               AXCopyMultipleAttributeOptions options,
                                               std::vector<AXAttributeValue>& values);
AXError AXUIElementSetAttributeValue(const AXUIElement& element, std::string_view attribute,
                                     const AXValue& value);
AXError AXUIElementIsAttributeSettable(const AXUIElement& element, std::string_view attribute,
                                       bool& settable);
AXError AXUIElementPerformAction(const AXUIElement& element, std::string_view action);
AXError AXUIElementCopyActionNames(const AXUIElement& element, std::vector<std::string>& names);
AXError AXUIElementGetPid(const AXUIElement& element, pid_t& pid);
/// Seconds to wait for the app; on the system-wide element it is the default
/// for every element of this process. 0 restores the default (6 s).
AXError AXUIElementSetMessagingTimeout(const AXUIElement& element, float seconds);

/// The window-server number of a window element.
AXError _AXUIElementGetWindow(const AXUIElement& element, CGWindowID& number);
/// The element a 20-byte remote token names (pid in bytes 0-3, element id in
/// bytes 12-19, little-endian), when it exists.
std::optional<AXUIElement> _AXUIElementCreateWithRemoteToken(std::span<const std::uint8_t> token);

bool AXIsProcessTrusted();
/// With `prompt`, macOS shows its Accessibility prompt when not trusted.
bool AXIsProcessTrustedWithOptions(bool prompt);

class AXObserver;
using AXObserverRef = std::shared_ptr<AXObserver>;
using AXObserverCallback = std::function<void(
    const AXObserverRef& observer, const AXUIElement& element, const std::string& notification)>;

/// An observer of one app. Its callback runs on the run loop that holds its
/// source (`AXObserverGetRunLoopSource`); until then on the thread that made
/// the change known to this process. It holds no lock of the platform layer,
/// so it may call Accessibility again.
AXError AXObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef& observer);
AXError AXObserverAddNotification(const AXObserverRef& observer, const AXUIElement& element,
                                  std::string_view notification);
CFRunLoopSourceRef AXObserverGetRunLoopSource(const AXObserverRef& observer);
AXError AXObserverRemoveNotification(const AXObserverRef& observer, const AXUIElement& element,
                                     std::string_view notification);

} // namespace mac
