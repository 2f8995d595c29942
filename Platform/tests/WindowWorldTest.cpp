// Other apps as the window model meets them in the simulated Mac: hiding,
// Accessibility trouble a scenario scripts, phantom windows and processes
// that die without a word.

#include "mac/Accessibility.h"
#include "mac/Process.h"
#include "mac/WindowServer.h"
#include "mac/Workspace.h"
#include "sim/World.h"

#include <array>
#include <cerrno>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mac;
using testing::ElementsAre;

namespace {

sim::App makeApp(std::string bundleID, std::string name) {
    sim::App app;
    app.bundleID = std::move(bundleID);
    app.name = std::move(name);
    return app;
}

class WindowWorldTest : public testing::Test {
protected:
    // Gives each test a fresh world with one app that has one window titled "One". Accessibility
    // is granted to the name PlatformTests, the same name under which the world counts this
    // program's calls.
    void SetUp() override {
        world.setTrust("PlatformTests", {.accessibility = true, .screenRecording = false});
        app =
            world.addApp(makeApp("com.example.notes", "Notes"), {sim::WindowSpec{.title = "One"}});
    }

    sim::World world;
    // Refers to the world, so it has to be declared after it and is destroyed before it.
    sim::InProcess session{world};
    pid_t app = 0;
};

TEST_F(WindowWorldTest, HidingAndShowingAnAppIsHeardOnceEachAndTakesItsWindowsOffScreen) {
    std::vector<std::string> heard;
    const auto hide =
        NSWorkspace::addObserver(NSWorkspaceDidHideApplicationNotification, [&](const auto& a) {
            heard.push_back("hide " + *a->bundleIdentifier);
        });
    const auto unhide =
        NSWorkspace::addObserver(NSWorkspaceDidUnhideApplicationNotification, [&](const auto& a) {
            heard.push_back("unhide " + *a->bundleIdentifier);
        });
    EXPECT_TRUE(world.setHidden(app, true));
    // Hiding an app that is already hidden still succeeds but must not send a second notice; the
    // list compared below holds a single "hide".
    EXPECT_TRUE(world.setHidden(app, true));
    EXPECT_FALSE(world.windows().at(0).onScreen);
    world.activate(app); // activating a hidden app shows it
    EXPECT_TRUE(world.windows().at(0).onScreen);
    EXPECT_THAT(heard, ElementsAre("hide com.example.notes", "unhide com.example.notes"));
    // Both observers write into the local vector by reference, so they must be gone before the
    // test returns.
    NSWorkspace::removeObserver(hide);
    NSWorkspace::removeObserver(unhide);
}

TEST_F(WindowWorldTest, ScriptedRegistrationTroubleIsAnsweredAsTheAppWould) {
    // Scripts no delay, two failing registrations and one notification that the app does not
    // support.
    world.scriptAccessibility(app, 0, 2, {"AXTitleChanged"});
    const AXUIElement element = AXUIElementCreateApplication(app);
    std::vector<AXError> answers;
    // The first two attempts use up the scripted failures and the third succeeds. Each attempt has
    // a new observer, which shows that the count belongs to the app and not to the observer.
    for (int i = 0; i < 3; ++i) {
        AXObserverRef observer;
        ASSERT_EQ(AXObserverCreate(
                      app, [](auto&&...) {}, observer),
                  kAXErrorSuccess);
        answers.push_back(AXObserverAddNotification(observer, element, "AXWindowCreated"));
    }
    AXObserverRef observer;
    ASSERT_EQ(AXObserverCreate(
                  app, [](auto&&...) {}, observer),
              kAXErrorSuccess);
    // The failures are spent by now, so this answer comes from the unsupported notification alone.
    answers.push_back(AXObserverAddNotification(observer, element, "AXTitleChanged"));
    EXPECT_THAT(answers, ElementsAre(kAXErrorCannotComplete, kAXErrorCannotComplete,
                                     kAXErrorSuccess, kAXErrorNotificationUnsupported));
}

TEST_F(WindowWorldTest, ASlowAppKeepsTheCallerWaitingAndOneThatNeverAnswersCostsTheTimeOut) {
    std::vector<double> waited;
    // The waiter replaces real waiting: it notes the seconds it is asked to wait, so the test can
    // compare them exactly.
    world.setWaiter([&](double seconds) { waited.push_back(seconds); });
    const AXUIElement element = AXUIElementCreateApplication(app);
    AXUIElementSetMessagingTimeout(element, 1.0f);
    AXValue value;
    world.scriptAccessibility(app, 0.25);
    EXPECT_EQ(AXUIElementCopyAttributeValue(element, "AXRole", value), kAXErrorSuccess);
    // A null delay stands for an app that does not answer. Each message then costs the full
    // timeout of 1 second set above.
    world.call("ax.script", sim::Json{{"pid", app}, {"responseDelay", nullptr}}, {});
    EXPECT_EQ(AXUIElementCopyAttributeValue(element, "AXRole", value), kAXErrorCannotComplete);
    AXObserverRef observer;
    ASSERT_EQ(AXObserverCreate(
                  app, [](auto&&...) {}, observer),
              kAXErrorSuccess);
    EXPECT_EQ(AXObserverAddNotification(observer, element, "AXWindowCreated"),
              kAXErrorCannotComplete);
    // One reply after 0.25, then two timeouts, for the attribute and for the registration.
    // Creating the observer adds no entry, so it costs no wait.
    EXPECT_THAT(waited, ElementsAre(0.25, 1.0, 1.0));
    // Zero returns the element to the default timeout.
    AXUIElementSetMessagingTimeout(element, 0);
}

TEST_F(WindowWorldTest, SeveralAttributesAreReadInOneMessageEachWithItsOwnError) {
    std::vector<double> waited;
    world.setWaiter([&](double seconds) { waited.push_back(seconds); });
    world.scriptAccessibility(app, 0.25);
    AXValue list;
    ASSERT_EQ(AXUIElementCopyAttributeValue(AXUIElementCreateApplication(app), "AXWindows", list),
              kAXErrorSuccess);
    const AXUIElement window = std::get<std::vector<AXUIElement>>(list).front();

    constexpr std::array<std::string_view, 3> names{"AXTitle", "AXNoSuchAttribute", "AXMinimized"};
    // Taken after the window list was fetched, so the difference below counts the combined read
    // alone.
    const std::size_t before = world.callsFrom("PlatformTests");
    std::vector<AXAttributeValue> values;
    ASSERT_EQ(AXUIElementCopyMultipleAttributeValues(window, names, 0, values), kAXErrorSuccess);
    EXPECT_EQ(world.callsFrom("PlatformTests") - before, 1u);
    // The first wait belongs to fetching the window list, the second to the three attributes
    // together; separate reads would have added three.
    EXPECT_THAT(waited, ElementsAre(0.25, 0.25)); // the app answers the whole read once
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], (AXAttributeValue{kAXErrorSuccess, AXValue(std::string("One"))}));
    // Kept to compare with the stopping read below, which must answer the same error whichever one
    // it is.
    const AXError unknown = values[1].error;
    EXPECT_NE(unknown, kAXErrorSuccess);
    EXPECT_EQ(values[2], (AXAttributeValue{kAXErrorSuccess, AXValue(false)}));

    // Told to stop at the first error, the read answers that error.
    EXPECT_EQ(AXUIElementCopyMultipleAttributeValues(
                  window, names, kAXCopyMultipleAttributeOptionStopOnError, values),
              unknown);
    // An element that is gone fails the whole read.
    EXPECT_EQ(AXUIElementCopyMultipleAttributeValues({app, 9999}, names, 0, values),
              kAXErrorInvalidUIElement);
}

