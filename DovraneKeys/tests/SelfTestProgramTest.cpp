// `DovraneKeys --self-test` as a person runs it: the built program against
// simmacd, its copies real child processes that its start-up guards stop.

#include "SimulatedMac.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

using dovrane::Json;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

namespace {

class SelfTestProgramTest : public testing::Test {
protected:
    static Json scenario(bool trusted) {
        return Json{{"trust", {{"DovraneKeys", {{"accessibility", trusted}}}}},
                    {"apps", {{{"bundleID", "com.apple.finder"}, {"name", "Finder"}}}},
                    {"frontmost", "Finder"}};
    }

    /// Saves settings as the main app would: the keyboard module on with the
    /// PC-style layout, which the checks of the user's own settings need.
    void savePCStylePrefs() {
        const std::string prefs =
            R"({"enabled":["taskbar","keyboard","windows","extras"],"keyboard":{"layout":"pcStyle"}})";
        std::string hex;
        for (const unsigned char c : prefs) {
            constexpr char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 0xF];
        }
        const auto written =
            simulated.tool("defaults", {"write", "uk.co.kestovan.dovrane", "prefs", "-data", hex});
        ASSERT_TRUE(written.succeeded()) << written.standardError;
    }

    mac::ProcessResult selfTest() {
        // The copies' fixed time limit is the self-test's own test; here a
        // copy is waited for until it ends, however slowly a loaded machine
        // starts a second sanitizer build.
        mac::LaunchSpec launch(DOVRANE_KEYS_UNTIMED_EXECUTABLE, {"--self-test", "0"});
        launch.standardOutput = mac::stream::Capture{};
        launch.standardError = mac::stream::Capture{};
        return mac::run(launch);
    }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    SimulatedMac simulated{DOVRANE_TOOLS_DIR};
};

TEST_F(SelfTestProgramTest, WithoutAccessibilityItPrintsItsOneLineAndFails) {
    ASSERT_TRUE(simulated.start(scenario(false)));
    const auto result = selfTest();
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(lines(result.standardOutput),
                ElementsAre("FAIL: not trusted for Accessibility, can't create the tap"));
}

TEST_F(SelfTestProgramTest, WithoutASimulatedMacItSaysSoRatherThanNotTrusted) {
    // simmacd serves another bus name: nothing answers on this test's.
    const auto result = selfTest();
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(lines(result.standardOutput),
                ElementsAre("FAIL: no Mac to test on: simulated Mac not reachable: simmacd does "
                            "not serve " +
                            std::string(std::getenv("SIMMAC_SERVICE")) + " on this session bus"));
}

TEST_F(SelfTestProgramTest, AFullRunPassesAndEndsWithTheRouterTiming) {
    ASSERT_TRUE(simulated.start(scenario(true)));
    savePCStylePrefs();
    const auto result = selfTest();
    EXPECT_EQ(result.status, 0) << result.standardOutput << result.standardError;
    const auto output = lines(result.standardOutput);
    // 68 checks in process, two copies, four timing lines, the summary.
    ASSERT_EQ(output.size(), 75u) << result.standardOutput;
    for (std::size_t i = 0; i < 70; ++i)
        EXPECT_THAT(output[i], StartsWith("ok   "));
    EXPECT_EQ(output[68], "ok   a copy not started by launchd exits");
    EXPECT_EQ(output[69], "ok   a second launchd copy exits while one runs");
    EXPECT_THAT(std::vector(output.begin() + 70, output.end()),
                ElementsAre(StartsWith("info router, plain letters in com.apple.Safari: "),
                            StartsWith("info router, plain letters in com.apple.Terminal: "),
                            StartsWith("info router, shortcuts in com.apple.Safari: "),
                            StartsWith("info router, shortcuts in com.apple.Terminal: "), "PASS"));
}

} // namespace
