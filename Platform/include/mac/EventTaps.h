#pragma once

// Event taps and posting. A tap sees the events that pass its location after
// it was created, in placement order; an active tap may pass, change or
// swallow each one, a listen-only tap only looks. A tap lives on the thread
// whose run loop serves its port (see `CFMachPortCreateRunLoopSource`): its
// callback always runs there, and the system waits for an active tap's verdict
// only so long; a tap that answers too late is disabled and told so with an
// event of type `kCGEventTapDisabledByTimeout`.
//
// Threads: a tap's callback runs on the run loop that holds its port's source
// (`CFRunLoopAddSource`), one event at a time; until the source is on a run
// loop it runs on the thread that delivers the world's events (the world's
// event thread in process, the tap's connection thread across processes).

#include "mac/CGEvent.h"
#include "mac/RunLoopSource.h"

#include <functional>
#include <memory>

namespace mac {

enum class CGEventTapLocation : std::uint32_t {
    hidEventTap = 0,
    sessionEventTap = 1,
    annotatedSessionEventTap = 2,
};
inline constexpr CGEventTapLocation kCGHIDEventTap = CGEventTapLocation::hidEventTap;
inline constexpr CGEventTapLocation kCGSessionEventTap = CGEventTapLocation::sessionEventTap;
inline constexpr CGEventTapLocation kCGAnnotatedSessionEventTap =
    CGEventTapLocation::annotatedSessionEventTap;

enum class CGEventTapPlacement : std::uint32_t { headInsert = 0, tailAppend = 1 };
inline constexpr CGEventTapPlacement kCGHeadInsertEventTap = CGEventTapPlacement::headInsert;
inline constexpr CGEventTapPlacement kCGTailAppendEventTap = CGEventTapPlacement::tailAppend;

enum class CGEventTapOptions : std::uint32_t { defaultTap = 0, listenOnly = 1 };
inline constexpr CGEventTapOptions kCGEventTapOptionDefault = CGEventTapOptions::defaultTap;
inline constexpr CGEventTapOptions kCGEventTapOptionListenOnly = CGEventTapOptions::listenOnly;

/// The callback of a tap: the event to pass on (the same one, possibly
/// changed) or none to swallow it. A listen-only tap's answer is ignored.
using CGEventTapCallBack = std::function<std::optional<CGEvent>(CGEventType, CGEvent)>;

class EventTapPort;
/// A tap's port; null when the system refused the tap. Shared by the owner and
/// the run-loop source made from it.
using CFMachPortRef = std::shared_ptr<EventTapPort>;

/// Creates a tap, enabled; none when the process is not trusted for
/// Accessibility.
CFMachPortRef CGEventTapCreate(CGEventTapLocation location, CGEventTapPlacement placement,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback);
void CGEventTapEnable(const CFMachPortRef& tap, bool enable);
bool CGEventTapIsEnabled(const CFMachPortRef& tap);
/// Removes the tap for good; its callback is not called again.
void CFMachPortInvalidate(const CFMachPortRef& tap);

/// The run-loop source of a tap's port (see RunLoopSource.h).
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(const CFMachPortRef& tap);

/// Posts an event at a tap location: it passes the taps there and after, then
/// reaches the frontmost app. Stamped with this process as its poster.
void CGEventPost(CGEventTapLocation location, const CGEvent& event);
/// Posts an event to one process only, past every tap.
void CGEventPostToPid(pid_t pid, const CGEvent& event);

/// Seconds since the last event of a type in a state (`kCGAnyInputEventType`
/// for any).
inline constexpr CGEventType kCGAnyInputEventType = static_cast<CGEventType>(~0u);
double CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID state, CGEventType type);
/// Whether a mouse button (0 left, 1 right, 2 ...) is down.
bool CGEventSourceButtonState(CGEventSourceStateID state, std::int64_t button);
/// The modifier flags held now.
CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID state);

} // namespace mac
