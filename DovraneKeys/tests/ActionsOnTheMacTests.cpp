// The effect performer with the platform's own calls, on the simulated Mac:
// apps opened by name or bundle identifier, and a rule's shell command run by
// a real login zsh.

#include "Actions.h"
#include "FinderWorld.h"
#include "mac/Workspace.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace dovrane::keys {
namespace {

using ::testing::ElementsAre;

class ActionsOnTheMacTest : public FinderWorld {
protected:
    // Installs one app in the system-wide folder and one in the home folder, so both places are
    // searched. The body runs after the members are built, so the apps exist only by the time a
    // test launches them.
    ActionsOnTheMacTest() {
        world.load(Json{{"installed",
                         {{{"path", "/Applications/TextEdit.app"},
                           {"bundleID", "com.apple.TextEdit"},
                           {"name", "TextEdit"}},
                          {{"path", home + "/Applications/Tool.app"},
                           {"bundleID", "com.example.tool"},
                           {"name", "Tool"}}}}});
    }

    // Keeps the platform's own calls and replaces only the log, so a test can read what was
    // reported.
    Actions::Outside outside() {
        Actions::Outside o = Actions::Outside::system();
        o.log = [this](std::string_view line) { log.emplace_back(line); };
        return o;
    }

    std::string front() const {
        const auto app = world.frontmostApp();
        return app ? app->name : "-";
    }

    std::vector<std::string> log;
    // Comes after log, which its closures write to and which must therefore outlive it.
    Actions actions{loop, outside()};
};

TEST_F(ActionsOnTheMacTest, AppsOpenByNameFromTheAppFoldersOrByBundleIdentifier) {
    actions.launchApp("TextEdit");
    EXPECT_EQ(front(), "TextEdit");
    actions.launchApp("Tool");
    EXPECT_EQ(front(), "Tool") << "from the home folder's Applications";
    // Tool is in front at this point, so seeing TextEdit again shows that the launch brought it
    // forward.
    actions.launchApp("com.apple.TextEdit");
    EXPECT_EQ(front(), "TextEdit") << "a running app comes forward";
    actions.launchApp("Nowhere");
    // Matching the whole log also shows that the three launches before it reported nothing.
    EXPECT_THAT(log, ElementsAre("DovraneKeys: no app called Nowhere"));
}

TEST_F(ActionsOnTheMacTest, AShellRuleRunsInALoginZsh) {
    const std::string out = home + "/ran.txt";
    actions.performEffect(
        KeyRouter::Output{KeyRule::Shell{"print -r -- \"$0 ${(%):-%n}\" > \"$HOME/ran.txt\""}});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The shell runs as a separate process, and its redirection creates the file before print
    // fills it, so existence alone is not enough to stop waiting.
    while (!std::filesystem::exists(out) || std::filesystem::file_size(out) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the command never ran";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    // Reading stops at the first space, so only $0 is compared and the user name after it is
    // ignored.
    std::string shell;
    in >> shell;
    EXPECT_EQ(shell, "/bin/zsh");
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace dovrane::keys
