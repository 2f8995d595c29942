/*
 * Reads and changes other apps' windows through Accessibility. A call on a window turns the
 * `AXElement` back into a native element, messages the app that owns it and gives back plain
 * records, with none for a window that can't be read. Attributes needed together are read in one
 * message. `observe` is where threads meet, as its source joins and leaves the main run loop on
 * the main thread. `sizable_` is shared state behind a mutex: it remembers which windows can be
 * resized.
 */
#include "desktop/MacWindowServices.h"

#include "DovraneKit/Screens.h"
#include "desktop/AppActions.h"
#include "mac/RunLoop.h"
#include "mac/RunLoopSource.h"
#include "mac/WindowServer.h"

#include <algorithm>
#include <array>

namespace dovrane::desktop {

namespace {

// `observe` registers for each of these in turn. It can't do without the created and destroyed
// notices, which it picks out by name, so the order here is free.
constexpr std::array observedNotifications{
    "AXWindowCreated",      "AXUIElementDestroyed",   "AXTitleChanged", "AXFocusedWindowChanged",
    "AXWindowMiniaturized", "AXWindowDeminiaturized", "AXWindowMoved",  "AXWindowResized"};

bool isStandardWindow(const mac::AXUIElement& element) {
    return axAttribute<std::string>(element, "AXSubrole") == "AXStandardWindow";
}

/// The attributes of one element in one message; none when the element or
/// its app cannot be reached.
template <std::size_t N>
std::optional<std::vector<mac::AXAttributeValue>>
axAttributes(const mac::AXUIElement& element, const std::array<std::string_view, N>& names) {
    std::vector<mac::AXAttributeValue> values;
    // With option 0 the read doesn't stop at the first attribute that fails: that slot carries its
    // own error and the others are still filled, in the order of `names`. Success here therefore
    // speaks for the message as a whole, and `valueAs` has to check each slot.
    if (mac::AXUIElementCopyMultipleAttributeValues(element, names, 0, values) !=
        mac::kAXErrorSuccess)
        return std::nullopt;
    return values;
}

/// One attribute's value of a multiple read, when it is there and a `T`.
template <typename T>
std::optional<T> valueAs(const mac::AXAttributeValue& read) {
    // An error in the slot and a value of another type both read as none, so one odd attribute
    // doesn't spoil the rest of the read.
    if (read.error != mac::kAXErrorSuccess)
        return std::nullopt;
    if (const T* v = std::get_if<T>(&read.value))
        return *v;
    return std::nullopt;
}

/// "AXPosition" and "AXSize" of a multiple read, at `at` and the next.
std::optional<Rect> frameOf(const std::vector<mac::AXAttributeValue>& values, std::size_t at) {
    // Two neighbouring slots are read, so `at + 1` must lie within the vector. With
    // `windowAttributes`, `at` is 1 and the size comes from slot 2. Half a frame counts as none.
    const auto position = valueAs<Point>(values[at]);
    const auto size = valueAs<Size>(values[at + 1]);
    if (!position || !size)
        return std::nullopt;
    return Rect{*position, *size};
}

// The order is a contract with `axWindowInfo`, which reads the subrole from slot 0, the frame from
// 1 and 2, the title from 3 and the minimised flag from 4. If a name moves, those indexes must
// move with it.
constexpr std::array<std::string_view, 5> windowAttributes{"AXSubrole", "AXPosition", "AXSize",
                                                           "AXTitle", "AXMinimized"};

// A number of 0 is refused even when the call succeeds, because `focusedWindow` uses 0 for no
// window.
std::optional<std::uint32_t> axWindowNumber(const mac::AXUIElement& element) {
    mac::CGWindowID number = 0;
    if (mac::_AXUIElementGetWindow(element, number) != mac::kAXErrorSuccess || number == 0)
        return std::nullopt;
    return number;
}

/// An observer of one app and its source on the main run loop, which it
/// leaves when the last holder lets go. Main thread, once made.
struct AppObserver {
    mac::AXObserverRef observer;
    mac::CFRunLoopSourceRef source;
    std::shared_ptr<mac::RunLoop> loop;
    // Set once the source has joined the loop, so an observer dropped before that removes nothing.
    // It is a plain bool written on the main thread and read by the destructor, so the last holder
    // must let go there too.
    bool added = false;
    ~AppObserver() {
        if (added)
            mac::CFRunLoopRemoveSource(loop, source, mac::RunLoopMode::common);
    }
};

} // namespace

// With no main screen the fallback display is 0, and `axWindowInfo` gives that to a window that
// lies on no display.
WindowDisplays windowDisplays(const Screens& screens) {
    const Screen* main = screens.main();
    return {screens.bounds(), main ? main->id : 0};
}

// ---------------------------------------------------------------- reads

std::optional<WindowInfo> axWindowInfo(const mac::AXUIElement& element,
                                       const std::optional<std::string>& bundleID,
                                       std::uint32_t focusedID, const WindowDisplays& displays,
                                       std::optional<std::uint32_t> known) {
    // A standard subrole, a frame and a window number are required, and lacking one of them gives
    // no record. The title, the minimised flag and the pid are optional and fall back to empty,
    // false and 0.
    const auto values = axAttributes(element, windowAttributes);
    if (!values || valueAs<std::string>((*values)[0]) != "AXStandardWindow")
        return std::nullopt;
    const auto frame = frameOf(*values, 1);
    if (!frame)
        return std::nullopt;
    // A number the caller already holds is taken as it is, which saves looking it up again.
    const auto number = known ? known : axWindowNumber(element);
    if (!number)
        return std::nullopt;
    mac::pid_t pid = 0;
    if (mac::AXUIElementGetPid(element, pid) != mac::kAXErrorSuccess)
        pid = 0;
    return WindowInfo{
        .id = *number,
        .pid = pid,
        .bundleID = bundleID,
        .title = valueAs<std::string>((*values)[3]).value_or(""),
        .frame = *frame,
        .isMinimised = valueAs<bool>((*values)[4]).value_or(false),
        .isFocused = *number == focusedID,
        .displayID = displayContaining(*frame, displays.displays).value_or(displays.main),
    };
}

// Lays out the 20 bytes that address an element by id, without its app having listed it: the pid
// in bytes 0 to 3, zeros in 4 to 7, a fixed constant in 8 to 11 and the element id in 12 to 19.
std::array<std::uint8_t, 20> remoteToken(mac::pid_t pid, std::uint64_t element) {
    std::array<std::uint8_t, 20> token{};
    // Writes the least significant byte first: a pid of 258, or 0x0102, is stored as 02 01 00 00.
    const auto put = [&](std::size_t at, std::uint64_t value, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i)
            token[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(0, static_cast<std::uint32_t>(pid), 4);
    put(8, 0x636F636F, 4);
    put(12, element, 8);
    return token;
}

// Finds windows by trying element ids instead of reading `AXWindows`, so it can reach ones that
// list leaves out. It tries ids 0 to 999 but stops once half a second has passed, so with a slow
// app the result may be only part of them.
std::vector<mac::AXUIElement> axWindowsOfPid(mac::pid_t pid, const Clock& clock) {
    auto token = remoteToken(pid, 0);
    const double deadline = clock.uptime() + 0.5;
    std::vector<mac::AXUIElement> found;
    for (std::uint64_t id = 0; id < 1000 && clock.uptime() <= deadline; ++id) {
        // Only the id differs from one try to the next, so the token is built once and bytes 12 to
        // 19 are rewritten in the byte order `remoteToken` uses.
        for (std::size_t i = 0; i < 8; ++i)
            token[12 + i] = static_cast<std::uint8_t>(id >> (8 * i));
        const auto element = mac::_AXUIElementCreateWithRemoteToken(token);
        if (element && isStandardWindow(*element))
            found.push_back(*element);
    }
    return found;
}

bool MacAXWindows::trusted() const {
    return mac::AXIsProcessTrusted();
}

AXElement MacAXWindows::application(std::int32_t pid) const {
    return element(mac::AXUIElementCreateApplication(pid));
}

void MacAXWindows::setMessagingTimeout(float seconds) const {
    // Set on the system-wide element, the timeout applies to this process's Accessibility messages
    // in general, not to one app's.
    mac::AXUIElementSetMessagingTimeout(mac::AXUIElementCreateSystemWide(), seconds);
}

// Has three outcomes: `observing` with a handle whose release ends the notices, `retry` for a
// failure that may pass, and `never` for an app that can't send the notices the caller depends on.
AXWindows::Observation MacAXWindows::observe(std::int32_t pid, Notice notice) const {
    mac::AXObserverRef observer;
    const auto callback =
        [notice = std::move(notice)](const mac::AXObserverRef&, const mac::AXUIElement& e,
                                     const std::string& name) { notice(element(e), name); };
    if (mac::AXObserverCreate(pid, callback, observer) != mac::kAXErrorSuccess || !observer)
        return {Outcome::retry, nullptr};
    const mac::AXUIElement app = mac::AXUIElementCreateApplication(pid);
    for (const std::string_view name : observedNotifications) {
        const mac::AXError error = mac::AXObserverAddNotification(observer, app, name);
        if (error == mac::kAXErrorSuccess || error == mac::kAXErrorNotificationAlreadyRegistered)
            continue;
        if (error == mac::kAXErrorNotificationUnsupported || error == mac::kAXErrorNotImplemented) {
            // Without word of windows being made or destroyed a caller can't keep its list up to
            // date, so lacking either is final. Any other unsupported notice is done without.
            if (name == "AXWindowCreated" || name == "AXUIElementDestroyed")
                return {Outcome::never, nullptr};
            continue;
        }
        // Another error, such as an app that is too busy to answer, may pass. The observer made so
        // far is dropped, and a retry starts from the beginning.
        return {Outcome::retry, nullptr};
    }
    // The notices run on the main run loop, where the source goes; the loop
    // outlives every observer, so the pointer owns nothing.
    auto loop =
        std::shared_ptr<mac::RunLoop>(std::shared_ptr<mac::RunLoop>(), &scheduler_.mainLoop());
    auto source = mac::AXObserverGetRunLoopSource(observer);
    auto observed = std::shared_ptr<AppObserver>(new AppObserver{observer, source, loop});
    // The source joins the loop on the main thread, before the caller's
    // answer gets there; an observation dropped by then never joins.
    scheduler_.mainQueue().async([weak = std::weak_ptr<AppObserver>(observed)] {
        if (const auto o = weak.lock()) {
            mac::CFRunLoopAddSource(o->loop, o->source, mac::RunLoopMode::common);
            o->added = true;
        }
    });
    // The caller gets an untyped handle that shares ownership with `observed`. When the last one
    // goes, `~AppObserver` takes the source off the loop.
    return {Outcome::observing, std::shared_ptr<void>(observed, observed.get())};
}

std::optional<AXWindows::Found> MacAXWindows::windows(std::int32_t pid, const Known& known,
                                                      const std::optional<std::string>& bundleID,
                                                      const WindowDisplays& displays) const {
    mac::AXValue value;
    const mac::AXError error = mac::AXUIElementCopyAttributeValue(
        mac::AXUIElementCreateApplication(pid), "AXWindows", value);
    // `kAXErrorNoValue` is an answer, so the work goes on with the known windows. Other errors
    // give none, so that a silent app isn't mistaken for one whose windows have all closed.
    if (error != mac::kAXErrorSuccess && error != mac::kAXErrorNoValue)
        return std::nullopt;
    std::vector<mac::AXUIElement> candidates;
    if (error == mac::kAXErrorSuccess)
        if (const auto* list = std::get_if<std::vector<mac::AXUIElement>>(&value))
            candidates = *list;
    // Known windows are read even when `AXWindows` leaves them out, as it may while they are still
    // open. One that has closed fails its read in `axWindowInfo` and so drops out of the result.
    for (const auto& [e, number] : known)
        candidates.push_back(macElement(e));
    const auto numberOf = [&](const mac::AXUIElement& e) -> std::optional<std::uint32_t> {
        const auto it = std::ranges::find(known, element(e), &Known::value_type::first);
        return it == known.end() ? std::nullopt : std::optional(it->second);
    };
    Found result;
    std::vector<mac::AXUIElement> read;
    for (const mac::AXUIElement& candidate : candidates) {
        // A known window that "AXWindows" lists too is read once.
        if (std::ranges::find(read, candidate) != read.end())
            continue;
        read.push_back(candidate);
        // Focus isn't settled here: `axWindowNumber` doesn't give 0, so passing 0 as the focused
        // id leaves the records unfocused. The number from `known`, if there is one, spares a
        // lookup.
        auto record = axWindowInfo(candidate, bundleID, 0, displays, numberOf(candidate));
        // Two different elements may report the same window number. The first keeps its place, so
        // ids in the result are unique.
        if (!record ||
            std::ranges::any_of(result, [&](const auto& r) { return r.first.id == record->id; }))
            continue;
        result.emplace_back(std::move(*record), element(candidate));
    }
    return result;
}

std::optional<WindowInfo> MacAXWindows::window(const AXElement& e,
                                               std::optional<std::uint32_t> number,
                                               const std::optional<std::string>& bundleID,
                                               const WindowDisplays& displays) const {
    return axWindowInfo(macElement(e), bundleID, 0, displays, number);
}

std::optional<std::uint32_t> MacAXWindows::number(const AXElement& e, bool standardOnly) const {
    // With `standardOnly`, a dialog or a palette gives none, just as an element without a number
    // does.
    if (standardOnly && !isStandardWindow(macElement(e)))
        return std::nullopt;
    return axWindowNumber(macElement(e));
}

// 0 covers both an app with no focused window and a focused window whose number can't be had.
std::uint32_t MacAXWindows::focusedWindow(std::int32_t pid) const {
    const auto window =
        axAttribute<mac::AXUIElement>(mac::AXUIElementCreateApplication(pid), "AXFocusedWindow");
    if (!window)
        return 0;
    return axWindowNumber(*window).value_or(0);
}

std::vector<AXElement> MacAXWindows::everySpace(std::int32_t pid, const Clock& clock) const {
    std::vector<AXElement> result;
    for (const mac::AXUIElement& e : axWindowsOfPid(pid, clock))
        result.push_back(element(e));
    return result;
}

// Without a frame there is no state at all. `fullScreen` may stay none, which says the app didn't
// report it and is not the same as false.
std::optional<AXState> MacAXWindows::state(const AXElement& e) const {
    const mac::AXUIElement window = macElement(e);
    constexpr std::array<std::string_view, 3> names{"AXPosition", "AXSize", "AXFullScreen"};
    const auto values = axAttributes(window, names);
    const auto frame = values ? frameOf(*values, 0) : std::nullopt;
    if (!frame)
        return std::nullopt;
    AXState state{*frame, std::nullopt, false};
    state.fullScreen = valueAs<bool>((*values)[2]);
    // Whether a window can be resized is asked once and then kept, which saves a message on later
    // reads of the same window.
    if (const auto known = knownSizable(e)) {
        state.sizable = *known;
        return state;
    }
    bool settable = false;
    const mac::AXError error = mac::AXUIElementIsAttributeSettable(window, "AXSize", settable);
    state.sizable = error == mac::kAXErrorSuccess && settable;
    // An app that did not answer is asked again next time.
    if (error == mac::kAXErrorSuccess)
        keepSizable(e, state.sizable);
    return state;
}

// The lock covers the lookup alone and isn't held while `state` asks the app. Two threads may both
// miss and both ask, and the later answer then stays in the map.
std::optional<bool> MacAXWindows::knownSizable(const AXElement& window) const {
    std::lock_guard lock(sizable_->mutex);
    const auto it = sizable_->known.find({window.pid, window.id});
    return it == sizable_->known.end() ? std::nullopt : std::optional(it->second);
}

void MacAXWindows::keepSizable(const AXElement& window, bool sizable) const {
    // Windows come and go for as long as the app runs: past a few thousand
    // the list starts again, and those still open are asked once more.
    constexpr std::size_t most = 4096;
    std::lock_guard lock(sizable_->mutex);
    // Checked before the insert, so the map never holds more than 4096 entries: a call that finds
    // it full empties it and leaves just its own.
    if (sizable_->known.size() >= most)
        sizable_->known.clear();
    sizable_->known.insert_or_assign({window.pid, window.id}, sizable);
}

std::optional<Rect> MacAXWindows::frame(const AXElement& e) const {
    constexpr std::array<std::string_view, 2> names{"AXPosition", "AXSize"};
    const auto values = axAttributes(macElement(e), names);
    return values ? frameOf(*values, 0) : std::nullopt;
}

// Gives the zoom button's place relative to the window's origin, so it still holds after the
// window moves. For a window at (100, 50) with its button at (140, 56), the result starts at (40,
// 6) and has the button's own size.
std::optional<Rect> MacAXWindows::zoomOffset(const AXElement& e) const {
    constexpr std::array<std::string_view, 3> names{"AXPosition", "AXSize", "AXZoomButton"};
    const auto values = axAttributes(macElement(e), names);
    const auto frame = values ? frameOf(*values, 0) : std::nullopt;
    if (!frame)
        return std::nullopt;
    const auto button = valueAs<mac::AXUIElement>((*values)[2]);
    if (!button)
        return std::nullopt;
    constexpr std::array<std::string_view, 3> buttonNames{"AXEnabled", "AXPosition", "AXSize"};
    const auto buttonValues = axAttributes(*button, buttonNames);
    // Only a clear false gives up. A button that doesn't report `AXEnabled` reads as none, which
    // doesn't equal false, so it goes on.
    if (!buttonValues || valueAs<bool>((*buttonValues)[0]) == false)
        return std::nullopt;
    const auto buttonFrame = frameOf(*buttonValues, 1);
    if (!buttonFrame)
        return std::nullopt;
    return Rect{buttonFrame->origin.x - frame->origin.x, buttonFrame->origin.y - frame->origin.y,
                buttonFrame->size.width, buttonFrame->size.height};
}

// ---------------------------------------------------------------- commands

void MacAXWindowCommands::raise(const AXElement& e) const {
    // Works from the window outwards: out of the Dock if minimised, then main and raised within
    // its app, and last the app itself to the front. Errors don't stop the sequence, so later
    // steps are tried even when an earlier one fails.
    const mac::AXUIElement window = macElement(e);
    mac::AXValue minimised;
    if (mac::AXUIElementCopyAttributeValue(window, "AXMinimized", minimised) ==
            mac::kAXErrorSuccess &&
        minimised == mac::AXValue(true))
        mac::AXUIElementSetAttributeValue(window, "AXMinimized", false);
    mac::AXUIElementSetAttributeValue(window, "AXMain", true);
    mac::AXUIElementPerformAction(window, "AXRaise");
    mac::pid_t pid = 0;
    if (mac::AXUIElementGetPid(window, pid) == mac::kAXErrorSuccess)
        mac::AXUIElementSetAttributeValue(mac::AXUIElementCreateApplication(pid), "AXFrontmost",
                                          true);
}

void MacAXWindowCommands::setMinimised(const AXElement& e, bool minimised) const {
    mac::AXUIElementSetAttributeValue(macElement(e), "AXMinimized", minimised);
}

void MacAXWindowCommands::setFrame(const AXElement& e, Rect frame) const {
    const mac::AXUIElement window = macElement(e);
    const mac::AXValue size = mac::AXValueCreate(frame.size);
    const mac::AXValue position = mac::AXValueCreate(frame.origin);
    // A window may refuse a size where it stands and yet accept it at the new origin. So the size
    // goes first, then the position, and the size once more only if the first try failed.
    const mac::AXError sized = mac::AXUIElementSetAttributeValue(window, "AXSize", size);
    mac::AXUIElementSetAttributeValue(window, "AXPosition", position);
    if (sized != mac::kAXErrorSuccess)
        mac::AXUIElementSetAttributeValue(window, "AXSize", size);
}

void MacAXWindowCommands::setPosition(const AXElement& e, Point origin) const {
    mac::AXUIElementSetAttributeValue(macElement(e), "AXPosition", mac::AXValueCreate(origin));
}

void MacAXWindowCommands::pressClose(const AXElement& e) const {
    // Presses the window's own close button, so the app can still ask about unsaved work. A window
    // without one is left open.
    if (const auto button = axAttribute<mac::AXUIElement>(macElement(e), "AXCloseButton"))
        mac::AXUIElementPerformAction(*button, "AXPress");
}

} // namespace dovrane::desktop
