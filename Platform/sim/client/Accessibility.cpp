/*
 * Offers macOS's Accessibility calls to a client and answers most of them by asking the simulated
 * world over the link. A request carries the encoded element and usually its timeout; one helper
 * sends it and turns a failed exchange into an AXError, and the caller then decodes the value.
 * Timeouts live in this process, behind one mutex. An observer is created in the world and
 * mirrored here by a shared object, whose notice handler passes events to the run loop it was
 * given, or calls back directly while it has none.
 */
#include "mac/Accessibility.h"

#include "sim/client/Link.h"
#include "sim/wire/Wire.h"

#include <atomic>
#include <map>
#include <mutex>

namespace mac {

using sim::Json;

namespace {

// All bits set, to stay apart from id 0, which stands for an application element.
constexpr std::uint64_t systemWideID = ~std::uint64_t{0};
constexpr double defaultTimeout = 6.0;

// Guards both the process-wide timeout and the map of single elements.
std::mutex timeoutMutex;
double processTimeout = 0; // 0: macOS's default
std::map<std::pair<pid_t, std::uint64_t>, double> elementTimeouts;

// The element's own timeout wins, then the process's, then 6 seconds. With 2 set for the process
// and 0.5 for one element, that element gets 0.5 and the others 2. The match is exact: a timeout
// set on {42, 0} serves that application element, not other elements of pid 42.
double timeoutOf(const AXUIElement& e) {
    std::lock_guard lock(timeoutMutex);
    if (const auto it = elementTimeouts.find({e.pid, e.id}); it != elementTimeouts.end())
        return it->second;
    return processTimeout > 0 ? processTimeout : defaultTimeout;
}

/// Sends an Accessibility verb; the world's code, or `kAXErrorCannotComplete`
/// when the world cannot be reached.
AXError send(const std::string& verb, Json args, Json* value = nullptr) {
    try {
        const Json answer = sim::link().call(verb, args);
        // An answer without a code counts as no answer at all.
        if (!answer.is_object() || !answer.contains("ax"))
            return kAXErrorCannotComplete;
        // Without a "value" the caller's Json stays as it was, null for the callers here, so they
        // check or decode it themselves.
        if (value && answer.contains("value"))
            *value = answer.at("value");
        return answer.at("ax").get<AXError>();
    } catch (const std::exception&) {
        return kAXErrorCannotComplete;
    }
}

// The timeout is looked up for each request, so a change applies from the next call on.
Json request(const AXUIElement& e) {
    return Json{{"element", dovrane::encode(e)}, {"timeout", timeoutOf(e)}};
}

} // namespace

// Purely local: a pid that does not exist gives an element too, and the error comes with the first
// request.
AXUIElement AXUIElementCreateApplication(pid_t pid) {
    return {pid, 0};
}
AXUIElement AXUIElementCreateSystemWide() {
    return {0, systemWideID};
}

AXError AXUIElementCopyAttributeValue(const AXUIElement& element, std::string_view attribute,
                                      AXValue& value) {
    Json args = request(element);
    args["attribute"] = attribute;
    Json raw;
    const AXError error = send("ax.copy", std::move(args), &raw);
    if (error != kAXErrorSuccess)
        return error;
    // `value` is written only after decoding succeeds; a reply that makes no sense is reported
    // like a lost one.
    auto read = dovrane::tryDecode<AXValue>(raw);
    if (!read)
        return kAXErrorCannotComplete;
    value = std::move(*read);
    return error;
}

// The returned error speaks for the whole request. Errors of single attributes are stored in
// `values`, so success here still leaves each entry's `error` to be checked.
AXError AXUIElementCopyMultipleAttributeValues(const AXUIElement& element,
                                               std::span<const std::string_view> attributes,
                                               AXCopyMultipleAttributeOptions options,
                                               std::vector<AXAttributeValue>& values) {
    Json args = request(element);
    Json names = Json::array();
    for (const std::string_view name : attributes)
        names.push_back(name);
    args["attributes"] = std::move(names);
    args["stopOnError"] = (options & kAXCopyMultipleAttributeOptionStopOnError) != 0;
    Json raw;
    const AXError error = send("ax.copyMany", std::move(args), &raw);
    if (error != kAXErrorSuccess)
        return error;
    // Answers are matched to names by position alone, so a list of another length cannot be used.
    if (!raw.is_array() || raw.size() != attributes.size())
        return kAXErrorCannotComplete;
    std::vector<AXAttributeValue> read;
    read.reserve(raw.size());
    for (const Json& answer : raw) {
        AXAttributeValue one;
        // An entry without a code is marked kAXErrorCannotComplete, and a failed entry keeps its
        // default value.
        one.error = answer.value("ax", kAXErrorCannotComplete);
        if (one.error == kAXErrorSuccess) {
            auto value = dovrane::tryDecode<AXValue>(answer.value("value", Json()));
            if (!value)
                return kAXErrorCannotComplete;
            one.value = std::move(*value);
        }
        read.push_back(std::move(one));
    }
    // Swapped in at the end: if the third of five entries cannot be decoded, the caller's vector
    // is still untouched.
    values = std::move(read);
    return kAXErrorSuccess;
}

AXError AXUIElementSetAttributeValue(const AXUIElement& element, std::string_view attribute,
                                     const AXValue& value) {
    Json args = request(element);
    args["attribute"] = attribute;
    args["value"] = dovrane::encode(value);
    return send("ax.set", std::move(args));
}

AXError AXUIElementIsAttributeSettable(const AXUIElement& element, std::string_view attribute,
                                       bool& settable) {
    Json args = request(element);
    args["attribute"] = attribute;
    Json raw;
    const AXError error = send("ax.settable", std::move(args), &raw);
    // On an error `settable` keeps its old value; on success anything but a JSON true reads as
    // false.
    if (error == kAXErrorSuccess)
        settable = raw.is_boolean() && raw.get<bool>();
    return error;
}

AXError AXUIElementPerformAction(const AXUIElement& element, std::string_view action) {
    Json args = request(element);
    args["action"] = action;
    return send("ax.perform", std::move(args));
}

AXError AXUIElementCopyActionNames(const AXUIElement& element, std::vector<std::string>& names) {
    Json raw;
    const AXError error = send("ax.actions", request(element), &raw);
    if (error == kAXErrorSuccess)
        names = raw.get<std::vector<std::string>>();
    return error;
}

// Answered from the element without asking the world. The system-wide element belongs to no app,
// so it has no pid to give.
AXError AXUIElementGetPid(const AXUIElement& element, pid_t& pid) {
    if (element.id == systemWideID)
        return kAXErrorIllegalArgument;
    pid = element.pid;
    return kAXErrorSuccess;
}

// Zero means "back to the default": for one element it drops the entry, so the process's timeout
// applies again; for the system-wide element it brings back the 6 seconds. Entries of single
// elements survive a change of the process's timeout.
AXError AXUIElementSetMessagingTimeout(const AXUIElement& element, float seconds) {
    if (seconds < 0)
        return kAXErrorIllegalArgument;
    std::lock_guard lock(timeoutMutex);
    if (element.id == systemWideID)
        processTimeout = seconds;
    else if (seconds == 0)
        elementTimeouts.erase({element.pid, element.id});
    else
        elementTimeouts[{element.pid, element.id}] = seconds;
    return kAXErrorSuccess;
}

AXError _AXUIElementGetWindow(const AXUIElement& element, CGWindowID& number) {
    Json args = request(element);
    args["attribute"] = "windowNumber";
    Json raw;
    const AXError error = send("ax.copy", std::move(args), &raw);
    if (error == kAXErrorSuccess)
        number = raw.get<CGWindowID>();
    // An element that has no window number gets the general failure rather than the attribute's
    // error; other codes pass through.
    return error == kAXErrorAttributeUnsupported ? kAXErrorFailure : error;
}

// Reads a 20-byte token: pid in bytes 0 to 3, a fixed mark in 8 to 11, the element's id in 12 to
// 19. Bytes 4 to 7 are not looked at.
std::optional<AXUIElement> _AXUIElementCreateWithRemoteToken(std::span<const std::uint8_t> token) {
    if (token.size() != 20)
        return std::nullopt;
    // Little-endian whatever the host's byte order: 2A 01 00 00 gives 0x2A + 0x100 = 298. The size
    // check above keeps each read inside the token.
    auto read = [&](std::size_t at, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= std::uint64_t{token[at + i]} << (8 * i);
        return v;
    };
    if (read(8, 4) != 0x636F636F)
        return std::nullopt;
    const AXUIElement element{static_cast<pid_t>(static_cast<std::int32_t>(read(0, 4))),
                              read(12, 8)};
    // A well-formed token may name an element that does not exist, so the world is asked; no
    // answer counts as no.
    const auto exists =
        sim::callOrNone("ax.exists", Json{{"pid", element.pid}, {"id", element.id}});
    if (!exists || !exists->is_boolean() || !exists->get<bool>())
        return std::nullopt;
    return element;
}

bool AXIsProcessTrusted() {
    return AXIsProcessTrustedWithOptions(false);
}

bool AXIsProcessTrustedWithOptions(bool prompt) {
    if (!prompt)
        return sim::permitted("ax.trusted");
    // Only this path sends the prompt flag to the world. No answer means not trusted.
    const auto answer = sim::callOrNone("ax.trusted", Json{{"prompt", prompt}});
    return answer && answer->is_boolean() && answer->get<bool>();
}

// ---------------------------------------------------------------- observers

class AXObserver : public std::enable_shared_from_this<AXObserver> {
public:
    std::uint64_t id = 0;
    pid_t pid = 0;
    AXObserverCallback callback;
    // Names the notice handler to take away when the observer goes.
    std::uint64_t noticeToken = 0;
    // Guards `loop`, which is set by the run loop source and read when a notice arrives.
    std::mutex mutex;
    std::shared_ptr<RunLoop> loop;

