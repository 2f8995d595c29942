#pragma once

// Core Graphics events as the programs see them: a keyboard or mouse event
// with its type, flags, numbered fields and Unicode string. A `CGEvent` is a
// plain value here; where macOS hands out a reference that a tap callback
// changes in place, the callback takes the value and returns the event to pass
// on (or none to swallow it).

#include "DovraneKit/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mac {

using pid_t = std::int32_t;
using CGWindowID = std::uint32_t;
using CGKeyCode = std::uint16_t;
using CGEventFlags = std::uint64_t;

/// Event types by number.
enum class CGEventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    /// Told to a tap that the system disabled because it answered too late.
    tapDisabledByTimeout = 0xFFFFFFFE,
    /// Told to a tap that was disabled by the user.
    tapDisabledByUserInput = 0xFFFFFFFF,
};

inline constexpr CGEventType kCGEventTapDisabledByTimeout = CGEventType::tapDisabledByTimeout;
inline constexpr CGEventType kCGEventTapDisabledByUserInput = CGEventType::tapDisabledByUserInput;

/// A tap's event mask: one bit per type; types of 64 and more have no bit.
using CGEventMask = std::uint64_t;
constexpr CGEventMask CGEventMaskBit(CGEventType type) {
    const auto n = static_cast<std::uint32_t>(type);
    return n < 64 ? CGEventMask{1} << n : 0;
}

/// The numbered integer fields the programs read and write.
enum class CGEventField : std::uint32_t {
    mouseEventClickState = 1,
    mouseEventButtonNumber = 3,
    keyboardEventAutorepeat = 8,
    keyboardEventKeycode = 9,
    keyboardEventKeyboardType = 10,
    eventSourceUnixProcessID = 41,
    eventSourceUserData = 42,
    eventSourceStateID = 45,
    mouseEventWindowUnderMousePointer = 91,
};

inline constexpr CGEventField kCGMouseEventClickState = CGEventField::mouseEventClickState;
inline constexpr CGEventField kCGMouseEventButtonNumber = CGEventField::mouseEventButtonNumber;
inline constexpr CGEventField kCGKeyboardEventAutorepeat = CGEventField::keyboardEventAutorepeat;
inline constexpr CGEventField kCGKeyboardEventKeycode = CGEventField::keyboardEventKeycode;
inline constexpr CGEventField kCGKeyboardEventKeyboardType =
    CGEventField::keyboardEventKeyboardType;
inline constexpr CGEventField kCGEventSourceUnixProcessID = CGEventField::eventSourceUnixProcessID;
inline constexpr CGEventField kCGEventSourceUserData = CGEventField::eventSourceUserData;
inline constexpr CGEventField kCGEventSourceStateID = CGEventField::eventSourceStateID;
inline constexpr CGEventField kCGMouseEventWindowUnderMousePointer =
    CGEventField::mouseEventWindowUnderMousePointer;

/// Which state an event source keeps: its own (private), the combined
/// session state, or the HID system state that hardware events come from.
enum class CGEventSourceStateID : std::int32_t {
    privateState = -1,
    combinedSessionState = 0,
    hidSystemState = 1,
};

/// Flag bits: the device bits of the eight modifier keys are `dovrane::Mods`;
/// these are the family and state bits.
namespace flags {
inline constexpr CGEventFlags alphaShift = 0x10000; ///< caps lock
inline constexpr CGEventFlags shift = 0x20000;
inline constexpr CGEventFlags control = 0x40000;
inline constexpr CGEventFlags alternate = 0x80000; ///< Option
inline constexpr CGEventFlags command = 0x100000;
inline constexpr CGEventFlags numericPad = 0x200000;
inline constexpr CGEventFlags secondaryFn = 0x800000;
} // namespace flags

/// One event. Hardware events carry source pid 0 and the HID system state;
/// posted events carry the poster's pid and its source's state.
struct CGEvent {
    CGEventType type = CGEventType::null;
    CGEventFlags flags = 0;
    CGKeyCode keycode = 0;
    bool autorepeat = false;
    std::int64_t keyboardType = 0;
    pid_t sourcePid = 0;
    std::int64_t userData = 0;
    CGEventSourceStateID sourceState = CGEventSourceStateID::hidSystemState;
    /// UTF-16 units typed by a key event (at most 20 are kept, as on macOS).
    std::u16string unicode;
    /// Window-server space (y down).
    dovrane::Point location;
    std::int64_t mouseButton = 0;
    /// The click count of a mouse-down or mouse-up (1 single, 2 double, ...).
    std::int64_t clickState = 0;
    CGWindowID windowUnderPointer = 0;
    /// Seconds of uptime at which the event was made.
    double timestamp = 0;

    friend bool operator==(const CGEvent&, const CGEvent&) = default;
};

/// The integer value of a field (0 for a field the event does not carry).
std::int64_t CGEventGetIntegerValueField(const CGEvent& event, CGEventField field);
void CGEventSetIntegerValueField(CGEvent& event, CGEventField field, std::int64_t value);

inline CGEventFlags CGEventGetFlags(const CGEvent& event) {
    return event.flags;
}
inline void CGEventSetFlags(CGEvent& event, CGEventFlags f) {
    event.flags = f;
}
inline CGEventType CGEventGetType(const CGEvent& event) {
    return event.type;
}
inline void CGEventSetType(CGEvent& event, CGEventType type) {
    event.type = type;
}
inline dovrane::Point CGEventGetLocation(const CGEvent& event) {
    return event.location;
}

/// Sets the typed units (at most 20 are kept).
void CGEventKeyboardSetUnicodeString(CGEvent& event, std::u16string_view units);
/// At most `maxLength` units of the typed string.
std::u16string CGEventKeyboardGetUnicodeString(const CGEvent& event, std::size_t maxLength);

/// An event source: stamps the events made from it with its state.
struct CGEventSource {
    CGEventSourceStateID state = CGEventSourceStateID::hidSystemState;
    std::int64_t userData = 0;
};

std::optional<CGEventSource> CGEventSourceCreate(CGEventSourceStateID state);

/// A key down or key up event from a source (or none), stamped with this
/// process as its poster.
std::optional<CGEvent> CGEventCreateKeyboardEvent(const std::optional<CGEventSource>& source,
                                                  CGKeyCode key, bool keyDown);
/// A mouse event at a point in window-server space.
std::optional<CGEvent> CGEventCreateMouseEvent(const std::optional<CGEventSource>& source,
                                               CGEventType type, dovrane::Point location,
                                               std::int64_t button);

} // namespace mac
