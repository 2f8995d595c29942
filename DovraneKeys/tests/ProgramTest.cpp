// DovraneKeys as a program: the built executable started as launchd starts
// it, on a simulated Mac of its own (simmacd on a private session bus, a
// fresh home folder), and driven and read back from outside as the user, the
// main app and launchd would.
//
// The other processes run at their own pace: every wait is on a condition,
// with a deadline generous enough for a loaded machine.

#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/Prefs.h"
#include "PrivateBus.h"
#include "SimulatedMac.h"
#include "SymbolicHotKeys.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/Process.h"
#include "mac/RunLoop.h"
#include "mac/UserDefaults.h"
#include "sim/client/Link.h"

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace dovrane;
using sim::Json;

namespace {

const std::string program = DOVRANE_KEYS_EXECUTABLE;
const std::vector<std::int64_t> windowHotKeys{32, 33, 34, 35, 79, 80, 81, 82};
constexpr auto deadline = std::chrono::seconds(60);

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "DovraneKeysProgramTests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

/// The HID properties of a Mac's built-in keyboard.
Json appleKeyboard() {
    return Json{{"PrimaryUsagePage", 1}, {"PrimaryUsage", 6}, {"Built-In", true},
                {"VendorID", 1452},      {"ProductID", 834},  {"Transport", "SPI"}};
}

struct Options {
    /// The keyboard's HID properties; none: a Mac's built-in keyboard.
    std::optional<Json> keyboard;
    bool trusted = true;
    /// The main app runs.
    bool appRunning = true;
};

class ProgramTest : public ::testing::Test {
public:
    void SetUp() override {
        PrivateBus::ensure();
        application();
        aliveSeen =
            center().addObserver(std::string(KeysBridge::alive), std::nullopt, nullptr,
                                 [this](const mac::Notification& n) {
                                     const auto it = n.userInfo.find("trusted");
                                     alive.push_back(it != n.userInfo.end() &&
                                                     it->second.asBool() && *it->second.asBool());
                                 });
        capturedSeen = center().addObserver(std::string(KeysBridge::captured), std::nullopt,
                                            nullptr, [this](const mac::Notification& n) {
                                                if (const auto key = capturedKey(n.userInfo))
                                                    captured.push_back(*key);
                                            });
    }

    void TearDown() override {
        if (helper && helper->isRunning()) {
            helper->terminate(SIGKILL);
            helper->waitUntilExit();
        }
        for (const auto& copy : others)
            if (copy->isRunning()) {
                copy->terminate(SIGKILL);
                copy->waitUntilExit();
            }
        if (HasFailure()) {
            std::ifstream log(dir / "helper.err");
            std::cerr << "The helper's standard error:\n" << log.rdbuf() << "\n";
        }
        aliveSeen = {};
        capturedSeen = {};
    }

    static mac::DistributedNotificationCenter& center() {
        return mac::DistributedNotificationCenter::defaultCenter();
    }

    static std::optional<std::string> capturedKey(const PlistMap& info) {
        const auto it = info.find("key");
        return it != info.end() && it->second.asString() ? std::optional(*it->second.asString())
                                                         : std::nullopt;
    }

    /// Turns the main loop (notifications arrive there) until `done`.
    static bool eventually(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            mac::RunLoop::main().runFor(0.02);
        }
        return true;
    }

