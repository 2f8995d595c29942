#pragma once

// The hang watchdog: pings the main thread every 2 s from a queue of its
// own and aborts the process when a ping stays unanswered for more than
// 10 s, so that launchd, which supervises the app, starts it again. It stays
// off under a debugger, and a tick that comes late (the whole process was
// stopped) sends a fresh ping instead of judging the old one.

#include "DovraneKit/Scheduling.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace dovrane::app {

class Watchdog {
public:
    struct Outside {
        /// A debugger traces the process.
        std::function<bool()> isBeingDebugged;
        /// Begins a process activity, held for the life of the process.
        std::function<std::shared_ptr<void>(std::uint64_t options, std::string reason)>
            beginActivity;
        /// Runs a block on the main thread, asynchronously.
        std::function<void(dovrane::Block)> toMain;
        std::function<void(std::string_view line)> log;
        /// Ends the process abnormally, at once; no shutdown handlers run.
        std::function<void()> abort;

        static Outside system();
    };

    Watchdog(dovrane::Scheduler& scheduler, Outside outside);

    /// Starts the ticks (main thread). A second call, or any call under a
    /// debugger, does nothing.
    void start();
    bool running() const { return queue_ != nullptr; }

    /// The timer's handler, on the watchdog's queue.
    void tick();
    /// The ping's answer, on the main thread.
    void pong() { pingSentAt_.store(0); }

private:
    void arm(double at);

    dovrane::Scheduler& scheduler_;
    Outside outside_;
    std::shared_ptr<void> activity_;
    std::shared_ptr<dovrane::Queue> queue_;
    // Nanoseconds of uptime, 0 for none; each one word, read and written
    // whole by the watchdog's queue and the main thread.
    std::atomic<std::uint64_t> lastTick_{0};
    std::atomic<std::uint64_t> pingSentAt_{0};
};

} // namespace dovrane::app
