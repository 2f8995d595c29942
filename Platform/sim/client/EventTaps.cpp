/*
 * Implements input events, event taps and input-state queries on top of the link to the simulated
 * Mac. Events are plain structs filled in within this process and encoded to JSON only when
 * posted. A tap has two halves: the port the caller holds, and the TapHost that owns the callback
 * and is registered with the link. A run loop source made from the port tells the host which loop
 * to use. Queries check the type of the answer and fall back to a fixed value when it is absent or
 * unsuitable.
 */
#include "mac/EventTaps.h"

#include "sim/client/Link.h"
#include "sim/wire/Wire.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace mac {

using sim::Json;

// ---------------------------------------------------------------- events

std::int64_t CGEventGetIntegerValueField(const CGEvent& e, CGEventField field) {
    // Every field is widened to a 64-bit integer, so the flag reads as 1 or 0 and the source state
    // as its enumerator's value.
    switch (field) {
    case CGEventField::mouseEventClickState:
        return e.clickState;
    case CGEventField::mouseEventButtonNumber:
        return e.mouseButton;
    case CGEventField::keyboardEventAutorepeat:
        return e.autorepeat ? 1 : 0;
    case CGEventField::keyboardEventKeycode:
        return e.keycode;
    case CGEventField::keyboardEventKeyboardType:
        return e.keyboardType;
    case CGEventField::eventSourceUnixProcessID:
        return e.sourcePid;
    case CGEventField::eventSourceUserData:
        return e.userData;
    case CGEventField::eventSourceStateID:
        return static_cast<std::int64_t>(e.sourceState);
    case CGEventField::mouseEventWindowUnderMousePointer:
        return e.windowUnderPointer;
    }
    // Reached for a field value without a case above; the setter ignores such a field.
    return 0;
}

// Writes what the getter reads, converting to the member's own type. Any non-zero value sets
// autorepeat, so writing 5 reads back as 1.
void CGEventSetIntegerValueField(CGEvent& e, CGEventField field, std::int64_t value) {
    switch (field) {
    case CGEventField::mouseEventClickState:
        e.clickState = value;
        break;
    case CGEventField::mouseEventButtonNumber:
        e.mouseButton = value;
        break;
    case CGEventField::keyboardEventAutorepeat:
        e.autorepeat = value != 0;
        break;
    case CGEventField::keyboardEventKeycode:
        e.keycode = static_cast<CGKeyCode>(value);
        break;
    case CGEventField::keyboardEventKeyboardType:
        e.keyboardType = value;
        break;
    case CGEventField::eventSourceUnixProcessID:
        e.sourcePid = static_cast<pid_t>(value);
        break;
    case CGEventField::eventSourceUserData:
        e.userData = value;
        break;
    case CGEventField::eventSourceStateID:
        e.sourceState = static_cast<CGEventSourceStateID>(value);
        break;
    case CGEventField::mouseEventWindowUnderMousePointer:
        e.windowUnderPointer = static_cast<CGWindowID>(value);
        break;
    }
}

void CGEventKeyboardSetUnicodeString(CGEvent& e, std::u16string_view units) {
    // Keeps the first 20 UTF-16 units and replaces the earlier text: 25 units are cut to 20, and a
    // character made of a surrogate pair counts as two.
    e.unicode = std::u16string(units.substr(0, 20));
}

std::u16string CGEventKeyboardGetUnicodeString(const CGEvent& e, std::size_t maxLength) {
    // A maxLength beyond the text returns all of it, and an empty text gives an empty result.
    return e.unicode.substr(0, maxLength);
}

std::optional<CGEventSource> CGEventSourceCreate(CGEventSourceStateID state) {
    return CGEventSource{state, 0};
}

// Without a source the event counts as privateState with user data 0. The process id is this
// process's own, so whoever receives the event can tell where it was made.
std::optional<CGEvent> CGEventCreateKeyboardEvent(const std::optional<CGEventSource>& source,
                                                  CGKeyCode key, bool keyDown) {
    CGEvent e;
    e.type = keyDown ? CGEventType::keyDown : CGEventType::keyUp;
    e.keycode = key;
    e.sourcePid = getpid();
    e.sourceState = source ? source->state : CGEventSourceStateID::privateState;
    e.userData = source ? source->userData : 0;
    return e;
}

// The type is stored as given and not compared with the button. The click state keeps the struct's
// default, so a caller that needs another one sets it through CGEventSetIntegerValueField.
std::optional<CGEvent> CGEventCreateMouseEvent(const std::optional<CGEventSource>& source,
                                               CGEventType type, dovrane::Point location,
                                               std::int64_t button) {
    CGEvent e;
    e.type = type;
    e.location = location;
    e.mouseButton = button;
    e.sourcePid = getpid();
    e.sourceState = source ? source->state : CGEventSourceStateID::privateState;
    return e;
}

// ---------------------------------------------------------------- taps

