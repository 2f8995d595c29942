/*
 * Sends distributed notifications over a real D-Bus session bus, within one process and between
 * two. For the exchange, the test starts its own program again with a filter that runs only the
 * peer test, waits until the peer says it is ready, posts pings, collects the pongs and then tells
 * the peer to quit. Names carry a prefix that the peer inherits through its environment, so test
 * processes sharing a bus do not react to one another. Deliveries arrive only while the main loop
 * is being run.
 */
#include "mac/DistributedNotificationCenter.h"

#include "mac/Process.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using dovrane::PlistMap;
using dovrane::PlistValue;
using mac::DistributedNotificationCenter;
using mac::Notification;

class DistributedNotifications : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a session bus there is nothing to deliver through, so the tests are skipped and
        // do not fail.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
        }
    }

    // Turns the main loop until `done` or 20 s of real time: the other side
    // is a real process.
    template <class F>
    bool runUntil(F done) {
        // The condition is tested before each slice, so the wait ends within about 0.05 s of its
        // becoming true.
        for (int slice = 0; slice < 400 && !done(); ++slice) {
            mac::RunLoop::main().runFor(0.05);
        }
        // Asked once more, because the condition may have become true during the last slice.
        return done();
    }

    bool onMainThread() const { return QThread::currentThread() == app.thread(); }

    // Tests run side by side on one session bus: each process's names carry
    // a prefix of its own (the peer takes its parent's).
    static std::string named(const std::string& name) {
        // Worked out once per process. Process 1234 started on its own uses "test1234.", so its
        // ping is "test1234.test.ping"; a peer uses the inherited value unchanged.
        static const std::string prefix = [] {
            const char* inherited = std::getenv("NOTIFICATION_TEST_PREFIX");
            return inherited ? std::string(inherited) : "test" + std::to_string(::getpid()) + ".";
        }();
        return prefix + name;
    }

    // QCoreApplication keeps references to argc and argv, so these are declared before it and
    // destroyed after it.
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    DistributedNotificationCenter& center = DistributedNotificationCenter::defaultCenter();
};

// The other process of the exchange below: answers every "test.ping" with a
// "test.pong" carrying the same object and user info, plus whether its
// observer ran on the main thread.
TEST_F(DistributedNotifications, DISABLED_Peer) {
    // GoogleTest leaves out tests whose names begin with DISABLED_ unless told otherwise, so an
    // ordinary run does not enter this one and block in the run loop below.
    auto ping = center.addObserver(named("test.ping"), std::nullopt, &mac::mainQueue(),
                                   [&](const Notification& n) {
                                       PlistMap info = n.userInfo;
                                       info.insert_or_assign("peerOnMain", onMainThread());
                                       center.post(named("test.pong"), n.object, info);
                                   });
    auto quit = center.addObserver(named("test.quit"), std::nullopt, nullptr,
                                   [](const Notification&) { mac::RunLoop::main().stop(); });
    // Posted only after both observers exist, since the parent starts sending as soon as it hears
    // this.
    center.post(named("test.ready"));
    mac::RunLoop::main().run();
}

