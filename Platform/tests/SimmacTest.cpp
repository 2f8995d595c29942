// One simulated Mac shared by several processes: simmacd serves it on the
// test's session bus, other processes tap and post events, and the stand-in
// tools act on it.

#include "DovraneKit/Json.h"
#include "SimulatedMac.h"
#include "mac/Accessibility.h"
#include "mac/Pasteboard.h"
#include "mac/Process.h"
#include "mac/WindowServer.h"
#include "sim/client/Link.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
// Two agents for the launchctl tests. The first runs the helper, which writes a file that can be
// checked; the second just sleeps, so it is sure to be alive until something ends it.
const std::string agentLabel = "uk.co.kestovan.test.agent";
const std::string sleeperLabel = "uk.co.kestovan.test.sleeper";

// Starts a simmacd of its own for each test and reaches it in three ways: through the simmac tool
// as a user would, through world() with a verb and JSON arguments, and through the mac functions
// called in this process. Helpers that tap or post events run as real child processes and report
// through files in dir.
class SimmacTest : public testing::Test {
protected:
    void SetUp() override {
        dir = simulated.dir;
        // The numbers here come back in the tests: the window at 100, 100 with a size of 600 by
        // 400 is the one that is clicked, zoomed and moved. Both the helper and this program get
        // accessibility, which their taps and accessibility calls depend on.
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
        // All children are told to end before any is waited for, so they shut down side by side
        // instead of one after another.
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

    // A file that is not there yet gives an empty list rather than an error, which lets eventually
    // poll for the first line of a helper that is still starting.
    std::vector<std::string> lines(const std::string& name) {
        std::ifstream in(dir / name);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    /// Starts the helper with a tap and waits until it is installed.
    void startTap(const std::string& behaviour) {
        mac::LaunchSpec details(helper, {"tap", behaviour, (dir / "tap.txt").string()});
        // Kept in children so that TearDown ends the helper even when a test stops at a failed
        // assertion.
        children.push_back(mac::ChildProcess::start(details).process);
        ASSERT_TRUE(children.back());
        ASSERT_TRUE(eventually([&] { return !lines("tap.txt").empty(); }));
        ASSERT_EQ(lines("tap.txt").front(), "ready");
    }

    /// Key events the frontmost app got, as "type code flags".
    std::vector<Json> keyEventsOfTextEdit() {
        // SetUpTextEditPid must have run first. While textEditPid is still 0, an event with no
        // "to" member would match as well, because the missing value also reads as 0.
        std::vector<Json> result;
        for (const Json& e : world("events"))
            if (e.value("to", 0) == textEditPid &&
                (e.value("type", 0) == 10 || e.value("type", 0) == 11 || e.value("type", 0) == 12))
                result.push_back(e);
        return result;
    }

    // Takes whichever app is frontmost, which is TextEdit as the scenario starts. Call it before
    // any input that could quit the app, as Command+Q does.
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
    // The key passes through another process, so the tests send idle after their input and look
    // only then at what the tap wrote and what the app got.
    ASSERT_TRUE(simmac({"idle"}).succeeded());
    // The tap writes the flags in decimal, and 0x40001 is 262145. It records the event as it came
    // in, still with Control, before rewriting it. Pid 0 and tag 0 belong to a hardware key, which
    // no process posted.
    EXPECT_THAT(lines("tap.txt"),
                Contains(HasSubstr("10 12 flags " + std::to_string(0x40001) + " pid 0 tag 0")));
    bool gotCommandQ = false;
    // The mask 0x1E0000 keeps the bits for Shift, Control, Option and Command, and the comparison
    // demands Command alone. Had the tap added Command without removing Control, the result would
    // be 0x140000 and the test would fail.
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
    // Needed for the expected line below: the tap has to see the pid of the process that posted
    // the event, not that of simmacd or of the tap's own process.
    const pid_t posterPid = poster->pid();
    ASSERT_TRUE(poster->waitUntilExit().succeeded());
    ASSERT_TRUE(simmac({"idle"}).succeeded());
    EXPECT_THAT(lines("tap.txt"),
                Contains("10 14 flags 0 pid " + std::to_string(posterPid) + " tag 1148613221"));
}

TEST_F(SimmacTest, ATapThatTakesTooLongIsDisabledByTimeoutAndToldSo) {
    SetUpTextEditPid();
    // Shortened before the tap starts, so that the slow helper overruns it without holding up the
    // test for long.
    world("tapTimeout", {{"seconds", 0.1}});
    startTap("slow");
    ASSERT_TRUE(simmac({"key", "a"}).succeeded());
    ASSERT_TRUE(simmac({"idle"}).succeeded());
    // The helper may still be busy with the key when the timeout strikes, so its line about it can
    // come late and is polled for. 4294967294 is the event type that tells a tap it was disabled
    // by timeout, 2 less than 2 to the 32nd.
    EXPECT_TRUE(eventually([&] {
        const auto seen = lines("tap.txt");
        return std::ranges::any_of(
            seen, [](const std::string& l) { return l.starts_with("4294967294 "); });
    }));
    // The default is true, so a tap entry without the member fails the check instead of passing
    // it.
    EXPECT_FALSE(world("taps").at(0).value("enabled", true));
    // The key went on to the app unchanged all the same.
    const auto events = keyEventsOfTextEdit();
    // The A key has code 0, so a missing keycode is read as -1. With 0 as the default, an event
    // lacking one would pass for the key.
    EXPECT_TRUE(std::ranges::any_of(events, [](const Json& e) {
        return e.value("type", 0) == 10 && e.value("keycode", -1) == 0;
    }));
}

TEST_F(SimmacTest, HardwareMouseEventsPassATapInAnotherProcessThatAddsOptionOrSwallows) {
    SetUpTextEditPid();
    startTap("mouse");
    const Json window = world("windows").at(0);
    const auto number = window.value("number", 0u);
    // TextEdit's green button, clicked with Shift: the tap adds Option, so
    // the window zooms to the visible frame.
    ASSERT_TRUE(simmac({"mouse", "move", "155", "114"}).succeeded());
    ASSERT_TRUE(simmac({"mouse", "down", "155", "114", "shift", "0"}).succeeded());
    ASSERT_TRUE(simmac({"mouse", "up", "155", "114", "shift"}).succeeded());
    ASSERT_TRUE(simmac({"idle"}).succeeded());
    // The flags are the ones that arrived, Shift alone, which makes 131074 in decimal. The Option
    // the tap adds does not show in its file, but in the zoom that follows.
    const std::string rest =
        " window " + std::to_string(number) + " flags " + std::to_string(0x20000 | 0x2);
    // An exact list: the pointer move before the click leaves no line in the tap's file, although
    // the app receives it.
    EXPECT_THAT(lines("tap.txt"), testing::ElementsAre("ready", "1 at 155,114 clicks 1" + rest,
                                                       "2 at 155,114 clicks 1" + rest));
    // The zoomed window starts 24 down, below the menu bar, and 24 + 876 reaches 900. The title
    // bar now lies at the top of the screen, which is why the drag below starts at 30.
    EXPECT_EQ(world("windows").at(0).at("frame"), Json::array({0, 24, 1440, 876}));
    // A title-bar drag moves it; a press the tap swallows (x 0) starts none.
    ASSERT_TRUE(simmac({"mouse", "down", "400", "30"}).succeeded());
    ASSERT_TRUE(simmac({"mouse", "drag", "450", "60"}).succeeded());
    ASSERT_TRUE(simmac({"mouse", "up", "450", "60"}).succeeded());
    ASSERT_TRUE(simmac({"click", "0", "30"}).succeeded());
    ASSERT_TRUE(simmac({"mouse", "drag", "500", "100"}).succeeded());
    ASSERT_TRUE(simmac({"idle"}).succeeded());
    // The drag went 50 right and 30 down, from 0, 24 to 50, 54. The later drag to 500, 100 leaves
    // the window there, because the press before it never arrived.
    EXPECT_EQ(world("windows").at(0).at("frame"), Json::array({50, 54, 1440, 876}));
    std::vector<int> received;
    for (const Json& e : world("events"))
        if (e.value("to", 0) == textEditPid)
            received.push_back(e.value("type", 0));
    // In order: the move (5), the click with Shift (1, 2), then press, drag and release (1, 6, 2),
    // and the lone drag (6). The click at x 0 leaves neither a press nor a release.
    EXPECT_THAT(received, testing::ElementsAre(5, 1, 2, 1, 6, 2, 6));
}

TEST_F(SimmacTest, TheHidutilStandInMapsLaterHardwareKeysAndAnEmptyMappingClearsIt) {
    SetUpTextEditPid();
    // JSON has no hexadecimal numbers, so the mappings give the HID usages in decimal: 0x700000000
    // for the keyboard page plus 0xE0 is 30064771296, and plus 0xE3 it is 30064771299.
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
    // A modifier gives one change going down and one coming up. The first Control arrives as left
    // Command, code 55, twice; after the empty mapping the second arrives as itself, code 59,
    // twice.
    EXPECT_EQ(modifierCodes, (std::vector<int>{55, 55, 59, 59}));
    EXPECT_EQ(
        mac::run(mac::LaunchSpec("/usr/bin/hidutil", {"property", "--set", "not json"})).status,
        64);
}

TEST_F(SimmacTest, LaunchctlKickstartStartsTheAgentsProgramWithItsLabel) {
    const std::string target = "gui/" + std::to_string(getuid()) + "/" + agentLabel;
    // print serves as the question whether launchd knows the agent: 113 before it is registered, 0
    // afterwards.
    EXPECT_EQ(mac::run(mac::LaunchSpec("/bin/launchctl", {"print", target})).status, 113);
    world("sm.register", {{"plist", agentLabel + ".plist"}});
    EXPECT_EQ(mac::run(mac::LaunchSpec("/bin/launchctl", {"print", target})).status, 0);
    mac::LaunchSpec kickstart("/bin/launchctl", {"kickstart", "-p", target});
    // kickstart -p answers on standard output, so it is captured for the pid check at the end.
    kickstart.standardOutput = mac::stream::Capture{};
    const auto started = mac::run(kickstart);
    EXPECT_TRUE(started.succeeded());
    // kickstart returns without waiting for the agent's work, so the file is polled for until its
    // first line is there.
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
    // stoi reads the leading digits and stops at the line break after them. It throws when there
    // are none, which also fails the test.
    const pid_t pid = std::stoi(started.standardOutput);
    // Signal 0 sends nothing and only reports whether the process exists. This check first makes
    // sure that the agent was running, or the one after the stop would prove nothing.
    ASSERT_EQ(::kill(pid, 0), 0);
    simulated.stop(); // SIGTERM, waited for
    EXPECT_NE(::kill(pid, 0), 0) << "the agent outlived simmacd";
}

TEST_F(SimmacTest, KillallEndsAppsByNameAndSaysWhenNoneMatched) {
    EXPECT_TRUE(mac::run(mac::LaunchSpec("/usr/bin/killall", {"TextEdit"})).succeeded());
    EXPECT_THAT(simmac({"apps"}).standardOutput, testing::Not(HasSubstr("TextEdit")));
    // The same command a second time: the app is gone now, so the status turns from 0 to 1 and the
    // message goes to standard error.
    mac::LaunchSpec again("/usr/bin/killall", {"TextEdit"});
    again.standardError = mac::stream::Capture{};
    const auto result = mac::run(again);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardError, "No matching processes belonging to you were found\n");
}

TEST_F(SimmacTest, TheHelpTextShowsEveryVerb) {
    const std::string help = simmac({"help"}).standardOutput;
    // A verb has to start a help line, indented by two blanks and followed by one. A mention of
    // "open" or "move" in the description of another verb is not enough.
    for (const char* verb :
         {"load", "launch", "quit", "activate", "open", "close", "move", "focus", "minimise", "key",
          "click", "trust", "windows", "frontmost", "apps", "taps", "events", "idle"})
        EXPECT_THAT(help, HasSubstr("\n  " + std::string(verb) + " ")) << verb;
}

/// The first line of a tool's standard error.
std::string firstLine(const std::string& text) {
    // Without a line break find gives npos, and substr then returns the whole text.
    return text.substr(0, text.find('\n'));
}

// Each mistake says in one line which argument is wrong and ends with a
// status other than 0; none reaches the world half-read.
TEST_F(SimmacTest, EveryBadInvocationNamesWhatIsWrong) {
    // Status 64 goes with arguments that make no sense on the command line. Status 1 goes with
    // well-formed commands that fail when carried out, such as quitting an app that is not running
    // or passing an unknown verb through call.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    } cases[] = {
        {{"no-such-verb"}, 64, "simmac: no verb \"no-such-verb\""},
        {{"move", "1", "2", "a", "4", "5"}, 64, "simmac: move: y is not a number: a"},
        {{"move", "first", "2", "3", "4", "5"},
         64,
         "simmac: move: window is not a whole number: first"},
        {{"move", "1"}, 64, "simmac: move: needs <window> <x> <y> <w> <h>"},
        {{"open", "TextEdit", "Notes", "10", "20"}, 64, "simmac: open: a frame is x y w h"},
        {{"click", "10", "20", "7"}, 64, "simmac: click: button is 0, 1 or 2, not 7"},
        {{"mouse", "hover", "10", "20"},
         64,
         "simmac: mouse: the action is down, up, move or drag, not hover"},
        {{"mouse", "down", "10", "20", "hyper"},
         64,
         "simmac: mouse: \"hyper\" is no button, modifier or click count (x2)"},
        {{"mouse", "move", "10", "20", "1"},
         64,
         "simmac: mouse: the pointer moves with no button held"},
        {{"click", "10", "20", "x0"}, 64, "simmac: click: a click count is 1 or more"},
        {{"events", "-3"}, 64, "simmac: events: count is not a whole number: -3"},
        {{"windows", "all"}, 64, "simmac: windows: unexpected argument \"all\""},
        {{"minimise", "1", "later"}, 64, "simmac: minimise: the state is on or off, not later"},
        {{"trust", "PlatformTests", "camera", "on"},
         64,
         "simmac: trust: the service is accessibility or screen-recording, not camera"},
        {{"trust", "PlatformTests", "accessibility", "maybe"},
         64,
         "simmac: trust: the state is on or off, not maybe"},
        {{"key", "ctrl+nothing"}, 64, "simmac: key: no key called \"nothing\""},
        {{"key", "q+ctrl"}, 64, "simmac: key: \"q\" is no modifier"},
        {{"call", "idle", "{not json"}, 64, "simmac: call: the arguments are not JSON: {not json"},
        {{"call", "frobnicate"}, 1, "simmac: frobnicate: no verb \"frobnicate\""},
        {{"quit", "Pages"}, 1, "simmac: no such app"},
    };
    for (const auto& c : cases) {
        // Each case runs simmac afresh against the same simulated Mac, so a bad command that did
        // take effect would carry over to the cases after it and to the trust check at the end.
        const auto result = simmac(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.error;
        EXPECT_EQ(firstLine(result.standardError), c.error);
    }
    // A refused trust changed nothing (it used to turn trust off).
    EXPECT_TRUE(mac::AXIsProcessTrusted());
}

TEST(Simmacd, EveryBadInvocationOrScenarioNamesWhatIsWrong) {
    // The pid in the name keeps test programs that run at the same time out of each other's files.
    const fs::path dir = fs::path(testing::TempDir()) / ("simmacd-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Called while the table below is being built, so the files exist before the first run. The
    // stream is a temporary, closed at the end of its statement, which puts the text on disk
    // before the path is used.
    const auto scenario = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    };
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    } cases[] = {
        {{"one.json", "two.json"}, 64, "simmacd: unexpected argument \"two.json\""},
        {{"--verbose"}, 64, "simmacd: unknown option \"--verbose\""},
        {{(dir / "missing.json").string()},
         1,
         "simmacd: can't read " + (dir / "missing.json").string()},
        {{scenario("broken.json", "{\"apps\": [")},
         1,
         "simmacd: " + (dir / "broken.json").string() +
             " is not JSON: it stops at line 1, column 11"},
        {{scenario("cut.json", "{\"apps\": [\n  {\"name\": \"Safari\",\n   \"windows\": [}")},
         1,
         "simmacd: " + (dir / "cut.json").string() + " is not JSON: it stops at line 3, column 16"},
        {{scenario("list.json", "[]")}, 1, "simmacd: scenario: the scenario is an object, not []"},
        {{scenario("colour.json", R"({"colour": "blue"})")},
         1,
         "simmacd: scenario: unknown member \"colour\""},
        {{scenario("apps.json", R"({"apps": {"name": "Safari"}})")},
         1,
         "simmacd: scenario: \"apps\" is a list of objects, not {\"name\":\"Safari\"}"},
        {{scenario(
             "layer.json",
             R"({"apps": [{"name": "Safari", "windows": [{"title": "W", "layer": "top"}]}]})")},
         1,
         "simmacd: scenario: app Safari window \"W\": \"layer\" is a whole number, not \"top\""},
        {{scenario(
             "frame.json",
             R"({"apps": [{"name": "Safari", "windows": [{"title": "W", "frame": [1, 2]}]}]})")},
         1,
         "simmacd: scenario: app Safari window \"W\": \"frame\" is a frame [x, y, width, height], "
         "its size not negative, not [1,2]"},
        {{scenario(
             "size.json",
             R"({"apps": [{"name": "Safari", "windows": [{"title": "W", "frame": [1, 2, -10, 5]}]}]})")},
         1,
         "simmacd: scenario: app Safari window \"W\": \"frame\" is a frame [x, y, width, height], "
         "its size not negative, not [1,2,-10,5]"},
        {{scenario("window.json",
                   R"({"apps": [{"name": "Safari", "windows": [{"titel": "W"}]}]})")},
         1,
         "simmacd: scenario: app Safari window: unknown member \"titel\""},
        {{scenario("main.json", R"({"displays": [{"frame": [0, 0, 9, 9], "main": "yes"}]})")},
         1,
         "simmacd: scenario: display 1: \"main\" is true or false, not \"yes\""},
        {{scenario("trust.json", R"({"trust": {"DovraneKeys": {"accessibility": 1}}})")},
         1,
         "simmacd: scenario: trust of DovraneKeys: \"accessibility\" is true or false, not 1"},
        {{scenario(
             "item.json",
             R"({"apps": [{"name": "Mail", "menus": [{"title": "File", "items": [{"title": "New", "modifiers": 1.5}]}]}]})")},
         1,
         "simmacd: scenario: app Mail › File › New: \"modifiers\" is a whole number, not 1.5"},
        {{scenario("info.json", R"({"installed": [{"name": "Notes", "info": []}]})")},
         1,
         "simmacd: scenario: installed app Notes: \"info\" is an object, not []"},
        {{scenario("spaces.json", R"({"displays": [{"frame": [0, 0, 9, 9], "spaces": [-1]}]})")},
         1,
         "simmacd: scenario: display 1: \"spaces\" is a list of whole numbers, 0 or more, not "
         "[-1]"},
        {{scenario("hotkeys.json", R"({"hotKeys": {"sixty": true}})")},
         1,
         "simmacd: scenario: \"hotKeys\": \"sixty\" is not a hot key's number"},
        {{scenario("front.json", R"({"frontmost": 3})")},
         1,
         "simmacd: scenario: \"frontmost\" is a string, not 3"},
    };
    for (const auto& c : cases) {
        mac::LaunchSpec details(tools + "/simmacd", c.arguments);
        details.standardOutput = mac::stream::Capture{};
        details.standardError = mac::stream::Capture{};
        // run returns once the program has ended, so each case also relies on simmacd quitting
        // after the error instead of going on to serve.
        const auto result = mac::run(details);
        EXPECT_EQ(result.status, c.status) << c.error;
        EXPECT_EQ(firstLine(result.standardError), c.error);
    }

