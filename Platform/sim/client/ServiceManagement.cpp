/*
 * Registers, unregisters and queries a launch agent by sending its plist name to the simulated
 * world, which holds the state; the object itself keeps only the name.
 */
#include "mac/ServiceManagement.h"

#include "sim/client/Link.h"

namespace mac {

using sim::Json;

SMAppService SMAppService::agent(std::string plistName) {
    return SMAppService(std::move(plistName));
}

SMAppService::Status SMAppService::status() const {
    const auto answer = sim::callOrNone("sm.status", Json{{"plist", plist_}});
    // No answer and an answer of another type both read as notFound; a number is cast as it is, so
    // the world must use Status's own values.
    if (!answer || !answer->is_number())
        return Status::notFound;
    return static_cast<Status>(answer->get<int>());
}

namespace {

// Nothing returned means success. The link is called directly so that an exception's text can
// reach the caller.
std::optional<std::string> errorOf(const std::string& verb, const std::string& plist) {
    try {
        const Json answer = sim::link().call(verb, Json{{"plist", plist}});
        if (answer.is_object() && answer.contains("error"))
            return answer.at("error").get<std::string>();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

} // namespace

std::optional<std::string> SMAppService::registerService() const {
    return errorOf("sm.register", plist_);
}

std::optional<std::string> SMAppService::unregister() const {
    return errorOf("sm.unregister", plist_);
}

void SMAppService::openSystemSettingsLoginItems() {
    sim::callOrNone("settings.open", Json{{"pane", "com.apple.LoginItems-Settings.extension"}});
}

} // namespace mac