class EventTapPort {
public:
    // Zero stands for no tap: CGEventTapCreate treats it as a refusal and makes no port.
    std::uint64_t id = 0;
    std::shared_ptr<sim::TapHost> host;
    // Goes from true to false once, in CFMachPortInvalidate, and does not come back. It is atomic
    // so that threads racing to invalidate agree on which came first.
    std::atomic<bool> valid{true};
};

// Gives null both when the link refuses the tap with id 0 and when a step throws a std::exception,
// so callers have one failure to test for.
CFMachPortRef CGEventTapCreate(CGEventTapLocation location, CGEventTapPlacement placement,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback) {
    const Json details{{"location", static_cast<std::uint32_t>(location)},
                       {"placement", static_cast<std::uint32_t>(placement)},
                       {"listenOnly", options == CGEventTapOptions::listenOnly},
                       {"mask", eventsOfInterest}};
    try {
        auto host = std::make_shared<sim::TapHost>(std::move(callback));
        const std::uint64_t id = sim::link().createTap(details, host);
        if (id == 0)
            return nullptr;
        auto port = std::make_shared<EventTapPort>();
        port->id = id;
        // The id is known only from the link's answer, so the host, which has to exist for the
        // call, receives it afterwards.
        host->id = id;
        port->host = std::move(host);
        return port;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Does nothing for a null or invalidated tap, and the caller is not told whether the request got
// through.
void CGEventTapEnable(const CFMachPortRef& tap, bool enable) {
    if (tap && tap->valid)
        sim::callOrNone("tap.enable", Json{{"id", tap->id}, {"on", enable}});
}

bool CGEventTapIsEnabled(const CFMachPortRef& tap) {
    if (!tap || !tap->valid)
        return false;
    const auto answer = sim::callOrNone("tap.isEnabled", Json{{"id", tap->id}});
    // A missing answer or one that is not a boolean counts as disabled; the value is read only
    // after its type is checked.
    return answer && answer->is_boolean() && answer->get<bool>();
}

void CFMachPortInvalidate(const CFMachPortRef& tap) {
    // The exchange lets exactly one call through, so a repeated or simultaneous invalidation
    // returns here and the teardown below happens once.
    if (!tap || !tap->valid.exchange(false))
        return;
    tap->host->drop();
    sim::callOrNone("tap.remove", Json{{"id", tap->id}});
    // The port is already invalid at this point, so a link that throws leaves nothing to undo and
    // the exception ends here.
    try {
        sim::link().dropTap(tap->id);
    } catch (const std::exception&) {
    }
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(const CFMachPortRef& tap) {
    if (!tap)
        return nullptr;
    // The source holds the host and not the port, so the host lives on with the source after the
    // caller lets the port go.
    return std::make_shared<RunLoopSource>(
        [host = tap->host](std::shared_ptr<RunLoop> loop) { host->setRunLoop(std::move(loop)); });
}

// The mode is ignored: a source is placed on a loop as a whole. A null source, as made from a null
// tap, is skipped.
void CFRunLoopAddSource(const std::shared_ptr<RunLoop>& loop, const CFRunLoopSourceRef& source,
                        RunLoopMode) {
    if (source)
        source->place(loop);
}

// The loop is ignored as well, and the source ends up on no loop whichever one is named.
void CFRunLoopRemoveSource(const std::shared_ptr<RunLoop>&, const CFRunLoopSourceRef& source,
                           RunLoopMode) {
    if (source)
        source->place(nullptr);
}

// ---------------------------------------------------------------- posting

void CGEventPost(CGEventTapLocation location, const CGEvent& event) {
    // The answer is dropped, so a post that fails goes unnoticed by the caller.
    sim::callOrNone("event.post", Json{{"location", static_cast<std::uint32_t>(location)},
                                       {"event", dovrane::encode(event)}});
}

void CGEventPostToPid(pid_t pid, const CGEvent& event) {
    sim::callOrNone("event.postToPid", Json{{"pid", pid}, {"event", dovrane::encode(event)}});
}

double CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID, CGEventType type) {
    const auto answer =
        sim::callOrNone("event.secondsSince", Json{{"type", static_cast<std::uint32_t>(type)}});
    // Without a usable answer, 1e9 seconds, about 31 years, reads as long idle and not as input
    // that has just happened.
    return answer && answer->is_number() ? answer->get<double>() : 1e9;
}

bool CGEventSourceButtonState(CGEventSourceStateID, std::int64_t button) {
    const auto answer = sim::callOrNone("event.buttons", Json{{"button", button}});
    // The answer has to be a number, where non-zero means pressed; anything else reads as
    // released.
    return answer && answer->is_number() && answer->get<int>() != 0;
}

CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID) {
    const auto answer = sim::callOrNone("event.flags", Json::object());
    // No answer reads as no flags set.
    return answer && answer->is_number() ? answer->get<CGEventFlags>() : 0;
}

} // namespace mac