    /// Starts simmacd with a Mac where TextEdit is in front and, unless the
    /// options say otherwise, the main app runs and the helper is trusted.
    void startMac(const Options& options = {}) {
        Json apps = Json::array({Json{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}}});
        if (options.appRunning)
            apps.push_back(Json{{"bundleID", KeysBridge::appID}, {"name", "Dovrane"}});
        Json scenario{{"trust", {{"DovraneKeys", {{"accessibility", options.trusted}}}}},
                      {"apps", apps},
                      {"frontmost", "TextEdit"}};
        if (options.keyboard)
            scenario["keyboard"] = *options.keyboard;
        ASSERT_TRUE(simulated.start(scenario)) << "simmacd did not come up";
        textEdit = world("frontmost").value("pid", 0);
    }

    Json world(const std::string& verb, const Json& args = Json::object()) {
        return sim::callService(verb, args);
    }

    /// The settings the main app saved: the keyboard module with the
    /// PC-style layout and the window keys, unless changed.
    static Prefs pcStyle() {
        Prefs p;
        p.enabled = {Module::keyboard, Module::windows};
        p.keyboard.layout = KeyboardLayout::pcStyle;
        return p;
    }

    void savePrefs(const Prefs& p) {
        const std::string text = *writeJson(Codec<Prefs>::encode(p));
        mac::preferences::setAppValue(
            "prefs", PlistValue(PlistValue::Data(text.begin(), text.end())), KeysBridge::appID);
        mac::preferences::appSynchronize(KeysBridge::appID);
    }

    /// Starts a copy of the helper with `environment` added to the test's.
    std::shared_ptr<mac::ChildProcess> launch(const mac::Environment& environment) {
        mac::LaunchSpec command(program);
        command.environment = mac::currentEnvironment();
        for (const auto& [key, value] : environment)
            (*command.environment)[key] = value;
        command.standardOutput = mac::stream::NullDevice{};
        command.standardError = mac::stream::File{(dir / "helper.err").string()};
        return mac::ChildProcess::start(command).process;
    }

    /// Starts the helper as launchd does and waits until it says it runs
    /// and listens.
    void startHelper() {
        const auto before = alive.size();
        helper = launch({{"XPC_SERVICE_NAME", std::string(keys::keysID)}});
        ASSERT_TRUE(helper);
        ASSERT_TRUE(eventually([&] { return alive.size() > before; })) << "no alive notice";
        EXPECT_TRUE(alive.back()) << "announced as trusted";
        // The alive notice goes out before the observers are added; the
        // signal handlers come last, before the run loop. Until then a
        // notice or a signal would find no one.
        ASSERT_TRUE(eventually([&] { return catchesTermAndInt(helper->pid()); }))
            << "never got to its run loop";
    }

    /// SIGTERM and SIGINT have handlers in the process (Linux's own account).
    static bool catchesTermAndInt(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigCgt:")) {
                const auto caught = std::stoull(line.substr(7), nullptr, 16);
                const auto bit = [](int signal) { return 1ull << (signal - 1); };
                return (caught & bit(SIGTERM)) && (caught & bit(SIGINT));
            }
        return false;
    }

    /// Waits for a copy to end: its exit status, or none when it ran on or
    /// died of a signal.
    std::optional<int> exitStatus(const std::shared_ptr<mac::ChildProcess>& copy) {
        if (!eventually([&] { return !copy->isRunning(); }))
            return std::nullopt;
        const auto& result = copy->waitUntilExit();
        if (result.reason != mac::ProcessResult::Reason::exit)
            return std::nullopt;
        return result.status;
    }

    /// The messages of the helper's log, without the stamp of each line.
    std::vector<std::string> logLines() const {
        std::ifstream in(dir / "home/Library/Logs/DovraneKeys.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (const auto at = line.find("[uk.co.kestovan.dovrane:keys] "); at != line.npos)
                lines.push_back(line.substr(at + 30));
            else if (const auto end = line.find("] "); end != line.npos)
                lines.push_back(line.substr(end + 2));
        }
        return lines;
    }

    bool hotKeyOn(std::int64_t id) { return world("hotkey.get", {{"id", id}}).get<bool>(); }

    bool allWindowHotKeys(bool on) {
        return std::ranges::all_of(windowHotKeys, [&](auto id) { return hotKeyOn(id) == on; });
    }

    /// The helper's record of the hot keys it switched off.
    PlistMap hotKeyRecord() {
        mac::preferences::appSynchronize(keys::keysID);
        return mac::preferences::copyDomain(keys::keysID);
    }

    static std::vector<std::int64_t> ids(const PlistValue& list) {
        std::vector<std::int64_t> result;
        for (const PlistValue& id : *list.asArray())
            result.push_back(*id.asInteger());
        return result;
    }

    /// The key mappings hidutil set, in order.
    std::vector<Json> hidutilRuns() {
        std::vector<Json> runs;
        for (const Json& run : world("hid.history")) {
            EXPECT_EQ(run.value("program", ""), "hidutil");
            runs.push_back(run.at("properties").at("UserKeyMapping"));
        }
        return runs;
    }

    /// The key events TextEdit got.
    std::vector<Json> keysOfTextEdit() {
        world("idle");
        std::vector<Json> keys;
        for (const Json& e : world("events"))
            if (e.value("to", 0) == textEdit &&
                (e.value("type", 0) == 10 || e.value("type", 0) == 11))
                keys.push_back(e);
        return keys;
    }

    SimulatedMac simulated{DOVRANE_TOOLS_DIR};
    const fs::path& dir = simulated.dir;
    std::shared_ptr<mac::ChildProcess> helper;
    std::vector<std::shared_ptr<mac::ChildProcess>> others;
    int textEdit = 0;
    std::vector<bool> alive;
    std::vector<std::string> captured;
    mac::Subscription aliveSeen, capturedSeen;
};

} // namespace

