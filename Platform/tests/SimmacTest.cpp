// One simulated Mac shared by several processes: simmacd serves it on the
// test's session bus, other processes tap and post events, and the stand-in
// tools act on it.

#include "DovraneKit/Json.h"
#include "SimulatedMac.h"
#include "mac/Accessibility.h"
#include "mac/Process.h"
#include "mac/WindowServer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using dovrane::Json;
using testing::Contains;
using testing::HasSubstr;

namespace {

const std::string tools = DOVRANE_TOOLS_DIR;
const std::string helper = DOVRANE_HELPERS_DIR "/SimTapHelper";
const std::string agentLabel = "uk.co.kestovan.test.agent";
const std::string sleeperLabel = "uk.co.kestovan.test.sleeper";

class SimmacTest : public testing::Test {
protected:
    void SetUp() override {
        dir = simulated.dir;
        const Json scenario{
            {"trust",
             {{"SimTapHelper", {{"accessibility", true}}},
              {"PlatformTests", {{"accessibility", true}}}}},
            {"apps",
             {{{"bundleID", "com.apple.TextEdit"},
               {"name", "TextEdit"},
               {"windows", {{{"title", "Untitled"}, {"frame", {100, 100, 600, 400}}}}}}}},
            {"frontmost", "TextEdit"},
            {"agents",
             {{{"plist", agentLabel + ".plist"},
               {"label", agentLabel},
               {"program", helper},
               {"arguments", {"agent", (dir / "agent.txt").string()}}},
              {{"plist", sleeperLabel + ".plist"},
               {"label", sleeperLabel},
               {"program", "/bin/sleep"},
               {"arguments", {"1000"}}}}}};
        ASSERT_TRUE(simulated.start(scenario)) << "simmacd did not come up";
    }

    void TearDown() override {
        for (const auto& child : children)
            child->terminate();
        for (const auto& child : children)
            child->waitUntilExit();
    }

    static bool eventually(const std::function<bool()>& done) {
        return SimulatedMac::eventually(done);
    }
    mac::ProcessResult simmac(std::vector<std::string> args) {
        return simulated.simmac(std::move(args));
    }
    Json world(const std::string& verb, const Json& args = Json::object()) {
        return simulated.call(verb, args);
    }

