#pragma once

// Dispatch queues: the main queue, serial queues by label and the global
// queues by quality of service, and `Scheduler`, the bundle of clock, main
// loop and queues that controllers take so that tests can hand them a
// ManualLoop (ManualLoop.h) instead of the system's. The interfaces are the
// library's (DovraneKit/Scheduling.h); the programs' scheduler adds the main
// run loop.

#include "mac/Clock.h"
#include "mac/RunLoop.h"

#include <memory>
#include <string>

namespace mac {

using dovrane::Queue;

/// The main queue: blocks run on the main run loop in every mode, menu
/// tracking included. Needs the QCoreApplication; lives for the process.
Queue& mainQueue();

/// A new serial queue with one worker thread of its own, named for the label.
/// Blocks already given when the last reference goes still run; delayed
/// blocks that are not yet due are dropped.
std::shared_ptr<Queue> makeSerialQueue(std::string label, QoS qos = QoS::unspecified);

/// The concurrent global queue of that quality of service: blocks run on a
/// small pool of threads, several at a time. Lives for the process.
Queue& globalQueue(QoS qos);

/// What a controller needs of time and threads. The programs pass
/// `systemScheduler()`; tests pass a ManualLoop.
class Scheduler : public dovrane::Scheduler {
public:
    /// The run loop of the main thread, for timers in a mode of their own
    /// and for code that turns the loop itself (`runFor`).
    virtual RunLoop& mainLoop() = 0;

    /// A timer of the main run loop, in the common modes.
    std::shared_ptr<dovrane::Timer> scheduleTimer(double interval, bool repeats,
                                                  std::function<void(dovrane::Timer&)> fire) final;
    /// A timer of the main run loop, in its default mode.
    std::shared_ptr<dovrane::Timer>
    scheduleDefaultModeTimer(double interval, bool repeats,
                             std::function<void(dovrane::Timer&)> fire) final;
};

/// The machine's clock, the Qt-backed main loop and queue, real threads.
Scheduler& systemScheduler();

} // namespace mac
