/*
 * Repeats a check on a private serial queue and ends the process when the main thread stops
 * answering. `start` creates the queue and the first timer, and `arm` runs `tick` and then
 * schedules itself again. The atomics carry the ping and its answer between the two threads.
 */
#include "Watchdog.h"

#include "DovraneKit/Scheduling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace dovrane::app {

namespace {

constexpr double interval = 2.0;
constexpr std::uint64_t lateAfter = 6'000'000'000;
constexpr std::uint64_t hangAfter = 10'000'000'000;
/// User-initiated work that still allows idle system sleep, latency-critical.
constexpr std::uint64_t activityOptions = 0xFF00EFFFFF;

} // namespace

Watchdog::Watchdog(dovrane::Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

void Watchdog::start() {
    if (queue_ || outside_.isBeingDebugged())
        return;
    activity_ = outside_.beginActivity(activityOptions, "Taskbar hang watchdog");
    queue_ = scheduler_.makeSerialQueue("uk.co.kestovan.dovrane.watchdog", QoS::unspecified);
    arm(scheduler_.clock().uptime() + interval);
}

/// The timer: every 2 s from the first firing; firings missed while the
/// queue was held up are made up by one.
void Watchdog::arm(double at) {
    queue_->asyncAfter(std::max(0.0, at - scheduler_.clock().uptime()), [this, at] {
        tick();
        const double now = scheduler_.clock().uptime();
        double next = at + interval;
        // Stays on the 2 s grid: a firing due at 4 s that finishes at 9.5 s skips 6 and 8 and arms
        // 10.
        while (next <= now)
            next += interval;
        arm(next);
    });
}

void Watchdog::tick() {
    const auto now = static_cast<std::uint64_t>(std::llround(scheduler_.clock().uptime() * 1e9));
    const std::uint64_t last = lastTick_.load();
    // Zero means no earlier tick. Ticks at 4 s and 11 s are 7 s apart, over the 6 s limit, so the
    // second is late.
    const bool late = last != 0 && last + lateAfter < now;
    lastTick_.store(now);
    const std::uint64_t sent = pingSentAt_.load();
    if (sent == 0 || late) {
        pingSentAt_.store(now);
        outside_.toMain([this] { pong(); });
        return;
    }
    // Strictly more than 10 s: a ping sent at 2 s aborts at the first tick after 12 s.
    if (sent + hangAfter < now) {
        outside_.log("Dovrane: main thread hasn't answered a ping for 10 s; aborting so launchd "
                     "relaunches us");
        outside_.abort();
    }
}

} // namespace dovrane::app
