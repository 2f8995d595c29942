/*
 * Keeps a modifier mapping set through hidutil and sets it again when it may have been dropped.
 * The wanted swaps are recorded in applied_ and a copy goes to a serial queue that runs the child
 * process, so the worker never reads applied_. A newly connected keyboard leads, after a delay, to
 * the same kind of run.
 */
#include "HIDRemap.h"

#include "Log.h"
#include "mac/IOKit.h"

#include <string>

namespace dovrane::keys {

HIDRemap::Outside HIDRemap::Outside::system() {
    Outside o;
    o.run = [](const mac::LaunchSpec& launch) { return mac::run(launch); };
    o.watchKeyboards = [](const std::vector<PlistMap>& matchers, std::function<void()> appeared) {
        // Kept for the life of the process, as the port and its iterators.
        static std::vector<mac::Subscription> notifications;
        for (const PlistMap& matcher : matchers) {
            PlistMap matching = mac::IOServiceMatching("IOHIDEventService");
            matching.insert_or_assign("IOPropertyMatch", PlistValue(matcher));
            notifications.push_back(mac::IOServiceAddFirstMatchNotification(matching, appeared));
        }
        return true;
    };
    o.log = standardLog;
    return o;
}

HIDRemap::HIDRemap(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

mac::Queue& HIDRemap::queue() {
    if (!queue_)
        queue_ = scheduler_.makeSerialQueue("uk.co.kestovan.dovrane.keys.hidutil",
                                            mac::QoS::unspecified);
    return *queue_;
}

void HIDRemap::applySwaps(const std::vector<ModifierSwap>& swaps) {
    if (applied_ == swaps)
        return;
    // Records the request, not its outcome: after a failed run the same swaps are skipped here,
    // while reapplySwaps still runs them.
    applied_ = swaps;
    queue().async([this, swaps] { runHidutil(swaps); });
}

void HIDRemap::reapplySwaps() {
    if (!applied_ || applied_->empty())
        return;
    queue().async([this, swaps = *applied_] { runHidutil(swaps); });
}

void HIDRemap::clearSwaps() {
    // Emptied first, so a delayed re-apply still pending finds nothing to set and cannot undo the
    // clearing.
    applied_.reset();
    queue().sync([this] { runHidutil({}); });
}

void HIDRemap::runHidutil(const std::vector<ModifierSwap>& swaps) {
    mac::LaunchSpec launch("/usr/bin/hidutil", hidutilArguments(swaps));
    launch.standardOutput = mac::stream::NullDevice{};
    const mac::ProcessResult result = outside_.run(launch);
    if (result.launchError)
        outside_.log("DovraneKeys: hidutil failed: " + *result.launchError);
    else if (result.status != 0)
        outside_.log("DovraneKeys: hidutil exited " + std::to_string(result.status));
}

void HIDRemap::watchKeyboards() {
    if (watching_)
        return;
    watching_ = outside_.watchKeyboards(AppleKeyboards::matchers(), [this] { reapplySoon(); });
}

void HIDRemap::reapplySoon() {
    if (!applied_ || applied_->empty() || reapplyPending_)
        return;
    reapplyPending_ = true;
    scheduler_.mainQueue().asyncAfter(1.0, [this] {
        // Lowered first so that a later keyboard starts a new delay: two appearing at 0.0 and 0.4
        // s share the run at 1.0 s, one at 1.2 s gets its own at 2.2 s.
        reapplyPending_ = false;
        reapplySwaps();
    });
}

} // namespace dovrane::keys
