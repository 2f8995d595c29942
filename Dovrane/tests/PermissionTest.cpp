// Permission polling on a manual clock: the forced first check, the 2-second
// polls that follow a change of Accessibility trust, and when Screen
// Recording is asked for at all.

#include "app/Permission.h"

#include "mac/ManualLoop.h"

#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::app;

namespace {

// Each test makes its own Permission as a local, so it is gone before the loop and the fields that
// its callbacks refer to.
class PermissionTest : public ::testing::Test {
public:
    Permission::Outside outside() {
        Permission::Outside o;
        o.accessibilityTrusted = [this] { return trusted; };
        // Counts the reads, so a test can tell a value that was not asked for from one that was
        // read and had not changed.
        o.screenCaptureAllowed = [this] {
            ++screenReads;
            return screen;
        };
        o.setupWindowVisible = [this] { return setupVisible; };
        o.enabledModules = [this] { return enabled; };
        o.reconcileModules = [this] { calls.push_back("reconcile"); };
        o.showSetup = [this] { calls.push_back("showSetup"); };
        o.promptForAccessibility = [this] { calls.push_back("prompt"); };
        o.openURL = [this](std::string_view url) { calls.push_back("open " + std::string(url)); };
        // Log lines go into the same list as the actions, which lets the tests check their order:
        // the trust line comes before the reconciliation it causes.
        o.log = [this](std::string_view line) { calls.emplace_back(line); };
        return o;
    }

    mac::ManualLoop loop;
    bool trusted = true, screen = false, setupVisible = false;
    int screenReads = 0;
    EnumSet<Module> enabled{Module::taskbar};
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST_F(PermissionTest, TheFirstCheckIsForcedAndTheSetupShowsWithoutTrust) {
    for (const bool trust : {true, false}) {
        trusted = trust;
        calls.clear();
        // Made inside the loop body, so the first round's object is destroyed before the second
        // round starts with trust withdrawn.
        Permission permission(loop, outside());
        permission.startPolling();
        const std::string line =
            std::string("Dovrane: accessibility trusted = ") + (trust ? "true" : "false");
        EXPECT_EQ(calls,
                  (trust ? Calls{line, "reconcile"} : Calls{line, "reconcile", "showSetup"}));
    }
}

TEST_F(PermissionTest, ATrustChangeIsActedOnAtTheNextPollOnly) {
    Permission permission(loop, outside());
    permission.startPolling();
    std::vector<bool> published;
    const auto subscription = permission.sinkTrusted([&](bool t) { published.push_back(t); });
    // Removes what the forced first check recorded; from here on, only polls add to the list.
    calls.clear();

    // Ten seconds cover five polls and end on a poll boundary. The next poll is thus due 2 s
    // later: 1.9 s falls just short of it and the further 0.1 s reaches it.
    loop.advance(10);
    EXPECT_EQ(calls, Calls{}); // nothing changed: no log, no reconciliation

    trusted = false;
    loop.advance(1.9);
    EXPECT_EQ(calls, Calls{});
    loop.advance(0.1);
    EXPECT_EQ(calls, (Calls{"Dovrane: accessibility trusted = false", "reconcile", "showSetup"}));
    EXPECT_FALSE(permission.trusted());

    calls.clear();
    trusted = true;
    loop.advance(2);
    EXPECT_EQ(calls, (Calls{"Dovrane: accessibility trusted = true", "reconcile"}));
    // Three values for two changes: the first true arrives on subscribing, before trust has
    // changed at all.
    EXPECT_EQ(published, (std::vector<bool>{true, false, true}));
}

TEST_F(PermissionTest, ScreenRecordingIsAskedOnlyForTheSetupWindowOrTheThumbnailModules) {
    Permission permission(loop, outside());
    EXPECT_EQ(screenReads, 1); // read once at creation
    permission.startPolling();
    // Only the taskbar is enabled and the setup is hidden, so the two polls in the next 4 s must
    // neither read this value nor publish it.
    screen = true;
    loop.advance(4);
    EXPECT_EQ(screenReads, 1);
    EXPECT_FALSE(permission.screenRecording());

    setupVisible = true;
    loop.advance(2);
    EXPECT_TRUE(permission.screenRecording());
    // Hidden again, so in the loop below the enabled module is the only reason to read.
    setupVisible = false;
    for (const Module thumbnails : {Module::switcher, Module::previews}) {
        enabled = {thumbnails};
        // Flipped each round, to false for the switcher and to true for previews, so a value left
        // from the round before would fail the check.
        screen = !screen;
        loop.advance(2);
        EXPECT_EQ(permission.screenRecording(), screen);
    }
}

// Polling is never started: the request acts at once, with the prompt before the settings page.
// The exact comparison also shows that creating the object records no calls.
TEST_F(PermissionTest, AskingForAccessibilityPromptsAndOpensItsSettings) {
    Permission permission(loop, outside());
    permission.requestAccessibility();
    EXPECT_EQ(calls,
              (Calls{"prompt", "open x-apple.systempreferences:com.apple.preference.security?"
                               "Privacy_Accessibility"}));
}

} // namespace