TEST_F(ProgramTest, EachGuardEndsTheProgramWithItsStatusAndLine) {
    startMac();
    savePrefs(pcStyle());
    const mac::Environment launchd{{"XPC_SERVICE_NAME", std::string(keys::keysID)}};
    struct Row {
        const char* name;
        mac::Environment environment;
        int status;
        const char* line;
    } rows[] = {
        {"started from a shell", {}, 0, "not started by launchd; exiting"},
        {"another label",
         {{"XPC_SERVICE_NAME", "uk.co.kestovan.dovrane"}},
         0,
         "not started by launchd; exiting"},
        {"a self-test copy",
         {{"XPC_SERVICE_NAME", std::string(keys::keysID)}, {"DOVRANE_SELF_TEST_CHILD", "1"}},
         1,
         "self-test copy got past the guards; exiting"},
    };
    for (const Row& row : rows) {
        fs::remove(dir / "home/Library/Logs/DovraneKeys.log");
        const auto copy = launch(row.environment);
        others.push_back(copy);
        EXPECT_EQ(exitStatus(copy), row.status) << row.name;
        EXPECT_EQ(logLines(), std::vector<std::string>{row.line}) << row.name;
    }
    EXPECT_TRUE(hidutilRuns().empty()) << "no guard touches the mapping";

    // A second copy while the first runs.
    startHelper();
    fs::remove(dir / "home/Library/Logs/DovraneKeys.log");
    const auto second = launch(launchd);
    others.push_back(second);
    EXPECT_EQ(exitStatus(second), 0);
    EXPECT_EQ(logLines(), std::vector<std::string>{"already running; exiting"});
    EXPECT_TRUE(helper->isRunning());
}

TEST_F(ProgramTest, WithoutAccessibilityItSaysSoPromptsOnceAndLeaves) {
    Options untrusted;
    untrusted.trusted = false;
    startMac(untrusted);
    savePrefs(pcStyle());
    for (int run = 0; run < 2; ++run) {
        fs::remove(dir / "home/Library/Logs/DovraneKeys.log");
        const auto before = alive.size();
        const auto copy = launch({{"XPC_SERVICE_NAME", std::string(keys::keysID)}});
        others.push_back(copy);
        EXPECT_EQ(exitStatus(copy), 0);
        ASSERT_TRUE(eventually([&] { return alive.size() > before; }));
        EXPECT_FALSE(alive.back()) << "told the main app it is not trusted";
        EXPECT_EQ(logLines().back(),
                  "not allowed in Accessibility yet (Dovrane's setup window asks for it); exiting");
    }
    EXPECT_EQ(mac::preferences::appBooleanValue("askedForAccessibility", keys::keysID), true);
    EXPECT_TRUE(hidutilRuns().empty()) << "the mapping is left alone";
}

TEST_F(ProgramTest, WithTheKeyboardModuleOffItPutsBackWhatAnEarlierRunLeft) {
    startMac();
    savePrefs(pcStyle());
    // An earlier run of this boot switched 32 off and died without cleaning up.
    startHelper();
    ASSERT_TRUE(eventually([&] { return !hotKeyOn(32); }));
    helper->terminate(SIGKILL);
    helper->waitUntilExit();
    ASSERT_FALSE(hotKeyOn(32));

    Prefs paused = pcStyle();
    paused.paused = true;
    savePrefs(paused);
    fs::remove(dir / "home/Library/Logs/DovraneKeys.log");
    helper = launch({{"XPC_SERVICE_NAME", std::string(keys::keysID)}});
    EXPECT_EQ(exitStatus(helper), 0);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("keyboard on: false")) << lines[0];
    EXPECT_EQ(lines[1], "the keyboard module is off or Dovrane is paused; exiting");
    EXPECT_TRUE(allWindowHotKeys(true));
    EXPECT_FALSE(hotKeyRecord().contains("hotKeysOff"));
    EXPECT_EQ(hidutilRuns().back(), Json::array()) << "the mapping cleared";
}