    ~AXObserver() {
        sim::removeNoticeHandler(noticeToken);
        // Nothing to wait for: letting go of an observer answers nothing,
        // and a window store that stops lets go of one per app at once.
        sim::postOrNone("ax.observe", Json{{"op", "destroy"}, {"observer", id}});
    }
};

AXError AXObserverCreate(pid_t pid, AXObserverCallback callback, AXObserverRef& observer) {
    Json raw;
    const AXError error = send("ax.observe", Json{{"op", "create"}, {"pid", pid}}, &raw);
    if (error != kAXErrorSuccess)
        return error;
    auto made = std::make_shared<AXObserver>();
    made->id = raw.get<std::uint64_t>();
    made->pid = pid;
    made->callback = std::move(callback);
    // The handler must not own the observer: a shared pointer here would keep it alive until its
    // own destructor removed the handler, which would then never run.
    std::weak_ptr<AXObserver> weak = made;
    made->noticeToken = sim::addNoticeHandler([weak, id = made->id](const Json& notice) {
        // The handler is offered notices of other kinds and other observers too, so it filters
        // first; `id` is captured by value to do so without locking the pointer.
        if (notice.value("notice", "") != "ax" || notice.value("observer", std::uint64_t{0}) != id)
            return;
        const auto self = weak.lock();
        if (!self)
            return;
        std::shared_ptr<RunLoop> loop;
        {
            // Copied under the mutex and used after it, so the callback never runs with the mutex
            // held.
            std::lock_guard lock(self->mutex);
            loop = self->loop;
        }
        // Holds the observer weakly again, so one released while the call waits in the run loop
        // hears nothing. The element and name are taken out now because the notice is only
        // borrowed for this call.
        auto deliver = [weak, element = dovrane::decode<AXUIElement>(notice.at("element")),
                        name = notice.value("name", "")] {
            if (const auto observer = weak.lock())
                observer->callback(observer, element, name);
        };
        // Until a loop is attached, the callback runs at once on the thread that brought the
        // notice.
        if (loop)
            loop->perform(std::move(deliver), RunLoopMode::common);
        else
            deliver();
    });
    observer = std::move(made);
    return kAXErrorSuccess;
}

AXError AXObserverAddNotification(const AXObserverRef& observer, const AXUIElement& element,
                                  std::string_view notification) {
    if (!observer)
        return kAXErrorInvalidUIElementObserver;
    return send("ax.observe", Json{{"op", "add"},
                                   {"observer", observer->id},
                                   {"element", dovrane::encode(element)},
                                   {"name", notification},
                                   {"timeout", timeoutOf(element)}});
}

CFRunLoopSourceRef AXObserverGetRunLoopSource(const AXObserverRef& observer) {
    if (!observer)
        return nullptr;
    std::weak_ptr<AXObserver> weak = observer;
    // Whatever loop the source is handed replaces the earlier one; a null one returns the observer
    // to direct calls. The source does not keep the observer alive.
    return std::make_shared<RunLoopSource>([weak](std::shared_ptr<RunLoop> loop) {
        if (const auto self = weak.lock()) {
            std::lock_guard lock(self->mutex);
            self->loop = std::move(loop);
        }
    });
}

AXError AXObserverRemoveNotification(const AXObserverRef& observer, const AXUIElement& element,
                                     std::string_view notification) {
    if (!observer)
        return kAXErrorInvalidUIElementObserver;
    return send("ax.observe", Json{{"op", "remove"},
                                   {"observer", observer->id},
                                   {"element", dovrane::encode(element)},
                                   {"name", notification}});
}

} // namespace mac
