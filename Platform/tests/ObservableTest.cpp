/*
 * Pins down when subscribers hear of a change. A sink gets the current value on subscribing and
 * then each new one before it is stored, while sinkLater skips the current value and delivers
 * through a queue that moves only when the test runs the loop. Cancelling a subscription also
 * drops deliveries still queued. Listeners calls its callbacks directly, in the order they were
 * added.
 */
#include "mac/Observable.h"

#include "mac/ManualLoop.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Settings {
    int size = 40;
    bool paused = false;
    friend bool operator==(const Settings&, const Settings&) = default;
};

TEST(Published, SubscribersHearTheNewValueBeforeItIsStored) {
    mac::Published<Settings> prefs;
    std::vector<std::string> heard;
    auto first = prefs.sink([&](const Settings& next) {
        heard.push_back("first " + std::to_string(next.size) + " stored " +
                        std::to_string(prefs->size));
    });
    auto second = prefs.sink(
        [&](const Settings& next) { heard.push_back("second " + std::to_string(next.size)); });
    prefs.modify([](Settings& s) { s.size = 48; });
    EXPECT_EQ(heard, (std::vector<std::string>{"first 40 stored 40", "second 40",
                                               "first 48 stored 40", "second 48"}));
    EXPECT_EQ(prefs->size, 48);
}

TEST(Published, ALaterSubscriberOnTheMainQueueSkipsTheCurrentValueAndReadsTheStoredOne) {
    mac::ManualLoop loop;
    mac::Published<Settings> prefs;
    std::vector<std::string> heard;
    auto later = prefs.sinkLater(loop.mainQueue(), [&](const Settings& next) {
        heard.push_back(std::to_string(next.size) + "/" + std::to_string(prefs->size));
    });
    loop.runUntilIdle();
    EXPECT_TRUE(heard.empty());
    prefs.modify([](Settings& s) { s.size = 30; });
    prefs.modify([](Settings& s) { s.size = 32; });
    EXPECT_TRUE(heard.empty());
    loop.runUntilIdle();
    // Both calls run after the second change, so each carries its own value but reads 32 from
    // prefs.
    EXPECT_EQ(heard, (std::vector<std::string>{"30/32", "32/32"}));
}

TEST(Published, ACancelledSubscriptionHearsNothingMoreNotEvenValuesOnTheirWay) {
    mac::ManualLoop loop;
    mac::Published<int> value(1);
    int now = 0, later = 0;
    auto direct = value.sink([&](int) { ++now; });
    auto queued = value.sinkLater(loop.mainQueue(), [&](int) { ++later; });
    value.set(2);
    direct.cancel();
    queued.cancel();
    value.set(3);
    loop.runUntilIdle();
    EXPECT_EQ(now, 2); // the current value, then 2
    EXPECT_EQ(later, 0);
}

TEST(Listeners, RunInTheOrderAddedAndACallbackAddedWhileRunningWaitsForTheNextRun) {
    mac::Listeners<int> listeners;
    std::string order;
    listeners.add([&](int v) { order += "a" + std::to_string(v); });
    mac::Subscription b = listeners.subscribe([&](int v) {
        order += "b" + std::to_string(v);
        listeners.add([&](int w) { order += "c" + std::to_string(w); });
    });
    // During this run b adds the c callback, which stays silent until the next one. With b
    // cancelled, the second run gives a2 and c2, and no further callback is added.
    listeners(1);
    b.cancel();
    listeners(2);
    EXPECT_EQ(order, "a1b1a2c2");
}

} // namespace
