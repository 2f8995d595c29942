#pragma once

// Run loops: where a thread waits for work, timers and wake-ups.
//
// Three kinds share this one class and its ordering rules:
//  - the main run loop, `RunLoop::main()`, which rides on the Qt event loop of
//    the main thread (so it keeps turning inside `QMenu::exec` and dialogs);
//  - a thread's own run loop, `RunLoop::current()` on any other thread, which
//    the thread turns with `run` (the keyboard helper's tap thread);
//  - the loop of a `ManualLoop` (ManualLoop.h), driven by a test on a virtual
//    clock.
//
// Order: blocks run in the order they were performed; timers fire in the order
// of their fire dates (ties in the order they were added); blocks already
// performed run before timers that are due.
//
// Modes: macOS runs a menu's tracking in a mode of its own, in which work
// scheduled for the default mode waits while work for the common modes goes
// on. `setMenuTracking` tells the loop that a menu tracks: until it is set
// back, default-mode blocks and timers wait and then run, late, in order.

#include "mac/Clock.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace mac {

using dovrane::Block;
using dovrane::QoS;

enum class RunLoopMode {
    defaultMode, ///< waits while a menu tracks
    common,      ///< runs in every mode, menu tracking included
};

class RunLoop;
struct LoopCore;

/// A timer scheduled on a run loop. The run loop keeps it until it is
/// invalidated; a one-shot timer invalidates itself when it has fired, a
/// repeating one only when told. Thread-safe.
class Timer final : public dovrane::Timer {
public:
    void invalidate() override;
    bool isValid() const override;

    /// Uptime of the next firing.
    double fireDate() const;
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }

    /// The lateness the caller allows. Recorded only: timers here always
    /// fire at their fire date, which every tolerance admits.
    void setTolerance(double seconds) { tolerance_ = seconds; }
    double tolerance() const { return tolerance_; }

    struct Private;
    explicit Timer(std::shared_ptr<Private> d, double interval, bool repeats);
    ~Timer() override;

private:
    friend class RunLoop;
    std::shared_ptr<Private> d;
    double interval_ = 0;
    bool repeats_ = false;
    double tolerance_ = 0;
};

/// One thread's run loop. Members are thread-safe unless a comment says
/// "on the loop's thread".
class RunLoop {
public:
    /// The main thread's run loop over Qt's event loop. Needs the
    /// QCoreApplication (or QApplication) to exist; lives for the process.
    static RunLoop& main();

    /// The calling thread's run loop, made on first use: the main run loop on
    /// the main thread, otherwise a loop of the thread's own that the thread
    /// turns with `run` or `runFor`. The pointer stays usable after the
    /// thread ended (work given to it then simply never runs).
    static std::shared_ptr<RunLoop> current();

    /// The clock the loop's timers run against.
    const Clock& clock() const;

    /// Runs the block on the loop's thread at the loop's next turn.
    void perform(Block block, RunLoopMode mode = RunLoopMode::common);

    /// Makes a loop that waits for work look at its queue again. `perform`
    /// and timers wake the loop themselves; this is for callers that changed
    /// something the loop's blocks read.
    void wakeUp();

    /// Makes `fd` a source of the loop, as a tap's port is one: whenever it
    /// is readable, `readable` runs on the loop's thread, in every mode. A
    /// loop that waits on its sources wakes for them at once, with no other
    /// thread in between. Replaces an earlier source of the same descriptor.
    /// False when the loop cannot wait on descriptors (the main loop and
    /// manual loops here); nothing is added then.
    bool addDescriptorSource(int fd, Block readable);
    /// Stops watching `fd`; its block does not run again once this returned
    /// (unless it is running on the loop's thread right now).
    void removeDescriptorSource(int fd);

    /// Schedules a timer that first fires `interval` seconds from now (0
    /// fires at the next turn) and, when repeating, every `interval` seconds
    /// after its previous fire date. A repeating timer that fell behind
    /// skips the firings it missed. The closure runs on the loop's thread.
    std::shared_ptr<Timer> addTimer(double interval, bool repeats, RunLoopMode mode,
                                    std::function<void(Timer&)> fire);

    /// Runs the loop until `stop`. On the loop's thread. A `stop` that came
    /// while the loop was not running ends the next run at once.
    void run();

    /// Runs the loop for `seconds` of its clock, or until `stop`. On the
    /// loop's thread. On the main loop this is a nested Qt event loop.
    void runFor(double seconds);

    /// Ends the innermost `run` or `runFor`.
    void stop();

    /// A menu tracks (true) or stopped tracking (false); see the file comment.
    /// On the loop's thread.
    void setMenuTracking(bool tracking);
    bool isMenuTracking() const;

    /// How the loop waits and wakes; see RunLoop.cpp.
    struct Driver;
    RunLoop(const Clock& clock, std::unique_ptr<Driver> driver);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    /// Runs whatever is runnable at the clock's present time and returns
    /// whether anything ran. Used by the drivers.
    bool runOnce();
    /// The uptime of the next runnable timer; the present time when a block
    /// is waiting; none when there is nothing to run.
    std::optional<double> nextDeadline() const;

private:
    const Clock& clock_;
    std::shared_ptr<LoopCore> core_;
    std::unique_ptr<Driver> driver_;
};

/// A thread made by `startThread`. Dropped, it leaves the thread running on
/// its own; `join` waits until the thread has ended and its thread-local
/// state (its run loop among it) is gone.
class Thread {
public:
    Thread() = default;
    explicit Thread(std::thread thread)
        : thread_(std::move(thread)) {}
    Thread(Thread&&) = default;
    Thread& operator=(Thread&& other) noexcept {
        if (thread_.joinable())
            thread_.detach();
        thread_ = std::move(other.thread_);
        return *this;
    }
    ~Thread() {
        if (thread_.joinable())
            thread_.detach();
    }

    /// Waits for the thread, once; afterwards (and for a thread never
    /// started) it returns at once. Not from the thread itself.
    void join() {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

/// Starts a thread with the given name and quality of service that runs
/// `body` and ends when it returns. Whoever needs to know it ran waits for a
/// signal from `body` (as the tap thread's starter waits for its semaphore);
/// whoever must outlive it joins it.
Thread startThread(std::string name, QoS qos, Block body);

} // namespace mac
