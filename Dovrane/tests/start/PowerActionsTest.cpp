/*
 * Runs PowerActions against lambdas that write each call to the outside as one line in a shared
 * list, so a test checks the order of steps as well as the steps. What the lock, the confirmation
 * and osascript answer is read from fixture fields, which a test sets before calling perform. The
 * second argument of perform is the process to bring back to the front after a confirmation.
 * Failures show up only in the log.
 */
#include "start/PowerActions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace power_actions_test {

using namespace dovrane;
using namespace dovrane::start;
using ::testing::ElementsAre;

struct PowerFixture : ::testing::Test {
    std::vector<std::string> calls;
    std::vector<std::string> logged;
    bool lockWorks = true;
    bool answer = true;
    int status = 0;
    std::optional<std::string> launchError;

    PowerActions::Outside outside() {
        PowerActions::Outside o;
        o.closeStartMenu = [this] { calls.push_back("close start"); };
        o.lockScreen = [this] {
            calls.push_back("lock");
            return lockWorks;
        };
        o.confirm = [this](const std::string& question, const std::string& button) {
            calls.push_back("ask " + question + " [" + button + "]");
            return answer;
        };
        o.makeFrontmost = [this](std::int32_t pid) {
            calls.push_back("front " + std::to_string(pid));
        };
        // Makes "front 42" in the lists mean the program itself, brought forward for its question,
        // as against 501, the app that had the focus.
        o.ownPid = [] { return 42; };
        o.osascript = [this](const std::vector<std::string>& arguments,
                             std::function<void(int)> ended) -> std::optional<std::string> {
            std::string line = "osascript";
            for (const std::string& a : arguments)
                line += " [" + a + "]";
            calls.push_back(line);
            // Two distinct failures: an error returned here means osascript never ran and ended
            // isn't called, while a run that started reports through its exit status. Here ended
            // is called before the function returns, so tests needn't wait.
            if (launchError)
                return launchError;
            ended(status);
            return std::nullopt;
        };
        o.log = [this](std::string_view line) { logged.emplace_back(line); };
        return o;
    }
    // Last, so that the fields its lambdas use exist before it and outlive it.
    PowerActions actions{outside()};
};

TEST_F(PowerFixture, EachActionAsksWhatItShould) {
    const struct {
        PowerAction action;
        std::vector<std::string> calls;
    } cases[] = {
        {PowerAction::lock, {"close start", "lock"}},
        {PowerAction::logOut,
         {"close start", "osascript [-e] [tell application \"System Events\" to log out]"}},
        {PowerAction::sleep,
         {"close start", "osascript [-e] [tell application \"System Events\" to sleep]"}},
        {PowerAction::restart,
         {"close start", "front 42", "ask Restart now? [Restart]", "front 501",
          "osascript [-e] [tell application \"System Events\" to restart]"}},
        {PowerAction::shutDown,
         {"close start", "front 42", "ask Shut down now? [Shut Down]", "front 501",
          "osascript [-e] [tell application \"System Events\" to shut down]"}},
    };
    // Only restart and shut down ask first. The focus goes back to 501 before the script runs, not
    // after it.
    for (const auto& c : cases) {
        calls.clear();
        actions.perform(c.action, 501);
        EXPECT_EQ(calls, c.calls) << rawValue(c.action);
    }
    EXPECT_TRUE(logged.empty());
}

TEST_F(PowerFixture, ACancelledConfirmationRunsNothingAndGivesTheFocusBack) {
    answer = false;
    actions.perform(PowerAction::restart, 501);
    EXPECT_THAT(calls,
                ElementsAre("close start", "front 42", "ask Restart now? [Restart]", "front 501"));
    calls.clear();
    // With no process to return to, the second "front" step is left out.
    actions.perform(PowerAction::shutDown, std::nullopt);
    EXPECT_THAT(calls, ElementsAre("close start", "front 42", "ask Shut down now? [Shut Down]"));
}

TEST_F(PowerFixture, FailuresAreLogged) {
    status = 1;
    answer = true;
    actions.perform(PowerAction::shutDown, std::nullopt);
    lockWorks = false;
    actions.perform(PowerAction::lock, std::nullopt);
    // The exit status is still 1, but a failed launch returns before it is used, so the last line
    // logged carries the error text and no number.
    launchError = "no such file";
    actions.perform(PowerAction::sleep, std::nullopt);
    EXPECT_THAT(logged, ElementsAre("Dovrane: System Events shut down failed (1)",
                                    "Dovrane: SACLockScreenImmediate is gone; can't lock",
                                    "Dovrane: couldn't run osascript: no such file"));
}

} // namespace power_actions_test
