/*
 * Checks that a request for the clipboard history ends as a tagged Command+4 at a simulated
 * Spotlight, and what happens when the panel is late, never opens or has no process behind it.
 * Time is a manual clock: the fake `sleep` moves it on and, once the chosen delay is reached,
 * opens the panel. A request only queues work, so tests call `runUntilIdle` on the loop to carry
 * it out and then `waitUntilIdle` on the world to let the key events arrive before they read them.
 */
#include "DovraneKit/KeysBridge.h"
#include "SpotlightClipboard.h"
#include "mac/CGEvent.h"
#include "mac/ManualLoop.h"
#include "mac/Workspace.h"
#include "sim/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dovrane::keys {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SpotlightTest : public ::testing::Test {
protected:
    // Runs after `clipboard` has been built with its hooks; `spotlight` and `start` are filled in
    // here, before any test makes a request that would use them.
    SpotlightTest() {
        world.setTrust("DovraneKeys", {.accessibility = true});
        sim::App app;
        app.bundleID = "com.apple.Spotlight";
        app.name = "Spotlight";
        app.policy = sim::ActivationPolicy::accessory;
        spotlight = world.addApp(app);
        start = loop.clock().uptime();
    }

    SpotlightClipboard::Outside outside() {
        SpotlightClipboard::Outside o = SpotlightClipboard::Outside::system();
        o.openURL = [this](const std::string& url) { urls.push_back(url); };
        // The panel appears `opensAfter` seconds after the request.
        o.sleep = [this](double seconds) {
            loop.manualClock().advance(seconds);
            // The small tolerance absorbs rounding: twenty steps of 0.02 may add up to slightly
            // less than 0.4, which would delay the panel by a step. `!opened` makes it appear
            // once, and with `opensAfter` unset it stays shut.
            if (opensAfter && loop.clock().uptime() - start >= *opensAfter - 1e-9 && !opened) {
                opened = loop.clock().uptime() - start;
                // Opens the panel directly rather than through the `openURL` hook, so `urls` holds
                // just the helper's own requests.
                EXPECT_TRUE(mac::NSWorkspace::openURL("spotlight://apps"));
            }
        };
        o.log = [this](std::string_view line) { log.emplace_back(line); };
        return o;
    }

    /// Command+4 key events that reached Spotlight, with their tag.
    std::vector<std::string> keysAtSpotlight() {
        // An entry reads key code, direction, flags and tag, as in "21 down 1048576 tagged". The
        // tag tells the helper's own events from others.
        std::vector<std::string> keys;
        for (const mac::CGEvent& e : world.receivedEvents(spotlight))
            keys.push_back(
                std::to_string(mac::CGEventGetIntegerValueField(e, mac::kCGKeyboardEventKeycode)) +
                (e.type == mac::CGEventType::keyDown ? " down " : " up ") +
                std::to_string(e.flags) + " " +
                (mac::CGEventGetIntegerValueField(e, mac::kCGEventSourceUserData) ==
                         EventTag::dovrane
                     ? "tagged"
                     : "untagged"));
        return keys;
    }

    sim::World world;
    sim::InProcess session{world, "DovraneKeys"};
    mac::ManualLoop loop;
    pid_t spotlight = 0;
    double start = 0;
    std::optional<double> opensAfter;
    std::optional<double> opened;
    std::vector<std::string> urls;
    std::vector<std::string> log;
    // Declared after the members its hooks touch, so these exist before it is built and are
    // destroyed after it.
    SpotlightClipboard clipboard{loop, outside()};
    // Key code 21 is the 4 key, and 1048576 is 0x100000, the Command flag, with no other modifier
    // set.
    const std::vector<std::string> commandFour{"21 down 1048576 tagged", "21 up 1048576 tagged"};
};

// With the panel already showing there must be no URL request and no sleep, hence the unmoved
// clock.
TEST_F(SpotlightTest, AnOpenPanelGetsCommandFourAtOnce) {
    ASSERT_TRUE(mac::NSWorkspace::openURL("spotlight://apps"));
    clipboard.openClipboardHistory();
    loop.runUntilIdle();
    world.waitUntilIdle();
    EXPECT_THAT(urls, IsEmpty());
    EXPECT_EQ(loop.clock().uptime(), start);
    EXPECT_EQ(keysAtSpotlight(), commandFour);
    EXPECT_THAT(loop.serialQueueLabels(), ElementsAre("uk.co.kestovan.dovrane.keys.spotlight"));
}

TEST_F(SpotlightTest, ThePanelIsOpenedAndWaitedForEveryTwentyMilliseconds) {
    opensAfter = 0.4;
    clipboard.openClipboardHistory();
    loop.runUntilIdle();
    world.waitUntilIdle();
    EXPECT_THAT(urls, ElementsAre("spotlight://apps"));
    ASSERT_TRUE(opened);
    // A coarser wait would miss this: steps of 0.03 would first notice the delay at 0.42.
    EXPECT_NEAR(*opened, 0.4, 1e-6);
    EXPECT_NEAR(loop.clock().uptime() - start, 0.5, 1e-6) << "100 ms after the window shows";
    EXPECT_EQ(keysAtSpotlight(), commandFour);
}

// `opensAfter` is unset, so each request gives up after about 1.5 seconds. Two in a row take 3.0;
// had they overlapped, the clock would show less.
TEST_F(SpotlightTest, APanelThatNeverOpensSendsNothing) {
    clipboard.openClipboardHistory();
    clipboard.openClipboardHistory();
    loop.runUntilIdle();
    world.waitUntilIdle();
    // The second request waits for the first to give up.
    EXPECT_NEAR(loop.clock().uptime() - start, 3.0, 0.05);
    EXPECT_THAT(log, ElementsAre("DovraneKeys: Spotlight didn't open",
                                 "DovraneKeys: Spotlight didn't open"));
    EXPECT_THAT(keysAtSpotlight(), IsEmpty());
}

TEST_F(SpotlightTest, WithoutSpotlightOnlyALine) {
    world.quit(spotlight);
    clipboard.openClipboardHistory();
    loop.runUntilIdle();
    EXPECT_THAT(log, ElementsAre("DovraneKeys: Spotlight isn't running"));
    // The check for a running Spotlight comes before any work is queued, so not even the serial
    // queue has been made.
    EXPECT_THAT(loop.serialQueueLabels(), IsEmpty());
}

} // namespace
} // namespace dovrane::keys
