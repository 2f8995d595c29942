/*
 * Reports services that appear and describes power sources, both from what the simulated world
 * says. Service and power changes arrive as notices: a handler filters them by kind on the thread
 * that dispatches them, then queues the callback on a run loop. Power details are instead fetched
 * on request as a snapshot, whose sources are named by their index in it. Handlers are removed by
 * token, so each registration keeps its own.
 */
#include "mac/IOKit.h"

#include "mac/RunLoop.h"
#include "sim/client/Link.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace mac {

namespace {

/// Whether a service of `className` with `properties` matches: its class,
/// and every property the dictionary asks for, equal.
bool matches(const dovrane::PlistMap& matching, const std::string& className,
             const dovrane::PlistMap& properties) {
    // Without a class entry any class will do, but an entry that is not a string matches nothing.
    if (const auto it = matching.find("IOProviderClass");
        it != matching.end() && (!it->second.asString() || *it->second.asString() != className))
        return false;
    const auto wanted = matching.find("IOPropertyMatch");
    if (wanted == matching.end())
        return true;
    const auto* dictionary = wanted->second.asDictionary();
    if (!dictionary)
        return false;
    // Properties the service has beyond those asked for are ignored, so an empty dictionary
    // matches every service of the class.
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
    // Shared so that a block already queued on the main loop keeps the callback alive by itself,
    // even once the notice handler has been removed.
    auto handler = std::make_shared<std::function<void()>>(std::move(appeared));
    const auto token =
        sim::addNoticeHandler([matching = std::move(matching), handler](const sim::Json& notice) {
            if (notice.value("notice", "") != "ioService")
                return;
            const auto properties = dovrane::decode<dovrane::PlistValue>(
                notice.value("properties", sim::Json::object()));
            // Properties that do not decode to a dictionary rule the service out, even when the
            // matching asks only for a class.
            if (!properties.asDictionary() ||
                !matches(matching, notice.value("class", ""), *properties.asDictionary()))
                return;
            RunLoop::main().perform([handler] { (*handler)(); }, RunLoopMode::defaultMode);
        });
    return Subscription([token] { sim::removeNoticeHandler(token); });
}

} // namespace mac

namespace mac {

CFTypeRef IOPSCopyPowerSourcesInfo() {
    const auto answer = sim::callOrNone("power", sim::Json::object());
    if (!answer || !answer->is_object())
        return nullptr;
    auto info = std::make_shared<PowerSourcesInfo>();
    for (const sim::Json& source : answer->value("sources", sim::Json::array())) {
        dovrane::PlistMap description{
            {kIOPSTypeKey, dovrane::PlistValue(source.value("type", ""))},
            {"Name", dovrane::PlistValue(source.value("name", ""))},
            {kIOPSCurrentCapacityKey,
             dovrane::PlistValue(source.value("current", std::int64_t{0}))},
            {kIOPSIsChargingKey, dovrane::PlistValue(source.value("charging", false))},
            {kIOPSPowerSourceStateKey,
             dovrane::PlistValue(source.value("ac", false) ? kIOPSACPowerValue : "Battery Power")},
        };
        // The key is left out when the world gives no whole-number maximum, so a reader must
        // expect it to be missing.
        if (const auto max = source.find("max"); max != source.end() && max->is_number_integer())
            description.emplace(kIOPSMaxCapacityKey, dovrane::PlistValue(max->get<std::int64_t>()));
        info->descriptions.emplace_back(std::move(description));
    }
    return info;
}

// The entries are plain indexes into this snapshot: three sources give 0, 1, 2. They mean
// something only together with the same `info`, which IOPSGetPowerSourceDescription needs to turn
// them back into descriptions.
std::optional<dovrane::PlistValue> IOPSCopyPowerSourcesList(const CFTypeRef& info) {
    if (!info)
        return std::nullopt;
    dovrane::PlistValue::Array sources;
    for (std::size_t i = 0; i < info->descriptions.size(); ++i)
        sources.emplace_back(std::int64_t(i));
    return dovrane::PlistValue(std::move(sources));
}

std::optional<dovrane::PlistValue>
IOPSGetPowerSourceDescription(const CFTypeRef& info, const dovrane::PlistValue& source) {
    const auto* index = source.asInteger();
    // The sign is tested before the cast, since a negative index would become a huge unsigned
    // number.
    if (!info || !index || *index < 0 || std::size_t(*index) >= info->descriptions.size())
        return std::nullopt;
    return info->descriptions[std::size_t(*index)];
}

// Builds a source whose block is given the loop it is placed on, or null when it is taken off.
// Registration with the link happens there, not here, so a source on no loop hears no notices.
CFRunLoopSourceRef IOPSNotificationCreateRunLoopSource(IOPowerSourceCallbackType callback,
                                                       void* context) {
    if (!callback)
        return nullptr;
    // Where the source sits: a notice handler while it is on a loop.
    struct Placement {
        std::mutex mutex;
        std::optional<std::uint64_t> token;
        // One flag for each placement, shared with the blocks queued under it. A block from an
        // earlier placement reads its own flag, already false, so placing the source again cannot
        // revive it.
        std::shared_ptr<std::atomic<bool>> live;
    };
    auto placement = std::make_shared<Placement>();
    return std::make_shared<RunLoopSource>(
        [placement, callback, context](std::shared_ptr<RunLoop> loop) {
            std::lock_guard lock(placement->mutex);
            // Undoes the former placement first, so moving straight from one loop to another
            // leaves a single handler.
            if (placement->token) {
                sim::removeNoticeHandler(*placement->token);
                *placement->live = false;
                placement->token.reset();
            }
            if (!loop)
                return;
            // A change announced before the removal but not yet run is dropped
            // with it, as a source taken off its loop no longer fires.
            placement->live = std::make_shared<std::atomic<bool>>(true);
            placement->token = sim::addNoticeHandler(
                [loop, callback, context, live = placement->live](const sim::Json& notice) {
                    if (notice.value("notice", "") != "power")
                        return;
                    loop->perform([callback, context, live] {
                        // Tested when the block runs, not when it is queued, because the source
                        // may be removed in between.
                        if (*live)
                            callback(context);
                    });
                });
        });
}

} // namespace mac
