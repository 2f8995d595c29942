#pragma once

// The test stand-in for the system's clock, main loop and queues: a virtual
// clock that moves only when the test says, one main loop on the test's
// thread, and serial and global queues whose blocks run on that same loop in
// order. A timeline of seconds runs in microseconds, identically every run.
//
//     mac::ManualLoop loop;
//     Controller controller(loop);        // takes a dovrane::Scheduler&
//     controller.start();
//     loop.advance(3.0);                  // every timer and block of 3 s

#include "mac/Dispatch.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace mac {

/// A clock that moves only when told. Starts at a fixed, arbitrary moment.
/// It counts whole nanoseconds, so that steps that add up to a second land
/// exactly on it, as the machine's clock does.
class ManualClock final : public Clock {
public:
    double uptime() const override { return seconds(uptime_); }
    double continuousTime() const override { return seconds(uptime_ + slept_); }
    double wallTime() const override { return seconds(wall_); }
    std::int64_t bootTime() const override { return boot_; }

    /// Time passes while the machine is awake: every clock moves.
    void advance(double seconds);
    /// Moves uptime (and with it the others) to `uptime`; never backwards.
    void advanceTo(double uptime);
    /// The machine sleeps: the continuous clock and the wall clock move,
    /// uptime does not.
    void sleep(double seconds);
    /// The user or the network sets the wall clock.
    void setWallTime(double secondsSince1970);

private:
    static double seconds(std::int64_t nanoseconds) { return double(nanoseconds) / 1e9; }

    // In nanoseconds.
    std::atomic<std::int64_t> uptime_{1000'000'000'000};
    std::atomic<std::int64_t> slept_{0};
    // 2027-01-15 08:00:00 UTC, booted 1000 s earlier.
    std::atomic<std::int64_t> wall_{1'800'000'000'000'000'000};
    std::atomic<std::int64_t> boot_{1'800'000'000 - 1000};
};

/// A Scheduler for tests. Everything runs on the thread that made it, and
/// nothing runs unless the test calls `step`, `runUntilIdle` or `advance`, or
/// code under test turns the main loop (`run`, `runFor`). Its queues take
/// blocks from any thread (a child process's end, a notification); the clock
/// and the stepping belong to the test's thread.
class ManualLoop final : public Scheduler {
public:
    ManualLoop();
    ~ManualLoop() override;
    ManualLoop(const ManualLoop&) = delete;
    ManualLoop& operator=(const ManualLoop&) = delete;

    ManualClock& manualClock() { return clock_; }

    const Clock& clock() override { return clock_; }
    RunLoop& mainLoop() override { return *loop_; }
    Queue& mainQueue() override;
    std::shared_ptr<Queue> makeSerialQueue(std::string label, QoS qos) override;
    Queue& globalQueue(QoS qos) override;

    /// Runs the next thing: a waiting block, else a due timer, else moves the
    /// clock to the next timer and fires it. False when nothing is left.
    bool step();

    /// Runs every waiting block and due timer, and what they add, without
    /// moving the clock.
    void runUntilIdle();

    /// Moves the clock forward by `seconds`, running every block and timer
    /// on the way at its own moment.
    void advance(double seconds);

    /// Labels of the serial queues made so far, in order.
    const std::vector<std::string>& serialQueueLabels() const { return labels_; }

    struct Private;

private:
    friend class ManualDriver;
    ManualClock clock_;
    std::unique_ptr<RunLoop> loop_;
    std::unique_ptr<Private> d;
    std::vector<std::string> labels_;
};

} // namespace mac
