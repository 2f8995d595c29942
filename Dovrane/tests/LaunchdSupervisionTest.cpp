// Launchd supervision over a recorded Service Management and launchctl.

#include "app/LaunchdSupervision.h"

#include <gtest/gtest.h>

using namespace dovrane::app;
using Status = LaunchdSupervision::AgentStatus;

namespace {

// Records calls and log lines in one list, so a test can check their order against each other. The
// fakes also share state: registering changes what the next status query answers.
class LaunchdSupervisionTest : public ::testing::Test {
public:
    LaunchdSupervision::Outside outside() {
        LaunchdSupervision::Outside o;
        o.status = [this](std::string_view plist) {
            calls.push_back("status " + std::string(plist));
            return status;
        };
        o.registerService = [this](std::string_view plist) -> std::optional<std::string> {
            calls.push_back("register " + std::string(plist));
            // A refusal returns before status and known are touched, so the next status query
            // finds the agent as it was.
            if (refuse)
                return "Operation not permitted";
            status = approval ? Status::requiresApproval : Status::enabled;
            known = true;
            return std::nullopt;
        };
        o.unregisterService = [this](std::string_view plist) -> std::optional<std::string> {
            calls.push_back("unregister " + std::string(plist));
            status = Status::notRegistered;
            return std::nullopt;
        };
        o.launchctl = [this](const std::vector<std::string>& arguments,
                             bool quiet) -> std::optional<int> {
            std::string line = "launchctl";
            for (const auto& a : arguments)
                line += " " + a;
            calls.push_back(line + (quiet ? " (quiet)" : ""));
            // Checked after the call is recorded, so a launchctl that can't run still shows up in
            // calls. nullopt means there is no exit status at all, unlike a non-zero one.
            if (!launchctlRuns)
                return std::nullopt;
            return arguments.at(0) == "print" ? (known ? 0 : 113) : kickstartStatus;
        };
        o.environment = [this] { return environment; };
        o.uid = [] { return 501u; };
        o.log = [this](std::string_view line) { calls.emplace_back(line); };
        return o;
    }

    /// Hands over, answering whether the process must end.
    bool handOver() {
        // calls starts empty for each hand-over, but status and known carry over from the one
        // before, so a test that hands over twice must set what it relies on.
        calls.clear();
        return LaunchdSupervision(outside()).handOverToLaunchd();
    }

    Status status = Status::notRegistered;
    bool known = false, refuse = false, approval = false, launchctlRuns = true;
    int kickstartStatus = 0;
    LaunchdSupervision::Environment environment{{"HOME", "/Users/me"}};
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;
// The recorded line of a status query, not the bare plist name.
const std::string plist = "status uk.co.kestovan.dovrane.plist";

TEST_F(LaunchdSupervisionTest, StartedByHandItRegistersAndHandsOverToTheAgent) {
    EXPECT_TRUE(handOver());
    // Registering turns the status to enabled, the third query sees that, and kickstart exits 0,
    // so the answer is true.
    EXPECT_EQ(calls, (Calls{plist, plist, "register uk.co.kestovan.dovrane.plist", plist,
                            "launchctl kickstart gui/501/uk.co.kestovan.dovrane"}));
}

TEST_F(LaunchdSupervisionTest, TheAgentsOwnInstanceCarriesOn) {
    status = Status::enabled;
    known = true;
    // This name marks the process as the agent's own. With the same status but no such name, the
    // calls go on to a kickstart.
    environment["XPC_SERVICE_NAME"] = "uk.co.kestovan.dovrane";
    EXPECT_FALSE(handOver());
    EXPECT_EQ(calls, (Calls{plist, "launchctl print gui/501/uk.co.kestovan.dovrane (quiet)", plist,
                            plist}));
}

TEST_F(LaunchdSupervisionTest, AnAgentLaunchdLostIsRegisteredAgainThenHandedOverTo) {
    status = Status::enabled;
    // Enabled, yet print exits 113: the old registration is removed before a new one is made, and
    // the kickstart comes last.
    known = false;
    EXPECT_TRUE(handOver());
    EXPECT_EQ(calls, (Calls{plist, "launchctl print gui/501/uk.co.kestovan.dovrane (quiet)",
                            "unregister uk.co.kestovan.dovrane.plist", plist,
                            "register uk.co.kestovan.dovrane.plist", plist,
                            "launchctl kickstart gui/501/uk.co.kestovan.dovrane"}));
}

TEST_F(LaunchdSupervisionTest, WithoutAnEnabledAgentTheAppRunsInThisProcess) {
    approval = true; // the user has not yet allowed the login item
    EXPECT_FALSE(handOver());
    EXPECT_EQ(calls.back(), plist);

    approval = false;
    // The hand-over above left the status at requiresApproval, so it is put back to start from an
    // unregistered agent.
    status = Status::notRegistered;
    refuse = true;
    EXPECT_FALSE(handOver());
    EXPECT_EQ(std::ranges::count(calls, "Dovrane: uk.co.kestovan.dovrane registration failed: "
                                        "Operation not permitted"),
              1);
    // Ending on a status query shows that no kickstart followed the refusal.
    EXPECT_EQ(calls.back(), plist);
}

TEST_F(LaunchdSupervisionTest, AFailedKickstartLeavesTheAppRunningHere) {
    status = Status::enabled;
    known = true;
    kickstartStatus = 5;
    EXPECT_FALSE(handOver());
    EXPECT_EQ(calls.back(), "Dovrane: kickstart exited 5");

    // launchctl that cannot run at all: "print" counts as known.
    launchctlRuns = false;
    // With no exit status from print, the agent is not registered again. The kickstart is still
    // tried, and its failure to start is logged in place of an exit code.
    EXPECT_FALSE(handOver());
    EXPECT_EQ(calls, (Calls{plist, "launchctl print gui/501/uk.co.kestovan.dovrane (quiet)", plist,
                            plist, "launchctl kickstart gui/501/uk.co.kestovan.dovrane",
                            "Dovrane: launchctl failed to start"}));
}

} // namespace
