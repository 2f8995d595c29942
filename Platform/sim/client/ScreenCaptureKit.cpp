/*
 * Answers window queries and memory-pressure subscriptions from the simulated world. A content
 * request runs on a global queue, asks the world for its windows over the link, filters them and
 * hands the completion either the list or an error text. Memory pressure flows the other way: the
 * world's notice is passed on to the caller's queue while the returned source is held.
 */
#include "mac/ScreenCaptureKit.h"

#include "sim/client/Link.h"
#include "sim/wire/Wire.h"

namespace mac {

namespace {

using sim::Json;

SCWindow shareableWindow(const Json& j) {
    SCWindow w;
    w.windowID = j.value("number", 0u);
    w.frame = dovrane::decode<dovrane::Rect>(j.at("frame"));
    w.title = j.value("title", "");
    w.owningPid = j.value("pid", 0);
    w.onScreen = j.value("onScreen", false);
    return w;
}

/// The world's answer to a capture verb, or its error text.
std::pair<std::optional<Json>, std::string> askWorld(const std::string& verb, const Json& args) {
    try {
        Json answer = sim::link().call(verb, args);
        // A call can return and still have failed: an "error" member becomes the same empty answer
        // plus text as an exception does.
        if (answer.is_object() && answer.contains("error"))
            return {std::nullopt, answer.at("error").get<std::string>()};
        return {std::move(answer), ""};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

} // namespace

void SCShareableContentGet(
    bool excludingDesktopWindows, bool onScreenWindowsOnly,
    std::function<void(std::optional<SCShareableContent>, std::string error)> completion) {
    // The framework answers from its own queue.
    globalQueue(QoS::userInitiated)
        .async([excludingDesktopWindows, onScreenWindowsOnly, completion = std::move(completion)] {
            auto [answer, error] = askWorld("sc.content", Json::object());
            if (!answer) {
                completion(std::nullopt, error);
                return;
            }
            SCShareableContent content;
            for (const Json& j : answer->value("windows", Json::array())) {
                SCWindow w = shareableWindow(j);
                // A layer below 0 counts as desktop: -1 is dropped when those are excluded, 0 or a
                // missing layer stays.
                if ((onScreenWindowsOnly && !w.onScreen) ||
                    (excludingDesktopWindows && j.value("layer", 0) < 0))
                    continue;
                content.windows.push_back(std::move(w));
            }
            completion(std::move(content), "");
        });
}

SCShareableContentInfo SCShareableContentInfoFor(const SCContentFilter& filter) {
    // The simulated displays have one pixel a point.
    return {{0, 0, filter.window.frame.width(), filter.window.frame.height()}, 1};
}

std::shared_ptr<void> makeMemoryPressureSource(Queue& queue, Block handler) {
    struct Source {
        std::uint64_t token = 0;
        ~Source() { sim::removeNoticeHandler(token); }
    };
    // Dropping the last copy of the returned pointer runs ~Source, which removes the handler. The
    // handler holds the queue by reference, so the queue must outlive it.
    auto source = std::make_shared<Source>();
    source->token =
        sim::addNoticeHandler([&queue, handler = std::move(handler)](const Json& notice) {
            if (notice.value("notice", "") == "memoryPressure")
                queue.async(handler);
        });
    return source;
}

} // namespace mac
