// The hang watchdog's timeline on a manual clock, with a main thread that
// answers pings only when the test lets it.

#include "app/Watchdog.h"

#include "mac/ManualLoop.h"

#include <gtest/gtest.h>

using namespace dovrane::app;

namespace {

const std::string abortLine =
    "Dovrane: main thread hasn't answered a ping for 10 s; aborting so launchd relaunches us";

class WatchdogTest : public ::testing::Test {
public:
    WatchdogTest()
        : watchdog(loop, outside()) {}

    Watchdog::Outside outside() {
        Watchdog::Outside o;
        o.isBeingDebugged = [this] { return debugged; };
        o.beginActivity = [this](std::uint64_t options, std::string reason) {
            activities.emplace_back(options, reason);
            return std::make_shared<int>(0);
        };
        // The main thread: blocked until the test answers the pings.
        o.toMain = [this](mac::Block block) { pending.push_back(std::move(block)); };
        o.log = [this](std::string_view line) { lines.emplace_back(line); };
        o.abort = [this] { aborts.push_back(loop.clock().uptime() - started); };
        return o;
    }

    void start() {
        started = loop.clock().uptime();
        watchdog.start();
    }

    /// The main thread gets to its queue.
    void answer() {
        for (auto& block : std::exchange(pending, {}))
            block();
    }

    mac::ManualLoop loop;
    bool debugged = false;
    double started = 0;
    std::vector<std::pair<std::uint64_t, std::string>> activities;
    std::vector<mac::Block> pending;
    std::vector<std::string> lines;
    std::vector<double> aborts;
    Watchdog watchdog;
};

TEST_F(WatchdogTest, APingUnansweredForTenSecondsAbortsAtTheFirstTickPastIt) {
    start();
    EXPECT_EQ(activities, (decltype(activities){{0xFF00EFFFFF, "Taskbar hang watchdog"}}));
    EXPECT_EQ(loop.serialQueueLabels(),
              std::vector<std::string>{"uk.co.kestovan.dovrane.watchdog"});
    loop.advance(2); // the first tick pings
    ASSERT_EQ(pending.size(), 1u);
    loop.advance(10); // at 12 s the ping is exactly 10 s old
    EXPECT_TRUE(aborts.empty());
    loop.advance(2);
    EXPECT_EQ(aborts, std::vector<double>{14});
    EXPECT_EQ(lines, std::vector<std::string>{abortLine});
}

TEST_F(WatchdogTest, AMainThreadBlockedForNineSecondsIsForgiven) {
    start();
    loop.advance(2);
    loop.advance(9);
    answer();
    for (int i = 0; i < 30; ++i) {
        loop.advance(2);
        // Every answered ping is followed by a fresh one.
        EXPECT_FALSE(pending.empty());
        answer();
    }
    EXPECT_TRUE(aborts.empty());
}

TEST_F(WatchdogTest, ALateTickSendsAFreshPingInsteadOfAborting) {
    start();
    loop.advance(4); // ping at 2 s, still outstanding at 4 s
    // The whole process stood still for 9 s: the tick due at 6 s comes at 13 s.
    loop.manualClock().advance(9);
    loop.runUntilIdle();
    EXPECT_TRUE(aborts.empty());
    EXPECT_EQ(pending.size(), 2u);
    // The fresh ping is judged from 13 s on: the first tick past 23 s aborts.
    loop.advance(10);
    EXPECT_TRUE(aborts.empty());
    loop.advance(2);
    EXPECT_EQ(aborts, std::vector<double>{24});
}

TEST_F(WatchdogTest, UnderADebuggerOrWhenRunningNothingMoreStarts) {
    debugged = true;
    start();
    EXPECT_FALSE(watchdog.running());
    loop.advance(60);
    EXPECT_TRUE(activities.empty());
    EXPECT_TRUE(loop.serialQueueLabels().empty());
    EXPECT_TRUE(pending.empty());

    debugged = false;
    start();
    start();
    EXPECT_EQ(activities.size(), 1u);
    EXPECT_EQ(loop.serialQueueLabels().size(), 1u);
}

} // namespace