    std::vector<std::string> lines(const std::string& name) {
        std::ifstream in(dir / name);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    /// Starts the helper with a tap and waits until it is installed.
    void startTap(const std::string& behaviour) {
        mac::LaunchSpec spec(helper, {"tap", behaviour, (dir / "tap.txt").string()});
        children.push_back(mac::ChildProcess::start(spec).process);
        ASSERT_TRUE(children.back());
        ASSERT_TRUE(eventually([&] { return !lines("tap.txt").empty(); }));
        ASSERT_EQ(lines("tap.txt").front(), "ready");
    }

    /// Key events the frontmost app got, as "type code flags".
    std::vector<Json> keyEventsOfTextEdit() {
        std::vector<Json> result;
        for (const Json& e : world("events"))
            if (e.value("to", 0) == textEditPid &&
                (e.value("type", 0) == 10 || e.value("type", 0) == 11 || e.value("type", 0) == 12))
                result.push_back(e);
        return result;
    }

    void SetUpTextEditPid() { textEditPid = world("frontmost").value("pid", 0); }

    SimulatedMac simulated{tools};
    fs::path dir;
    std::vector<std::shared_ptr<mac::ChildProcess>> children;
    int textEditPid = 0;
};

TEST_F(SimmacTest, HardwareControlQReachesATapInAnotherProcessAndTheAppGetsItRewritten) {
    SetUpTextEditPid();
    startTap("rewrite");
    ASSERT_TRUE(simmac({"key", "ctrl+q"}).succeeded());
    ASSERT_TRUE(simmac({"idle"}).succeeded());
    EXPECT_THAT(lines("tap.txt"),
                Contains(HasSubstr("10 12 flags " + std::to_string(0x40001) + " pid 0 tag 0")));
    bool gotCommandQ = false;
    for (const Json& e : keyEventsOfTextEdit())
        if (e.value("type", 0) == 10 && e.value("keycode", 0) == 12)
            gotCommandQ = (e.value("flags", std::uint64_t{0}) & 0x1E0000) == 0x100000;
    EXPECT_TRUE(gotCommandQ);
    // Command+Q is TextEdit's Quit.
    EXPECT_EQ(world("frontmost"), Json());
    const auto taps = simmac({"taps"});
    EXPECT_THAT(taps.standardOutput, HasSubstr("SimTapHelper"));
}

TEST_F(SimmacTest, AnEventPostedByOneProcessReachesAnotherProcesssTapWithItsTagAndPid) {
    startTap("record");
    const auto poster =
        mac::ChildProcess::start(mac::LaunchSpec(helper, {"post", "14", "1148613221"})).process;
    ASSERT_TRUE(poster);
    const pid_t posterPid = poster->pid();
    ASSERT_TRUE(poster->waitUntilExit().succeeded());
    ASSERT_TRUE(simmac({"idle"}).succeeded());
    EXPECT_THAT(lines("tap.txt"),
                Contains("10 14 flags 0 pid " + std::to_string(posterPid) + " tag 1148613221"));
}

TEST_F(SimmacTest, ATapThatTakesTooLongIsDisabledByTimeoutAndToldSo) {
    SetUpTextEditPid();
    world("tapTimeout", {{"seconds", 0.1}});
    startTap("slow");
    ASSERT_TRUE(simmac({"key", "a"}).succeeded());
    ASSERT_TRUE(simmac({"idle"}).succeeded());
    EXPECT_TRUE(eventually([&] {
        const auto seen = lines("tap.txt");
        return std::ranges::any_of(
            seen, [](const std::string& l) { return l.starts_with("4294967294 "); });
    }));
    EXPECT_FALSE(world("taps").at(0).value("enabled", true));
    // The key went on to the app unchanged all the same.
    const auto events = keyEventsOfTextEdit();
    EXPECT_TRUE(std::ranges::any_of(events, [](const Json& e) {
        return e.value("type", 0) == 10 && e.value("keycode", -1) == 0;
    }));
}

TEST_F(SimmacTest, TheHidutilStandInMapsLaterHardwareKeysAndAnEmptyMappingClearsIt) {
    SetUpTextEditPid();
    const auto hidutil = [](const std::string& mapping) {
        return mac::run(mac::LaunchSpec("/usr/bin/hidutil", {"property", "--set", mapping}));
    };
    // Left Control (0xE0) becomes left Command (0xE3).
    ASSERT_TRUE(
        hidutil(
            R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":30064771296,"HIDKeyboardModifierMappingDst":30064771299}]})")
            .succeeded());
    ASSERT_TRUE(simmac({"key", "ctrl+e"}).succeeded());
    ASSERT_TRUE(hidutil(R"({"UserKeyMapping":[]})").succeeded());
    ASSERT_TRUE(simmac({"key", "ctrl+e"}).succeeded());
    ASSERT_TRUE(simmac({"idle"}).succeeded());
    std::vector<int> modifierCodes;
    for (const Json& e : keyEventsOfTextEdit())
        if (e.value("type", 0) == 12)
            modifierCodes.push_back(e.value("keycode", 0));
    EXPECT_EQ(modifierCodes, (std::vector<int>{55, 55, 59, 59}));
    EXPECT_EQ(
        mac::run(mac::LaunchSpec("/usr/bin/hidutil", {"property", "--set", "not json"})).status, 1);
}

TEST_F(SimmacTest, LaunchctlKickstartStartsTheAgentsProgramWithItsLabel) {
    const std::string target = "gui/" + std::to_string(getuid()) + "/" + agentLabel;
    EXPECT_EQ(mac::run(mac::LaunchSpec("/bin/launchctl", {"print", target})).status, 113);
    world("sm.register", {{"plist", agentLabel + ".plist"}});
    EXPECT_EQ(mac::run(mac::LaunchSpec("/bin/launchctl", {"print", target})).status, 0);
    mac::LaunchSpec kickstart("/bin/launchctl", {"kickstart", "-p", target});
    kickstart.standardOutput = mac::stream::Capture{};
    const auto started = mac::run(kickstart);
    EXPECT_TRUE(started.succeeded());
    ASSERT_TRUE(eventually([&] { return !lines("agent.txt").empty(); }));
    EXPECT_EQ(lines("agent.txt").front(), "XPC_SERVICE_NAME=" + agentLabel);
    // -p prints the pid of the instance launchd started.
    EXPECT_GT(std::stoi(started.standardOutput), 0) << started.standardOutput;
}

// Agents end with the session that started them, as at a logout.
TEST_F(SimmacTest, StoppingSimmacdEndsTheAgentsItStarted) {
    world("sm.register", {{"plist", sleeperLabel + ".plist"}});
    const auto started = simulated.tool(
        "launchctl", {"kickstart", "-p", "gui/" + std::to_string(getuid()) + "/" + sleeperLabel});
    ASSERT_TRUE(started.succeeded()) << started.standardError;
    const pid_t pid = std::stoi(started.standardOutput);
    ASSERT_EQ(::kill(pid, 0), 0);
    simulated.stop(); // SIGTERM, waited for
    EXPECT_NE(::kill(pid, 0), 0) << "the agent outlived simmacd";
}

TEST_F(SimmacTest, KillallEndsAppsByNameAndSaysWhenNoneMatched) {
    EXPECT_TRUE(mac::run(mac::LaunchSpec("/usr/bin/killall", {"TextEdit"})).succeeded());
    EXPECT_THAT(simmac({"apps"}).standardOutput, testing::Not(HasSubstr("TextEdit")));
    mac::LaunchSpec again("/usr/bin/killall", {"TextEdit"});
    again.standardError = mac::stream::Capture{};
    const auto result = mac::run(again);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardError, "No matching processes belonging to you were found\n");
}

TEST_F(SimmacTest, TheHelpTextShowsEveryVerb) {
    const std::string help = simmac({"help"}).standardOutput;
    for (const char* verb :
         {"load", "launch", "quit", "activate", "open", "close", "move", "focus", "minimise", "key",
          "click", "trust", "windows", "frontmost", "apps", "taps", "events", "idle"})
        EXPECT_THAT(help, HasSubstr("\n  " + std::string(verb) + " ")) << verb;
    EXPECT_EQ(simmac({"no-such-verb"}).status, 64);
}

TEST_F(SimmacTest, AccessibilityAcrossTheBusMovesTheWindowInTheWindowList) {
    SetUpTextEditPid();
    const mac::AXUIElement app = mac::AXUIElementCreateApplication(textEditPid);
    mac::AXValue windows;
    ASSERT_EQ(mac::AXUIElementCopyAttributeValue(app, "AXWindows", windows), mac::kAXErrorSuccess);
    const auto window = std::get<std::vector<mac::AXUIElement>>(windows).at(0);
    ASSERT_EQ(mac::AXUIElementSetAttributeValue(window, "AXPosition",
                                                mac::AXValueCreate(dovrane::Point{400, 300})),
              mac::kAXErrorSuccess);
    const auto list =
        mac::CGWindowListCopyWindowInfo(mac::kCGWindowListOptionOnScreenOnly, mac::kCGNullWindowID);
    ASSERT_TRUE(list && list->size() == 1);
    EXPECT_EQ(mac::CGRectMakeWithDictionaryRepresentation(list->at(0).at(mac::kCGWindowBounds)),
              (dovrane::Rect{400, 300, 600, 400}));
    EXPECT_THAT(simmac({"windows"}).standardOutput, HasSubstr("400,300 600x400"));
}

} // namespace
