/*
 * Reaches Spotlight's clipboard view with one blocking pass on a serial queue.
 * openClipboardHistory looks up the process id and queues showSpotlightClipboard, which asks
 * spotlightHasWindow, opens the panel when there is none, polls until a window appears or time
 * runs out, and ends in postKeyToPid. The lookup, the URL, the sleeps and the log go through
 * Outside and can be replaced; the Accessibility reads and the posted events are called directly.
 */
#include "SpotlightClipboard.h"

#include "DovraneKit/KeysBridge.h"
#include "mac/Accessibility.h"
#include "mac/CGEvent.h"
#include "mac/EventTaps.h"
#include "mac/Log.h"
#include "mac/Workspace.h"

#include <chrono>
#include <thread>
#include <vector>

namespace dovrane::keys {

using namespace mac;

namespace {

/// The 4 key with Command alone (no side bit): Spotlight's clipboard view.
constexpr std::uint16_t key4 = 21;
constexpr std::uint64_t commandOnly = 0x100000;

constexpr double openTimeout = 1.5, pollInterval = 0.02, settle = 0.1;

} // namespace

bool spotlightHasWindow(pid_t pid) {
    const AXUIElement app = AXUIElementCreateApplication(pid);
    // Bounds each Accessibility request to 0.3 seconds, so an unresponsive Spotlight cannot hold
    // up a poll for long.
    AXUIElementSetMessagingTimeout(app, 0.3f);
    AXValue value;
    if (AXUIElementCopyAttributeValue(app, "AXWindows", value) != kAXErrorSuccess)
        return false;
    // A value of another type gives null here and counts as no window, just as a failed read does.
    const auto* windows = std::get_if<std::vector<AXUIElement>>(&value);
    return windows && !windows->empty();
}

void postKeyToPid(std::uint16_t key, std::uint64_t flags, pid_t pid) {
    const auto source = CGEventSourceCreate(CGEventSourceStateID::privateState);
    for (const bool down : {true, false}) {
        auto event = CGEventCreateKeyboardEvent(source, key, down);
        if (!event)
            return;
        // Command travels only as a flag on both events; no separate Command key event is posted.
        CGEventSetFlags(*event, flags);
        CGEventSetIntegerValueField(*event, kCGEventSourceUserData, EventTag::dovrane);
        CGEventPostToPid(pid, *event);
    }
}

SpotlightClipboard::Outside SpotlightClipboard::Outside::system() {
    Outside o;
    o.spotlightPid = []() -> std::optional<pid_t> {
        const auto apps = NSRunningApplication::runningApplications("com.apple.Spotlight");
        if (apps.empty())
            return std::nullopt;
        return apps.front().processIdentifier;
    };
    o.openURL = [](const std::string& url) { NSWorkspace::openURL(url); };
    o.sleep = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    };
    o.log = [](std::string_view line) { NSLog(line); };
    return o;
}

SpotlightClipboard::SpotlightClipboard(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

Queue& SpotlightClipboard::queue() {
    // Made on first use and then kept, because a second queue would lose the one-after-the-other
    // order.
    if (!queue_)
        queue_ = scheduler_.makeSerialQueue("uk.co.kestovan.dovrane.keys.spotlight",
                                            QoS::userInteractive);
    return *queue_;
}

void SpotlightClipboard::openClipboardHistory() {
    const std::optional<pid_t> pid = outside_.spotlightPid();
    if (!pid) {
        outside_.log("DovraneKeys: Spotlight isn't running");
        return;
    }
    queue().async([this, pid = *pid] { showSpotlightClipboard(pid); });
}

void SpotlightClipboard::showSpotlightClipboard(pid_t pid) {
    if (!spotlightHasWindow(pid)) {
        // Opening is handed to the main queue while this one goes on to poll.
        scheduler_.mainQueue().async([this] { outside_.openURL("spotlight://apps"); });
        const Clock& clock = scheduler_.clock();
        const double deadline = clock.uptime() + openTimeout;
        while (!spotlightHasWindow(pid)) {
            // At 0.02 seconds a sleep, 1.5 seconds allow about 75 polls; after that no key is
            // sent.
            if (clock.uptime() >= deadline) {
                outside_.log("DovraneKeys: Spotlight didn't open");
                return;
            }
            outside_.sleep(pollInterval);
        }
        // Only a panel opened just now gets this pause; one already showing gets the key at once.
        outside_.sleep(settle);
    }
    postKeyToPid(key4, commandOnly, pid);
}

} // namespace dovrane::keys
