// Key monitors: the key-downs of the simulated Mac reach a program's global
// monitors when they go to another app and its local ones when they go to
// the program itself, on the program's main queue; a local monitor that
// takes a key keeps it from the program's windows.

#include "mac/AppKit.h"
#include "mac/Dispatch.h"
#include "sim/World.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr std::uint16_t escKey = 53;
// Zero is a real key code here. In the comparisons, std::vector<int>{aKey} is a list with the one
// element 0; with parentheses it would be an empty list.
constexpr std::uint16_t aKey = 0;

class KeyMonitorTest : public testing::Test {
protected:
    void SetUp() override { world.loadFile(DOVRANE_TEST_DATA "/two-apps.json"); }

    /// Turns the main loop until `done`, for at most five seconds.
    template <typename Done>
    bool turnUntil(Done done) {
        // At most 100 turns of 0.05 s each. The condition is checked before every turn and once
        // more on return, so one met during the last turn still counts.
        for (int turns = 0; turns < 100 && !done(); ++turns)
            mac::RunLoop::main().runFor(0.05);
        return done();
    }

    // QCoreApplication takes argc by reference and goes on using argv, so both are members
    // declared before app and outlive it.
    int argc = 1;
    char name[16] = "PlatformTests";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    sim::World world;
};

TEST_F(KeyMonitorTest, AKeyPressedInAnotherAppReachesTheGlobalMonitorsOnTheMainThread) {
    const sim::InProcess program(world);
    // A precondition: with the test's own process in front, the keys would go to the local
    // monitors and the test would prove nothing about global ones.
    ASSERT_NE(world.frontmostApp()->pid, getpid());
    std::vector<int> global, local, kept;
    bool onMain = true;
    const auto token = mac::NSEventAddGlobalKeyDownMonitor([&](const mac::CGEvent& event) {
        // The result is accumulated, so a single call on another thread leaves it false for good.
        onMain = onMain && QThread::currentThread() == app.thread();
        global.push_back(event.keycode);
    });
    const auto localToken = mac::NSEventAddLocalKeyDownMonitor(
        [&](const mac::CGEvent& event) { local.push_back(event.keycode); });
    ASSERT_NE(token, 0u);
    ASSERT_NE(localToken, 0u);

    world.pressKey(escKey);
    // The monitors are called from the main queue, so nothing arrives until the main loop is
    // turned.
    ASSERT_TRUE(turnUntil([&] { return !global.empty(); }));
    EXPECT_EQ(global, std::vector<int>{escKey});
    EXPECT_TRUE(onMain);

    // Gone before the next key: only the monitor still installed hears it.
    mac::NSEventRemoveMonitor(token);
    const auto keptToken = mac::NSEventAddGlobalKeyDownMonitor(
        [&](const mac::CGEvent& event) { kept.push_back(event.keycode); });
    // The new monitor tells when the second key has been delivered. Without it, an unchanged
    // global could just mean that the key was still on its way.
    world.pressKey(aKey);
    ASSERT_TRUE(turnUntil([&] { return !kept.empty(); }));
    EXPECT_EQ(global, std::vector<int>{escKey});
    EXPECT_TRUE(local.empty()) << "the keys went to another app";
    // The monitors' closures refer to the vectors on this stack frame, so they are removed before
    // the test ends.
    mac::NSEventRemoveMonitor(keptToken);
    mac::NSEventRemoveMonitor(localToken);
}

TEST_F(KeyMonitorTest, AKeyPressedInTheProgramItselfReachesItsLocalMonitorsOnly) {
    const sim::InProcess program(world);
    // Brings the test's own process to the front, which turns the same key presses into local
    // ones.
    ASSERT_TRUE(world.activate(getpid()));
    std::vector<int> global, local;
    const auto globalToken = mac::NSEventAddGlobalKeyDownMonitor(
        [&](const mac::CGEvent& event) { global.push_back(event.keycode); });
    const auto localToken = mac::NSEventAddLocalKeyDownMonitor(
        [&](const mac::CGEvent& event) { local.push_back(event.keycode); });

    world.pressKey(escKey);
    world.pressKey(aKey);
    ASSERT_TRUE(turnUntil([&] { return local.size() >= 2; }));
    // Two presses give exactly two entries. A key-up reported as well would make the list longer.
    EXPECT_EQ(local, (std::vector<int>{escKey, aKey})) << "key-downs only, in order";
    EXPECT_TRUE(global.empty());
    mac::NSEventRemoveMonitor(globalToken);
    mac::NSEventRemoveMonitor(localToken);
}

TEST_F(KeyMonitorTest, ALocalMonitorThatTakesAKeyDownKeepsItFromTheWindowsAndLaterMonitors) {
    const sim::InProcess program(world);
    ASSERT_TRUE(world.activate(getpid()));
    std::vector<int> taken, windows, later;
    // This monitor must be installed first, since the test is about the monitors behind it.
    // Returning nothing takes the key; returning the event lets it go on to the later monitors and
    // the windows.
    const auto taker = mac::NSEventAddLocalMonitorForKeyDown(
        [&](const mac::CGEvent& event) -> std::optional<mac::CGEvent> {
            taken.push_back(event.keycode);
            if (event.keycode == escKey)
                return std::nullopt;
            return event;
        });
    const auto watcher = mac::NSEventAddLocalKeyDownMonitor(
        [&](const mac::CGEvent& event) { later.push_back(event.keycode); });
    const auto window = mac::addKeyHandler([&](const mac::CGEvent& event) {
        // The windows' handler is given other kinds of key event too, so only key-downs are
        // recorded.
        if (event.type == mac::CGEventType::keyDown)
            windows.push_back(event.keycode);
    });

    world.pressKey(escKey);
    world.pressKey(aKey);
    // A is pressed after Escape, so once it has reached the window, Escape has had its turn and
    // its absence below means something. The taker has seen both keys, the window and the later
    // monitor only A.
    ASSERT_TRUE(turnUntil([&] { return windows.size() >= 1 && taken.size() >= 2; }));
    EXPECT_EQ(taken, (std::vector<int>{escKey, aKey}));
    EXPECT_EQ(windows, std::vector<int>{aKey}) << "Escape was taken";
    EXPECT_EQ(later, std::vector<int>{aKey});
    mac::removeKeyHandler(window);
    mac::NSEventRemoveMonitor(watcher);
    mac::NSEventRemoveMonitor(taker);
}

} // namespace