TEST_F(DistributedNotifications, TwoProcessesExchangeNotificationsInOrderOnTheMainThread) {
    std::vector<Notification> pongs, ownPings;
    bool ready = false, allOnMain = true;
    auto readySeen = center.addObserver(named("test.ready"), std::nullopt, nullptr,
                                        [&](const Notification&) { ready = true; });
    auto pongSeen = center.addObserver(named("test.pong"), std::nullopt, &mac::mainQueue(),
                                       [&](const Notification& n) {
                                           allOnMain &= onMainThread();
                                           pongs.push_back(n);
                                       });
    auto pingSeen =
        center.addObserver(named("test.ping"), std::nullopt, nullptr, [&](const Notification& n) {
            allOnMain &= onMainThread();
            ownPings.push_back(n);
        });

    // /proc/self/exe is the running test program itself, so both sides are the same build.
    mac::LaunchSpec peer("/proc/self/exe", {"--gtest_filter=DistributedNotifications.DISABLED_Peer",
                                            "--gtest_also_run_disabled_tests"});
    peer.standardOutput = mac::stream::NullDevice{};
    peer.environment = mac::currentEnvironment();
    // named("") is the bare prefix. Without it the peer would make one from its own pid, and
    // neither side would recognise the other's names.
    peer.environment->insert_or_assign("NOTIFICATION_TEST_PREFIX", named(""));
    auto started = mac::ChildProcess::start(peer);
    ASSERT_TRUE(started.process) << started.error;
    ASSERT_TRUE(runUntil([&] { return ready; }));

    std::vector<Notification> pings;
    const char* events[] = {"show", "next", "next", "previous", "commit"};
    // The values cover a string, an integer, a boolean and a real number. For i = 2 they are
    // "next", 0, true and 1.0, and only this ping carries an object, a path with spaces.
    for (int i = 0; i < 5; ++i) {
        pings.push_back(
            {named("test.ping"),
             i == 2 ? std::optional<std::string>("/Users/me/Folder with space") : std::nullopt,
             {{"event", PlistValue(events[i])},
              {"index", PlistValue(i - 2)},
              {"backwards", PlistValue(i % 2 == 0)},
              {"scale", PlistValue(0.5 * i)}}});
        center.post(pings.back().name, pings.back().object, pings.back().userInfo);
    }
    ASSERT_TRUE(runUntil([&] { return pongs.size() == 5; }));
    // Sent after the fifth pong, so the peer has answered everything before its loop stops.
    center.post(named("test.quit"));
    EXPECT_TRUE(started.process->waitUntilExit().succeeded());

    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(ownPings, pings); // the poster's own observers hear it too
    for (int i = 0; i < 5; ++i) {
        // A pong is its ping with the other name and one added value, so comparing by index checks
        // the order and the contents together.
        Notification expected = pings[i];
        expected.name = named("test.pong");
        expected.userInfo.insert_or_assign("peerOnMain", true);
        EXPECT_EQ(pongs[i], expected) << i;
    }
}

TEST_F(DistributedNotifications, ObserversFilterByNameAndObjectAndStopWithTheirSubscription) {
    std::vector<std::string> heard;
    auto folder =
        center.addObserver(named("uk.co.kestovan.dovrane.finder.newFolder"), "/tmp/a", nullptr,
                           [&](const Notification& n) { heard.push_back("a " + *n.object); });
    auto anyObject = center.addObserver(
        named("uk.co.kestovan.dovrane.finder.newFolder"), std::nullopt, nullptr,
        [&](const Notification& n) { heard.push_back("any " + n.object.value_or("none")); });
    // With neither a name nor an object this observer hears whatever is posted on the bus,
    // including by other test processes, so it keeps only names with this process's prefix.
    auto everything =
        center.addObserver(std::nullopt, std::nullopt, nullptr, [&](const Notification& n) {
            if (n.name.starts_with(named(""))) {
                heard.push_back(n.name.substr(named("").size()));
            }
        });
    center.post(named("uk.co.kestovan.dovrane.finder.newFolder"), "/tmp/a");
    center.post(named("uk.co.kestovan.dovrane.finder.newFolder"), "/tmp/b");
    center.post(named("uk.co.kestovan.dovrane.finder.newFolder"));
    center.post(named("done"));
    // "done" is posted last and deliveries keep their order, so once it is heard the earlier ones
    // have arrived too.
    ASSERT_TRUE(runUntil([&] { return !heard.empty() && heard.back() == "done"; }))
        << ::testing::PrintToString(heard);
    // For each post the observers are called in the order they were added. "/tmp/a" reaches all
    // three, "/tmp/b" and the post without an object reach two, and "done" reaches only the one
    // without filters.
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "a /tmp/a", "any /tmp/a", "uk.co.kestovan.dovrane.finder.newFolder",
                         "any /tmp/b", "uk.co.kestovan.dovrane.finder.newFolder", "any none",
                         "uk.co.kestovan.dovrane.finder.newFolder", "done"}));

    heard.clear();
    anyObject.cancel();
    everything.cancel();
    auto last = center.addObserver(named("last"), std::nullopt, nullptr,
                                   [&](const Notification&) { heard.push_back("last"); });
    // Only the folder observer is left for this name. It takes "/tmp/a" and not "/tmp/b", and
    // "last" again marks the end of the deliveries.
    center.post(named("uk.co.kestovan.dovrane.finder.newFolder"), "/tmp/a");
    center.post(named("uk.co.kestovan.dovrane.finder.newFolder"), "/tmp/b");
    center.post(named("last"));
    ASSERT_TRUE(runUntil([&] { return !heard.empty() && heard.back() == "last"; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"a /tmp/a", "last"}));
}

} // namespace
