#pragma once

// Dispatch queues: the main queue, serial queues by label and the global
// queues by quality of service, and `Scheduler`, the bundle of clock, main
// loop and queues that controllers take so that tests can hand them a
// ManualLoop (ManualLoop.h) instead of the system's.

#include "mac/Clock.h"
#include "mac/RunLoop.h"

#include <memory>
#include <string>

namespace mac {

/// Somewhere to run blocks. Every member may be called from any thread.
class Queue {
public:
    virtual ~Queue() = default;

    virtual const std::string& label() const = 0;

    /// Runs the block on the queue later. A serial queue runs its blocks one
    /// at a time, in the order given.
    virtual void async(Block block) = 0;

    /// Runs the block on the queue once `seconds` of uptime have passed.
    virtual void asyncAfter(double seconds, Block block) = 0;

    /// Runs the block on the queue and returns when it has run. Calling it
    /// from the queue's own thread deadlocks on macOS and asserts here.
    virtual void sync(Block block) = 0;
};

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
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual const Clock& clock() = 0;
    virtual RunLoop& mainLoop() = 0;
    virtual Queue& mainQueue() = 0;
    virtual std::shared_ptr<Queue> makeSerialQueue(std::string label, QoS qos) = 0;
    virtual Queue& globalQueue(QoS qos) = 0;
};

/// The machine's clock, the Qt-backed main loop and queue, real threads.
Scheduler& systemScheduler();

} // namespace mac