TEST_F(WindowWorldTest, APhantomWindowIsListedByTheWindowServerButUnknownToAccessibility) {
    const auto phantom =
        world.openWindow(app, sim::WindowSpec{.title = "Phantom", .accessible = false});
    ASSERT_TRUE(phantom);
    // The window server counts both windows, "One" and the phantom, while the Accessibility list
    // below has one element. Comparing window numbers then shows that the phantom is the one left
    // out.
    const auto list = CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);
    AXValue windows;
    ASSERT_EQ(
        AXUIElementCopyAttributeValue(AXUIElementCreateApplication(app), "AXWindows", windows),
        kAXErrorSuccess);
    ASSERT_EQ(std::get<std::vector<AXUIElement>>(windows).size(), 1u);
    CGWindowID number = 0;
    ASSERT_EQ(_AXUIElementGetWindow(std::get<std::vector<AXUIElement>>(windows)[0], number),
              kAXErrorSuccess);
    EXPECT_NE(number, *phantom);
}

TEST_F(WindowWorldTest, AProcessThatVanishesIsGoneWithoutAWord) {
    int notices = 0;
    world.addNoticeSink([&](const sim::Json&) { ++notices; });
    // Signal 0 delivers nothing and only asks whether the process exists. This kill returns the
    // error number itself, as the ESRCH below shows.
    EXPECT_EQ(mac::kill(app, 0), 0);
    EXPECT_TRUE(world.vanish(app));
    // Compared before anything else is asked, so the count covers the disappearance itself:
    // observers hear nothing and have to find out by asking.
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(mac::kill(app, 0), ESRCH);
    EXPECT_TRUE(world.windows().empty());
    EXPECT_FALSE(NSRunningApplication::withProcessIdentifier(app));
    // The test's own process is still found, so the earlier ESRCH concerns the vanished app only.
    EXPECT_EQ(mac::kill(::getpid(), 0), 0);
}

} // namespace