TEST_F(ProgramTest, AnswersEveryPingAsTrusted) {
    startMac();
    savePrefs(pcStyle());
    startHelper();
    EXPECT_EQ(logLines().back(), "started; Dovrane running: true");
    for (int ping = 0; ping < 2; ++ping) {
        const auto before = alive.size();
        center().post(KeysBridge::ping);
        ASSERT_TRUE(eventually([&] { return alive.size() > before; }));
        EXPECT_TRUE(alive.back());
    }
}

TEST_F(ProgramTest, HardwareControlCReachesTheFrontAppAsCommandC) {
    // A PC keyboard: the modifier swaps apply to Apple keyboards only, so
    // its Control arrives as Control and the helper's tap rewrites it.
    Options pcKeyboard;
    pcKeyboard.keyboard = Json{{"PrimaryUsagePage", 1},
                               {"PrimaryUsage", 6},
                               {"VendorID", 1133},
                               {"ProductID", 49948},
                               {"Transport", "USB"}};
    startMac(pcKeyboard);
    savePrefs(pcStyle());
    startHelper();
    ASSERT_TRUE(eventually([&] { return !hidutilRuns().empty(); }));
    EXPECT_FALSE(world("hid.history").at(0).value("applied", true));

    world("key", {{"code", KeyCode::c}, {"mods", Mods::leftControl.rawValue()}});
    const auto keys = keysOfTextEdit();
    ASSERT_EQ(keys.size(), 2u);
    for (const Json& e : keys) {
        EXPECT_EQ(e.value("keycode", 0), KeyCode::c);
        EXPECT_EQ(Mods::fromCGFlags(e.value("flags", std::uint64_t{0})), Mods::leftCommand)
            << e.dump();
    }
    EXPECT_EQ(keys[0].value("unicode", ""), "c");
}

TEST_F(ProgramTest, ItsOwnPostedKeysPassItsTapUnrouted) {
    startMac();
    // F5 has the helper post Control+C itself: routed, it would come out as
    // Command+C.
    Prefs prefs = pcStyle();
    KeyRule f5;
    f5.id = "user-f5";
    f5.source = "user";
    f5.from = KeyCode::f5;
    f5.to = KeyRule::Key{KeyCode::c, Mods::leftControl};
    f5.postAtHID = true;
    prefs.keyboard.userRules = {f5};
    savePrefs(prefs);
    startHelper();

    world("key", {{"code", KeyCode::f5}});
    ASSERT_TRUE(eventually([&] { return keysOfTextEdit().size() >= 2; }));
    const auto keys = keysOfTextEdit();
    ASSERT_EQ(keys.size(), 2u) << "F5 itself was swallowed";
    for (const Json& e : keys) {
        EXPECT_EQ(e.value("keycode", 0), KeyCode::c);
        EXPECT_EQ(Mods::fromCGFlags(e.value("flags", std::uint64_t{0})), Mods::leftControl)
            << e.dump();
        EXPECT_EQ(e.value("userData", std::int64_t{0}), EventTag::dovrane);
    }
}

TEST_F(ProgramTest, EveryWayOutPutsBackTheMappingAndTheHotKeys) {
    startMac();
    struct Row {
        const char* name;
        std::function<void(ProgramTest&)> leave;
        const char* lastLine;
    } rows[] = {
        {"the keyboard module turned off",
         [](ProgramTest& t) {
             Prefs off = pcStyle();
             off.enabled = {Module::windows};
             t.savePrefs(off);
             center().post(KeysBridge::prefsChanged);
         },
         "keyboard on: false"},
        {"SIGTERM", [](ProgramTest& t) { t.helper->terminate(SIGTERM); },
         "started; Dovrane running: true"},
        {"SIGINT", [](ProgramTest& t) { t.helper->terminate(SIGINT); },
         "started; Dovrane running: true"},
    };
    for (const Row& row : rows) {
        savePrefs(pcStyle());
        fs::remove(dir / "home/Library/Logs/DovraneKeys.log");
        captured.clear();
        startHelper();
        ASSERT_TRUE(eventually([&] { return allWindowHotKeys(false); })) << row.name;
        ASSERT_TRUE(eventually([&] {
            return world("hid.get", {{"key", "UserKeyMapping"}}) != Json::array();
        })) << row.name;
        center().post(KeysBridge::capture, std::nullopt, {{"on", true}});
        // Notices of one poster are handled in order: once the ping is
        // answered, capture is on.
        const auto answered = alive.size();
        center().post(KeysBridge::ping);
        ASSERT_TRUE(eventually([&] { return alive.size() > answered; })) << row.name;

        row.leave(*this);
        EXPECT_EQ(exitStatus(helper), 0) << row.name;
        // All of it done before the process ended, the end of capture told.
        EXPECT_EQ(world("hid.get", {{"key", "UserKeyMapping"}}), Json::array()) << row.name;
        EXPECT_TRUE(allWindowHotKeys(true)) << row.name;
        EXPECT_FALSE(hotKeyRecord().contains("hotKeysOff")) << row.name;
        EXPECT_TRUE(eventually([&] { return !captured.empty(); })) << row.name;
        EXPECT_EQ(captured, std::vector<std::string>{"ended"}) << row.name;
        EXPECT_TRUE(logLines().back().ends_with(row.lastLine))
            << row.name << ": " << logLines().back();
    }
}

