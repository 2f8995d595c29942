/*
 * Reads and changes the simulated world's pasteboard with one request per call and keeps nothing
 * on this side. Contents cross the link as Base64, since JSON strings cannot carry arbitrary
 * bytes. A missing answer becomes zero, an empty list, nullopt or false, so a change count of zero
 * may also mean that no answer came.
 */
#include "mac/Pasteboard.h"

#include "sim/client/Link.h"
#include "sim/wire/Wire.h"

namespace mac::NSPasteboard {

using sim::Json;

std::int64_t changeCount() {
    const auto answer = sim::callOrNone("pb.changeCount", Json::object());
    return answer && answer->is_number() ? answer->get<std::int64_t>() : 0;
}

std::vector<std::string> types() {
    const auto answer = sim::callOrNone("pb.types", Json::object());
    return answer && answer->is_array() ? answer->get<std::vector<std::string>>()
                                        : std::vector<std::string>{};
}

std::optional<std::string> data(const std::string& type) {
    const auto answer = sim::callOrNone("pb.data", Json{{"type", type}});
    if (!answer || !answer->is_string())
        return std::nullopt;
    return sim::unbase64(answer->get<std::string>());
}

std::int64_t clearContents() {
    const auto answer = sim::callOrNone("pb.clear", Json::object());
    return answer && answer->is_number() ? answer->get<std::int64_t>() : 0;
}

// True says that an answer came back; what it holds is not looked at.
bool setData(const std::string& bytes, const std::string& type) {
    return sim::callOrNone("pb.set", Json{{"type", type}, {"data", sim::base64(bytes)}})
        .has_value();
}

} // namespace mac::NSPasteboard
