/*
 * Drives timers, queues and run loops on a virtual clock, so that seconds of activity replay at
 * once and in the same order each time. Most tests set up work on a ManualLoop, move its clock on
 * with advance() or runFor(), and compare what ran with a list of expected events or a string of
 * letters. Recorder stamps each event with the virtual time since it was made, so it is created
 * before the clock moves. The last test checks the manual clock by itself.
 */
#include "mac/ManualLoop.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mac::ManualLoop;
using mac::RunLoopMode;
using mac::Timer;

// Times are kept to the millisecond so that the records read like a timeline.
struct Event {
    long at = 0;
    std::string what;
    friend bool operator==(const Event&, const Event&) = default;
};

// Lets a failed comparison print events as, for example, "500:focus re-read".
std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.at << ":" << e.what;
}

struct Recorder {
    explicit Recorder(ManualLoop& loop)
        : loop(loop)
        , origin(loop.clock().uptime()) {}
    ManualLoop& loop;
    double origin;
    std::vector<Event> events;
    void operator()(std::string what) {
        // Rounding matters because the times are sums of fractions: 0.5 s and then 0.1 s may not
        // add up to exactly 0.6, but the record is 600 either way.
        events.push_back({std::lround((loop.clock().uptime() - origin) * 1000), std::move(what)});
    }
};

// Ten seconds of a controller's life: repeating timers of two rates, one-shot
// delays, blocks queued by timers, a serial queue, a timer that stops itself.
std::vector<Event> tenSecondTimeline() {
    ManualLoop loop;
    Recorder record(loop);
    auto serial = loop.makeSerialQueue("uk.co.kestovan.dovrane.ax.42", mac::QoS::userInitiated);
    int polls = 0;
    // Fires at 2, 4, 6 and 8 s and then stops itself from inside its own callback, so there is no
    // poll at 10 s although the clock gets that far.
    loop.mainLoop().addTimer(2.0, true, RunLoopMode::defaultMode, [&](Timer& t) {
        record("poll" + std::to_string(++polls));
        if (polls == 4) {
            t.invalidate();
        }
    });
    // Fires at 3, 6 and 9 s. Each time it queues work on both queues, which runs at the same
    // virtual time, right after the ping.
    loop.mainLoop().addTimer(3.0, true, RunLoopMode::common, [&](Timer&) {
        record("ping");
        serial->async([&] { record("ax work"); });
        loop.mainQueue().async([&] { record("main after ping"); });
    });
    // The inner delay counts from the moment the outer block runs, so it is due at 0.5 + 0.1 = 0.6
    // s.
    loop.mainQueue().asyncAfter(0.5, [&] {
        record("focus re-read");
        loop.mainQueue().asyncAfter(0.1, [&] { record("debounced"); });
    });
    loop.mainQueue().async([&] { record("start"); });
    // Due at 6 s together with a poll and a ping. The expected list places it after both and after
    // the work the ping queued.
    serial->asyncAfter(6.0, [&] { record("late ax"); });
    loop.advance(10.0);
    return record.events;
}

TEST(ManualLoop, ReplaysATenSecondTimelineIdenticallyEveryRun) {
    const std::vector<Event> expected = {
        {0, "start"},
        {500, "focus re-read"},
        {600, "debounced"},
        {2000, "poll1"},
        {3000, "ping"},
        {3000, "ax work"},
        {3000, "main after ping"},
        {4000, "poll2"},
        {6000, "poll3"},
        {6000, "ping"},
        {6000, "ax work"},
        {6000, "main after ping"},
        {6000, "late ax"},
        {8000, "poll4"},
        {9000, "ping"},
        {9000, "ax work"},
        {9000, "main after ping"},
    };
    const auto first = tenSecondTimeline();
    EXPECT_EQ(first, expected);
    // The first run is checked against the written list and the repeats against the first run, so
    // any dependence on real time or threads would show up as a difference.
    for (int run = 0; run < 20; ++run) {
        ASSERT_EQ(tenSecondTimeline(), first) << "run " << run;
    }
}

TEST(ManualLoop, AdvanceStopsAtTheGivenTimeAndLeavesLaterTimersWaiting) {
    ManualLoop loop;
    const double start = loop.clock().uptime();
    int fired = 0;
    loop.mainQueue().asyncAfter(1.5, [&] { ++fired; });
    loop.advance(1.0);
    EXPECT_EQ(fired, 0);
    EXPECT_DOUBLE_EQ(loop.clock().uptime(), start + 1.0);
    // 1.0 and 0.5 s add up to exactly the 1.5 s of the delay, so work due at the very end of an
    // advance still runs. After it, step() finds nothing left to do.
    loop.advance(0.5);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(loop.step());
}