// The helper lives in its simulated Mac's session: when that Mac stops, or
// is killed outright, the helper leaves by its ordinary way, as at a logout.
// The hot keys it cannot switch back on stay recorded for its next start.
TEST_F(ProgramTest, EndsWithItsSimulatedMac) {
    for (int signal : {SIGTERM, SIGKILL}) {
        startMac();
        savePrefs(pcStyle());
        startHelper();
        ASSERT_TRUE(eventually([&] { return allWindowHotKeys(false); })) << signal;
        simulated.stop(signal);
        EXPECT_EQ(exitStatus(helper), 0) << signal;
        EXPECT_EQ(ids(hotKeyRecord().at("hotKeysOff")), windowHotKeys) << signal;
        fs::remove(dir / "home/Library/Preferences" / (std::string(keys::keysID) + ".plist"));
    }
}

TEST_F(ProgramTest, HidutilRunsInTurnAndOnlyWhenTheSwapsChange) {
    startMac();
    savePrefs(pcStyle());
    startHelper();
    // Set at start, and once more a few seconds later.
    ASSERT_TRUE(eventually([&] { return hidutilRuns().size() == 2; }));
    const auto runs = hidutilRuns();
    ASSERT_NE(runs[0], Json::array());
    EXPECT_EQ(runs[1], runs[0]);

    // Saved again, the same swaps: nothing to run.
    savePrefs(pcStyle());
    center().post(KeysBridge::prefsChanged);
    // Two keyboards plugged in at once come without the mapping: set again
    // once, a moment later.
    world("keyboard.connect", {{"properties", appleKeyboard()}});
    world("keyboard.connect", {{"properties", appleKeyboard()}});
    ASSERT_TRUE(eventually([&] { return hidutilRuns().size() == 3; }));
    EXPECT_EQ(world("hid.get", {{"key", "UserKeyMapping"}}), runs[0]);

    // The Mac layout has no swaps: the mapping is emptied, and a keyboard
    // plugged in then needs nothing.
    Prefs mac = pcStyle();
    mac.keyboard.layout = KeyboardLayout::mac;
    savePrefs(mac);
    center().post(KeysBridge::prefsChanged);
    ASSERT_TRUE(eventually([&] { return hidutilRuns().size() == 4; }));
    world("keyboard.connect", {{"properties", appleKeyboard()}});

    // Leaving clears it once more and waits for that. Any run not asked
    // for would stand between these, the queue keeping their order.
    helper->terminate(SIGTERM);
    EXPECT_EQ(exitStatus(helper), 0);
    EXPECT_EQ(hidutilRuns(),
              (std::vector<Json>{runs[0], runs[0], runs[0], Json::array(), Json::array()}));
}

TEST_F(ProgramTest, TheHotKeyRecordIsWrittenBeforeAnyHotKeyGoesOff) {
    startMac();
    savePrefs(pcStyle());
    world("hotkey.hold", {{"on", true}});
    helper = launch({{"XPC_SERVICE_NAME", std::string(keys::keysID)}});
    ASSERT_TRUE(eventually([&] { return !world("hotkey.held").empty(); }));

    // The helper now waits for its first switch: the record is on disk.
    const PlistMap record = hotKeyRecord();
    ASSERT_TRUE(record.contains("hotKeysOff"));
    EXPECT_EQ(ids(record.at("hotKeysOff")), windowHotKeys);
    EXPECT_TRUE(record.contains("hotKeysOffBoot"));
    EXPECT_TRUE(allWindowHotKeys(true)) << "none switched off yet";

    world("hotkey.hold", {{"on", false}});
    EXPECT_TRUE(eventually([&] { return allWindowHotKeys(false); }));
}
