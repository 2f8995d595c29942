// The system's loops and queues: real threads and Qt's event loop. Timelines
// with delays are tested on the ManualLoop; here only zero delays are used.

#include "mac/Dispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace {

using mac::RunLoop;
using mac::RunLoopMode;

std::string threadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The tap thread's pattern: start a named thread, let it publish its run loop
// and signal, then drive that loop from the main thread.
TEST(ThreadRunLoop, RunsPerformedBlocksOnItsThreadUntilStopped) {
    std::binary_semaphore ready(0);
    std::shared_ptr<RunLoop> loop;
    std::promise<void> ended;
    mac::startThread("DovraneKeys tap", mac::QoS::userInteractive, [&] {
        loop = RunLoop::current();
        ready.release();
        loop->run();
        ended.set_value();
    });
    ready.acquire();

    std::promise<std::string> ranOn;
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) {
        loop->perform([&, i] { order.push_back(i); });
    }
    loop->perform([&] { ranOn.set_value(threadName()); });
    loop->wakeUp();
    EXPECT_EQ(ranOn.get_future().get(), "DovraneKeys tap");
    loop->stop();
    ended.get_future().wait();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
}

TEST(ThreadRunLoop, AStopBeforeTheThreadRunsItsLoopIsNotLost) {
    // KeyEngine.stop may come between the start signal and the run call.
    std::binary_semaphore published(0), stopped(0);
    std::shared_ptr<RunLoop> loop;
    std::promise<void> ended;
    mac::startThread("early stop", mac::QoS::userInteractive, [&] {
        loop = RunLoop::current();
        published.release();
        stopped.acquire();
        loop->run();
        ended.set_value();
    });
    published.acquire();
    loop->stop();
    stopped.release();
    ended.get_future().wait();
}

TEST(SerialQueue, RunsBlocksOneAtATimeInOrderOnItsOwnThread) {
    auto queue = mac::makeSerialQueue("uk.co.kestovan.dovrane.keys.hidutil");
    std::vector<int> order;
    std::atomic<int> inside{0};
    bool overlapped = false;
    for (int i = 0; i < 200; ++i) {
        queue->async([&, i] {
            overlapped |= ++inside > 1;
            order.push_back(i);
            --inside;
        });
    }
    std::string name;
    queue->sync([&] { name = threadName(); });
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_EQ(name, std::string("uk.co.kestovan.dovrane.keys.hidutil").substr(0, 15));
}

TEST(SerialQueue, BlocksGivenBeforeTheQueueIsReleasedStillRun) {
    std::promise<void> ran;
    {
        auto queue = mac::makeSerialQueue("short-lived");
        queue->async([] {});
        queue->async([&] { ran.set_value(); });
    }
    ran.get_future().wait();
}

TEST(GlobalQueue, RunsBlocksOffTheCallingThreadAndSyncWaits) {
    auto& queue = mac::globalQueue(mac::QoS::userInitiated);
    std::atomic<int> count{0};
    for (int i = 0; i < 50; ++i) {
        queue.async([&] { ++count; });
    }
    std::thread::id ranOn;
    queue.sync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    std::promise<void> later;
    queue.asyncAfter(0, [&] { later.set_value(); });
    later.get_future().wait();
    // sync waits only for its own block on a concurrent queue; drain the rest.
    for (int spins = 0; count < 50 && spins < 1000; ++spins) {
        queue.sync([] {});
    }
    EXPECT_EQ(count, 50);
}

class MainRunLoop : public ::testing::Test {
protected:
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
};

TEST_F(MainRunLoop, MainQueueBlocksFromOtherThreadsRunOnTheMainThreadInOrder) {
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i) {
            mac::mainQueue().async([&, i] {
                EXPECT_EQ(QThread::currentThread(), app.thread());
                order.push_back(i);
            });
        }
        mac::mainQueue().async([] { RunLoop::main().stop(); });
    });
    RunLoop::main().run();
    poster.join();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
    }
}

TEST_F(MainRunLoop, TimersFireInsideANestedQtLoopAndDefaultModeWaitsForTracking) {
    // QMenu::exec runs a nested loop: the main loop keeps turning inside it.
    auto& main = RunLoop::main();
    std::vector<std::string> order;
    main.setMenuTracking(true);
    main.addTimer(0, false, RunLoopMode::defaultMode,
                  [&](mac::Timer&) { order.push_back("default"); });
    main.addTimer(0, false, RunLoopMode::common, [&](mac::Timer&) { order.push_back("common"); });
    mac::mainQueue().async([&] {
        mac::mainQueue().asyncAfter(0, [&] {
            order.push_back("nested");
            main.stop();
        });
        main.run(); // nested
        order.push_back("back");
        // The menu closes: tracking ends by a Qt event, as a menu's does.
        // (Ended from inside the nested loop, it would race the loop's turns,
        // which give Qt's events a go whenever a turn runs long.)
        QMetaObject::invokeMethod(
            &app, [&] { main.setMenuTracking(false); }, Qt::QueuedConnection);
    });
    mac::mainQueue().async([&] {});
    while (order.size() < 4) {
        main.runFor(0.05);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"common", "nested", "back", "default"}));
}

TEST_F(MainRunLoop, CurrentIsTheMainLoopOnTheMainThread) {
    EXPECT_EQ(RunLoop::current().get(), &RunLoop::main());
    std::thread([&] { EXPECT_NE(RunLoop::current().get(), &RunLoop::main()); }).join();
}

} // namespace