    mac::LaunchSpec help(tools + "/simmacd", {"--help"});
    help.standardOutput = mac::stream::Capture{};
    const auto result = mac::run(help);
    EXPECT_EQ(result.status, 0);
    // Help that was asked for goes to standard output with status 0, unlike the mistakes above,
    // which are read from standard error.
    EXPECT_THAT(result.standardOutput, testing::StartsWith("usage: simmacd [scenario.json]\n"));
    fs::remove_all(dir);
}

TEST_F(SimmacTest, AccessibilityAcrossTheBusMovesTheWindowInTheWindowList) {
    SetUpTextEditPid();
    const mac::AXUIElement app = mac::AXUIElementCreateApplication(textEditPid);
    mac::AXValue windows;
    ASSERT_EQ(mac::AXUIElementCopyAttributeValue(app, "AXWindows", windows), mac::kAXErrorSuccess);
    // AXValue is a variant: get throws if the attribute came back as another kind, and at(0)
    // throws if the app has no window.
    const auto window = std::get<std::vector<mac::AXUIElement>>(windows).at(0);
    ASSERT_EQ(mac::AXUIElementSetAttributeValue(window, "AXPosition",
                                                mac::AXValueCreate(dovrane::Point{400, 300})),
              mac::kAXErrorSuccess);
    const auto list =
        mac::CGWindowListCopyWindowInfo(mac::kCGWindowListOptionOnScreenOnly, mac::kCGNullWindowID);
    // The scenario has one window on screen, so a second entry would mean that the move had left a
    // copy or that the filter let something through.
    ASSERT_TRUE(list && list->size() == 1);
    // The new origin comes with the scenario's size of 600 by 400, so setting the position must
    // leave the size alone. The line after it asks once more from a separate process.
    EXPECT_EQ(mac::CGRectMakeWithDictionaryRepresentation(list->at(0).at(mac::kCGWindowBounds)),
              (dovrane::Rect{400, 300, 600, 400}));
    EXPECT_THAT(simmac({"windows"}).standardOutput, HasSubstr("400,300 600x400"));
}

} // namespace

