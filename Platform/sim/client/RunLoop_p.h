#pragma once

// Not API: how a RunLoop waits and wakes, shared by the loops of RunLoop.cpp
// and the manual loop.

#include "mac/RunLoop.h"

#include <memory>
#include <optional>

namespace mac {

struct RunLoop::Driver {
    virtual ~Driver() = default;
    /// Called once, when the loop is built.
    virtual void attach(RunLoop& loop) = 0;
    /// Work was added or became runnable: look at the loop again. Any thread.
    virtual void kick() = 0;
    /// Turns the loop until `until` (an uptime of the loop's clock) or a stop.
    virtual void run(std::optional<double> until) = 0;
    /// Ends the innermost run, or the next one when none runs. Any thread.
    virtual void stop() = 0;
    /// Waits on `fd` too and runs `readable` on the loop's thread whenever
    /// it is readable; false when this driver cannot. Any thread.
    virtual bool watch(int, Block) { return false; }
    virtual void unwatch(int) {}
};

/// The driver of a thread's own loop.
std::unique_ptr<RunLoop::Driver> makeThreadDriver();

} // namespace mac
