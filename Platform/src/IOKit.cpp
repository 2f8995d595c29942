/*
 * Turns "ioService" notices from the simulated world into callbacks on the main run loop. A caller
 * builds a matching dictionary, registers it, and holds the returned Subscription, whose function
 * removes the notice handler. Each notice is decoded and filtered before the callback is queued.
 */
#include "mac/IOKit.h"

#include "mac/RunLoop.h"
#include "sim/Link.h"

#include <memory>

namespace mac {

namespace {

/// Whether a service of `className` with `properties` matches: its class,
/// and every property the dictionary asks for, equal.
bool matches(const dovrane::PlistMap& matching, const std::string& className,
             const dovrane::PlistMap& properties) {
    // Without IOProviderClass any class passes; a value that is not a string matches nothing.
    if (const auto it = matching.find("IOProviderClass");
        it != matching.end() && (!it->second.asString() || *it->second.asString() != className))
        return false;
    const auto wanted = matching.find("IOPropertyMatch");
    if (wanted == matching.end())
        return true;
    const auto* dictionary = wanted->second.asDictionary();
    if (!dictionary)
        return false;
    // Extra service properties are ignored: asking for {A: 1} accepts {A: 1, B: 2} but refuses {A:
    // 2} or {B: 2}.
    for (const auto& [key, value] : *dictionary) {
        const auto have = properties.find(key);
        if (have == properties.end() || !(have->second == value))
            return false;
    }
    return true;
}

} // namespace

dovrane::PlistMap IOServiceMatching(std::string_view className) {
    return {{"IOProviderClass", dovrane::PlistValue(std::string(className))}};
}

Subscription IOServiceAddFirstMatchNotification(dovrane::PlistMap matching,
                                                std::function<void()> appeared) {
    // Shared ownership lets a block already queued on the run loop outlive the notice handler it
    // came from.
    auto handler = std::make_shared<std::function<void()>>(std::move(appeared));
    const auto token =
        sim::addNoticeHandler([matching = std::move(matching), handler](const sim::Json& notice) {
            if (notice.value("notice", "") != "ioService")
                return;
            const auto properties =
                dovrane::plistFromJson(notice.value("properties", sim::Json::object()));
            if (!properties.asDictionary() ||
                !matches(matching, notice.value("class", ""), *properties.asDictionary()))
                return;
            RunLoop::main().perform([handler] { (*handler)(); }, RunLoopMode::defaultMode);
        });
    return Subscription([token] { sim::removeNoticeHandler(token); });
}

} // namespace mac
