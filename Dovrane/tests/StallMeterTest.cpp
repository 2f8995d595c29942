/*
 * Drives a stall meter through scripted moments of a run loop and checks what it measures and
 * logs. A stretch away from the loop runs from delivering(), or from the meter's start, to the
 * next aboutToBlock(); the time from aboutToBlock() to delivering() is waiting and does not count.
 * Most tests move a clock by hand, while the last attaches the meter to a real Qt dispatcher and
 * blocks a handler.
 */
#include "app/StallMeter.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>

namespace dovrane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Meter {
    double clock = 0;
    std::vector<std::string> lines;
    // clock and lines are declared first, so they are ready before the meter gets callbacks that
    // use them. The callbacks hold this, so a Meter must stay where it was made.
    StallMeter meter{StallMeter::Outside{[this] { return clock; },
                                         [this](std::string_view l) { lines.emplace_back(l); }}};
    void at(double t) { clock = t; }
};

TEST(StallMeterTest, TheLongestStretchCountsWorkAndNotTheWaitOfANestedLoop) {
    Meter m;
    m.at(0.5); // start-up until the loop first waits
    m.meter.aboutToBlock();
    EXPECT_DOUBLE_EQ(m.meter.longest(), 0.5);

    m.at(1.0);
    m.meter.delivering();
    m.at(1.02);
    m.meter.aboutToBlock();

    // A handler opens a menu at 2.01: its loop waits for the user for
    // three seconds, then the handler ends 0.04 s after the menu closed.
    m.at(2.0);
    m.meter.delivering();
    m.at(2.01);
    // The nested wait splits the handler into 0.01 s and 0.04 s; counted through, it would be 3.04
    // s and beat start-up's 0.5 s.
    m.meter.aboutToBlock();
    m.at(5.0);
    m.meter.delivering();
    m.at(5.04);
    m.meter.aboutToBlock();
    EXPECT_DOUBLE_EQ(m.meter.longest(), 0.5);

    m.meter.report();
    EXPECT_THAT(m.lines,
                ElementsAre("main thread: the longest stretch away from the run loop was 500 ms"));
}

TEST(StallMeterTest, AStretchStillOpenAtTheReportCounts) {
    Meter m;
    m.at(0.01);
    m.meter.aboutToBlock();
    m.at(1.0);
    m.meter.delivering();
    m.at(3.0);
    m.meter.report();
    EXPECT_THAT(m.lines.back(), HasSubstr("was 2000 ms"));
}

TEST(StallMeterTest, AMomentOfStartUpIsLoggedOnceAndEndsStartUpsStretches) {
    Meter m;
    m.at(0.25);
    m.meter.reached("the bars are on screen");
    m.at(0.5);
    m.meter.reached("the bars are on screen");
    m.meter.aboutToBlock(); // start-up's stretch ends after the bars came
    m.at(1.0);
    m.meter.delivering();
    m.at(1.03);
    // 30 ms goes unlogged; the 80 ms stretch further down gets a line of its own.
    m.meter.aboutToBlock();
    EXPECT_NEAR(m.meter.longestSinceStartUp(), 0.03, 1e-9);
    m.at(2.0);
    m.meter.delivering();
    m.at(2.08);
    m.meter.aboutToBlock(); // a stall, said as it ends
    m.meter.report();
    EXPECT_THAT(m.lines,
                ElementsAre("start-up: the bars are on screen 250 ms after the app began",
                            "main thread: away from the run loop for 80 ms",
                            "main thread: the longest stretch away from the run loop was 500 "
                            "ms; after start-up, 80 ms"));
}

TEST(StallMeterTest, ARealRunLoopReportsABlockingHandler) {
    int argc = 1;
    char name[] = "StallMeterTest";
    char* argv[] = {name, nullptr};
    // argc and argv are declared before the application, which refers to them for its whole life.
    std::unique_ptr<QCoreApplication> own;
    if (!QCoreApplication::instance())
        own = std::make_unique<QCoreApplication>(argc, argv);
    StallMeter meter(StallMeter::Outside::system());
    meter.attach(*QAbstractEventDispatcher::instance(), *QCoreApplication::instance());
    QTimer::singleShot(10, [] { QThread::msleep(120); });
    QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    // A lower bound only, since a sleep may overrun its 120 ms.
    EXPECT_GE(meter.longest(), 0.12);
}

} // namespace
} // namespace dovrane::app
