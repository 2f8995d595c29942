// Win+L on the simulated Mac: the login framework locks the screen, and
// without it Control+Command+Q reaches the front app as the helper's own
// keys, never as a menu press.

#include "Actions.h"
#include "DovraneKit/KeysBridge.h"
#include "KeyEngine.h"
#include "TextEditWorld.h"
#include "mac/ManualLoop.h"
#include "mac/ScreenLock.h"
#include "sim/World.h"

#include <gtest/gtest.h>

namespace dovrane::keys {
namespace {

class ScreenLockKeysTest : public ::testing::Test {
protected:
    ScreenLockKeysTest() {
        world.load(textEditWorld());
        textEdit = world.frontmostApp()->pid;
    }

    /// Key-downs TextEdit got, as "code flags tagged".
    std::vector<std::string> keyDowns() {
        world.waitUntilIdle();
        std::vector<std::string> keys;
        for (const mac::CGEvent& e : world.receivedEvents(textEdit))
            if (e.type == mac::CGEventType::keyDown)
                keys.push_back(std::to_string(e.keycode) + " " +
                               std::to_string(e.flags & 0x1E0000) +
                               (mac::CGEventGetIntegerValueField(e, mac::kCGEventSourceUserData) ==
                                        EventTag::dovrane
                                    ? " tagged"
                                    : " untagged"));
        return keys;
    }

    void lock(std::function<bool()> lockScreen) {
        Actions::Outside o = Actions::Outside::system();
        o.lockScreen = std::move(lockScreen);
        o.postKey = [this](KeyStroke s) { engine.post(s); };
        o.log = [](std::string_view) {};
        Actions(loop, o).performEffect(KeyRouter::Output{KeyRule::Builtin{KeyAction::lockScreen}});
    }

    sim::World world;
    sim::InProcess session{world, "DovraneKeysTests"};
    mac::ManualLoop loop;
    KeyEngine engine{false};
    pid_t textEdit = 0;
};

TEST_F(ScreenLockKeysTest, TheLoginFrameworkLocksWithoutKeys) {
    lock([] { return mac::lockScreen(); });
    EXPECT_TRUE(keyDowns().empty());
}

TEST_F(ScreenLockKeysTest, WithoutTheFrameworkControlCommandQReachesTheFrontApp) {
    lock([] { return mac::lockScreen("/System/Library/PrivateFrameworks/none/login"); });
    // Q with Control (0x40000) and Command (0x100000).
    EXPECT_EQ(keyDowns(), std::vector<std::string>{"12 1310720 tagged"});
    EXPECT_TRUE(world.menuPresses(textEdit).empty());
}

} // namespace
} // namespace dovrane::keys