namespace {

/// Runs the block on a thread of its own and waits for it.
void onAnotherThread(const std::function<void()>& block) {
    // join returns only after the block has ended, so the block may capture the caller's local
    // variables by reference.
    std::thread(block).join();
}

} // namespace

TEST_F(SimmacTest, AnotherThreadsCallsComeWholeAndInOrderWithTheMainThreadsOwn) {
    SetUpTextEditPid();
    // Far longer than any event a tap's connection carries.
    const std::string big(300'000, 'q');
    ASSERT_TRUE(mac::NSPasteboard::setData(big, "public.utf8-plain-text"));
    onAnotherThread([&] {
        // Comparing all 300000 characters catches an answer that is cut short or mixed with
        // another thread's.
        EXPECT_EQ(mac::NSPasteboard::data("public.utf8-plain-text"), big);
        const mac::AXUIElement app = mac::AXUIElementCreateApplication(textEditPid);
        mac::AXValue windows;
        ASSERT_EQ(mac::AXUIElementCopyAttributeValue(app, "AXWindows", windows),
                  mac::kAXErrorSuccess);
        const auto window = std::get<std::vector<mac::AXUIElement>>(windows).at(0);
        ASSERT_EQ(mac::AXUIElementSetAttributeValue(window, "AXPosition",
                                                    mac::AXValueCreate(dovrane::Point{250, 150})),
                  mac::kAXErrorSuccess);
        // The thread's next call finds its move done.
        const auto list = mac::CGWindowListCopyWindowInfo(mac::kCGWindowListOptionOnScreenOnly,
                                                          mac::kCGNullWindowID);
        ASSERT_TRUE(list && list->size() == 1);
        EXPECT_EQ(mac::CGRectMakeWithDictionaryRepresentation(list->at(0).at(mac::kCGWindowBounds)),
                  (dovrane::Rect{250, 150, 600, 400}));
        // One letter longer than the first text, so the main thread can tell this write from its
        // own earlier one.
        ASSERT_TRUE(mac::NSPasteboard::setData(big + "r", "public.utf8-plain-text"));
        // The server's own verbs still answer.
        EXPECT_EQ(sim::callOrNone("hotkey.held", Json::object()), Json::array());
    });
    // What the other thread did is done when it has its answers.
    EXPECT_EQ(mac::NSPasteboard::data("public.utf8-plain-text"), big + "r");
    EXPECT_THAT(simmac({"windows"}).standardOutput, HasSubstr("250,150 600x400"));
}