TEST(ManualLoop, DefaultModeWorkWaitsWhileAMenuTracks) {
    ManualLoop loop;
    Recorder record(loop);
    auto& main = loop.mainLoop();
    main.addTimer(1.0, true, RunLoopMode::defaultMode, [&](Timer&) { record("default"); });
    main.addTimer(1.0, true, RunLoopMode::common, [&](Timer&) { record("common"); });
    // Tracking begins before anything is due, so the default-mode timer misses its firings at 1
    // and 2 s and the default-mode block waits as well.
    main.setMenuTracking(true);
    main.perform([&] { record("default block"); }, RunLoopMode::defaultMode);
    main.perform([&] { record("common block"); }, RunLoopMode::common);
    loop.advance(2.5);
    main.setMenuTracking(false);
    // Runs what the menu held back without moving the clock, hence the two entries at 2500. The
    // next advance reaches 3000, where both timers are due again.
    loop.runUntilIdle();
    loop.advance(0.5);
    // The repeating default-mode timer fires once, late, for the firings the
    // menu held back, then keeps its own rhythm.
    const std::vector<Event> expected = {
        {0, "common block"}, {1000, "common"},  {2000, "common"}, {2500, "default block"},
        {2500, "default"},   {3000, "default"}, {3000, "common"},
    };
    EXPECT_EQ(record.events, expected);
}

TEST(ManualLoop, TimersFireInDateOrderAndTiesInTheOrderAdded) {
    ManualLoop loop;
    std::string order;
    auto& main = loop.mainLoop();
    main.addTimer(0.2, false, RunLoopMode::common, [&](Timer&) { order += "b"; });
    main.addTimer(0.1, false, RunLoopMode::common, [&](Timer&) { order += "a"; });
    main.addTimer(0.2, false, RunLoopMode::common, [&](Timer&) { order += "c"; });
    // Due between "a" and "b", so if invalidating it had no effect the result would be "axbc".
    auto cancelled = main.addTimer(0.15, false, RunLoopMode::common, [&](Timer&) { order += "x"; });
    cancelled->invalidate();
    EXPECT_FALSE(cancelled->isValid());
    loop.advance(1);
    EXPECT_EQ(order, "abc");
}

TEST(ManualLoop, AOneShotTimerIsInvalidAfterFiringAndReleasesItsClosure) {
    ManualLoop loop;
    auto token = std::make_shared<int>(0);
    auto timer =
        loop.mainLoop().addTimer(1, false, RunLoopMode::common, [token](Timer&) { ++*token; });
    // One reference is the test's own and one is the copy in the closure. After firing, the count
    // is back to 1 although the test still holds the timer, so the timer itself has let go of its
    // closure.
    EXPECT_EQ(token.use_count(), 2);
    loop.advance(1);
    EXPECT_EQ(*token, 1);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(token.use_count(), 1);
}

TEST(ManualLoop, SerialQueueSyncRunsWhatWasQueuedFirst) {
    ManualLoop loop;
    auto queue = loop.makeSerialQueue("uk.co.kestovan.dovrane.dock", mac::QoS::unspecified);
    std::string order;
    queue->async([&] { order += "1"; });
    queue->async([&] { order += "2"; });
    // sync() first runs the two blocks queued before it, then its own, and returns when that is
    // done. Running the loop afterwards adds nothing, so no block runs twice.
    queue->sync([&] { order += "S"; });
    EXPECT_EQ(order, "12S");
    loop.runUntilIdle();
    EXPECT_EQ(order, "12S");
    EXPECT_EQ(loop.serialQueueLabels(), std::vector<std::string>{"uk.co.kestovan.dovrane.dock"});
}

TEST(ManualLoop, RunForFromCodeUnderTestMovesTheVirtualClock) {
    // The self-test waits by running the main loop in 0.05 s slices.
    ManualLoop loop;
    bool done = false;
    loop.mainQueue().asyncAfter(0.12, [&] { done = true; });
    int slices = 0;
    // The block is due at 0.12 s, and the slices end at 0.05, 0.10 and 0.15 s, so it runs in the
    // third. The limit of 100 keeps a failure from looping for ever.
    while (!done && slices < 100) {
        loop.mainLoop().runFor(0.05);
        ++slices;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(slices, 3);
}

TEST(ManualLoop, StopEndsRunAndAStopBeforeRunEndsTheNextRunAtOnce) {
    ManualLoop loop;
    auto& main = loop.mainLoop();
    int ticks = 0;
    main.addTimer(1, true, RunLoopMode::common, [&](Timer&) {
        if (++ticks == 3) {
            main.stop();
        }
    });
    // run() returns only because the timer's third tick stops the loop.
    main.run();
    EXPECT_EQ(ticks, 3);
    // This stop is remembered, so the following run() returns before the timer, which is still
    // repeating, can tick a fourth time.
    main.stop();
    main.run();
    EXPECT_EQ(ticks, 3);
}

TEST(ManualClock, SleepMovesTheWallAndContinuousClocksButNotUptime) {
    mac::ManualClock clock;
    const double uptime = clock.uptime(), wall = clock.wallTime();
    const double continuous = clock.continuousTime();
    // Sixty seconds asleep and one awake: uptime gains 1 s, the continuous and wall clocks gain 61
    // s.
    clock.sleep(60);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(clock.uptime(), uptime + 1);
    EXPECT_DOUBLE_EQ(clock.continuousTime(), continuous + 61);
    EXPECT_DOUBLE_EQ(clock.wallTime(), wall + 61);
    EXPECT_DOUBLE_EQ(clock.timeIntervalSinceReferenceDate(), wall + 61 - mac::referenceDateOffset);
}

} // namespace
