#pragma once

// Time and threads, as everything of the project sees them: a clock, queues
// to run blocks on, timers, and the cancellation of a task. One unit of time
// throughout: seconds, as a `double` (Foundation's time interval).
//
// Whoever needs time or a thread takes a `Scheduler&`. The programs hand in
// the system's (`mac::systemScheduler()`, Qt's event loop and real threads);
// tests hand in a `mac::ManualLoop` (mac/ManualLoop.h), whose virtual clock
// moves only when the test says, so that timelines of seconds run at once
// and the same every run. The library only declares these; Platform
// implements them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dovrane {

using Block = std::function<void()>;

/// Quality of service of a thread or queue, as the system names them.
/// Recorded for threads and queues; the simulated Mac schedules every level
/// alike.
enum class QoS {
    userInteractive,
    userInitiated,
    defaultQoS,
    utility,
    background,
    unspecified,
};

/// Seconds from 1970-01-01 to 2001-01-01 (UTC), the property lists' and
/// Foundation's reference date.
inline constexpr double referenceDateOffset = 978307200.0;

/// A source of time. Thread-safe: every member may be called from any thread.
class Clock {
public:
    virtual ~Clock() = default;

    /// Seconds since boot, not counting sleep, never adjusted: what macOS
    /// calls `CLOCK_UPTIME_RAW` (and the process information's uptime).
    /// Timers and queued work run against this clock.
    virtual double uptime() const = 0;

    /// Seconds since boot, counting time spent asleep (the monotonic clock
    /// that keeps running in sleep).
    virtual double continuousTime() const = 0;

    /// Seconds since 1970-01-01 UTC: the wall clock, which jumps when the
    /// user or the network sets the time.
    virtual double wallTime() const = 0;

    /// When the machine booted, in whole seconds since 1970 ("kern.boottime").
    /// Stays the same until the next boot.
    virtual std::int64_t bootTime() const = 0;

    /// The wall clock in seconds since the reference date 2001-01-01.
    double timeIntervalSinceReferenceDate() const { return wallTime() - referenceDateOffset; }
};

/// Somewhere to run blocks. Every member may be called from any thread.
class Queue {
public:
    virtual ~Queue() = default;

    virtual const std::string& label() const = 0;

    /// Runs the block on the queue later, never inside `async` itself. A
    /// serial queue runs its blocks one at a time, in the order given.
    virtual void async(Block block) = 0;

    /// Runs the block on the queue once `seconds` of uptime have passed.
    virtual void asyncAfter(double seconds, Block block) = 0;

    /// Runs the block on the queue and returns when it has run. Calling it
    /// from the queue's own thread deadlocks on macOS and asserts here.
    virtual void sync(Block block) = 0;
};

/// A timer the scheduler keeps until it is invalidated; a one-shot timer
/// invalidates itself when it has fired, a repeating one only when told.
/// Thread-safe.
class Timer {
public:
    virtual ~Timer() = default;
    /// Stops the timer for good and releases its closure. Safe to call from
    /// the timer's own closure and more than once.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

/// What a controller or model needs of time and threads.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual const Clock& clock() = 0;
    /// Blocks run on the main thread, in every mode (menu tracking included).
    virtual Queue& mainQueue() = 0;
    /// A new serial queue with a worker of its own. Blocks already given when
    /// the last reference goes still run; delayed ones not yet due are
    /// dropped.
    virtual std::shared_ptr<Queue> makeSerialQueue(std::string label, QoS qos) = 0;
    /// The concurrent global queue of that quality of service.
    virtual Queue& globalQueue(QoS qos) = 0;
    /// A timer on the main thread that first fires `interval` seconds from
    /// now and, when repeating, every `interval` seconds after, in every mode.
    virtual std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats,
                                                 std::function<void(Timer&)> fire) = 0;
    /// As `scheduleTimer`, but in the main loop's default mode only: it
    /// waits while a menu tracks.
    virtual std::shared_ptr<Timer> scheduleDefaultModeTimer(double interval, bool repeats,
                                                            std::function<void(Timer&)> fire) = 0;
};

/// The cancellation of one task, shared by whoever may cancel the task and
/// the work that watches it. Copies share one state. Main thread only: no
/// lock.
class CancelToken {
public:
    /// A fresh token, not cancelled.
    CancelToken();

    bool isCancelled() const;

    /// Cancels the task: runs the handlers added so far, in the order they
    /// were added. Later calls do nothing.
    void cancel() const;

    /// Runs `handler` when the task is cancelled, or at once when it already
    /// is. The key removes the handler again.
    std::uint64_t onCancel(std::function<void()> handler) const;
    void removeHandler(std::uint64_t key) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace dovrane
