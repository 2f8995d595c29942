#pragma once

// What the library asks of its host for the little asynchronous work it does
// (thumbnail loading): a main thread to run jobs on, a monotonic clock that
// keeps counting while the machine sleeps, and cancellation. The programs hand
// in their main queue and clock; tests hand in a manual loop with a virtual
// clock, so that timelines of seconds run at once and the same every run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace dovrane {

/// The time line of a monotonic clock that keeps counting while the machine
/// sleeps, from an arbitrary origin. Readings and durations are exact
/// nanoseconds, so an age compared with a limit is never off by a rounding.
struct ContinuousTime {
    using rep = std::int64_t;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ContinuousTime>;
    static constexpr bool is_steady = true;
};

using Duration = ContinuousTime::duration;
using Instant = ContinuousTime::time_point;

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

/// Runs jobs on the main thread, one at a time, in the order they were
/// posted, and never inside `post` itself. Any thread may post.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    virtual void post(std::function<void()> job) = 0;
};

/// A monotonic clock that keeps counting while the machine sleeps (the
/// continuous clock, not uptime). Read and slept on from the main thread.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual Instant now() const = 0;
    /// Runs `wake` once on the main thread: when `duration` has passed, or as
    /// soon as `cancel` is cancelled (an interrupted sleep), whichever is
    /// first.
    virtual void sleep(Duration duration, CancelToken cancel, std::function<void()> wake) = 0;
};

} // namespace dovrane
