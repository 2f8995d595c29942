#pragma once

// Dovrane as a program: the built app started as launchd starts it, on a
// simulated Mac of its own (simmacd on a private session bus, a fresh home
// folder), and driven and read back from outside as the user, the keyboard
// helper and launchd would. This is the fixture every program test file
// shares; they make one test program, which owns the process's session bus
// and its Qt application.
//
// The other processes run at their own pace: every wait is on a condition,
// with a deadline generous enough for a loaded machine.

#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/Prefs.h"
#include "PrivateBus.h"
#include "SimulatedMac.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/Process.h"
#include "mac/RunLoop.h"
#include "mac/UserDefaults.h"
#include "sim/client/Link.h"

#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace dovrane::program {

namespace fs = std::filesystem;
using sim::Json;

inline constexpr auto deadline = std::chrono::seconds(60);
inline const std::string appLabel = "uk.co.kestovan.dovrane";
inline const std::string keysLabel = "uk.co.kestovan.dovrane.keys";

/// The one application of the test program, whichever file asks first.
inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "DovraneProgramTests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

class ProgramTest : public ::testing::Test {
public:
    void SetUp() override {
        PrivateBus::ensure();
        application();
        // The app draws nothing yet, and the test machine has no display.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    void TearDown() override {
        // launchd's instances are children of simmacd, which leaves them.
        for (const std::string& label : {appLabel, keysLabel})
            if (const pid_t pid = agentPid(label); pid > 0)
                ::kill(pid, SIGKILL);
        if (HasFailure())
            std::cerr << "The app's log:\n" << appLog() << "\n";
    }

    /// Turns the main loop until `done`.
    static bool eventually(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            mac::RunLoop::main().runFor(0.02);
        }
        return true;
    }

    /// A Mac with the app's and the helper's agents, both programs trusted.
    void startMac(const std::string& appProgram, const Json& more = Json::object()) {
        Json scenario{
            {"trust",
             {{"Dovrane", {{"accessibility", true}}}, {"DovraneKeys", {{"accessibility", true}}}}},
            {"apps", Json::array({Json{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}}})},
            {"frontmost", "TextEdit"},
            {"agents", Json::array({Json{{"plist", appLabel + ".plist"},
                                         {"label", appLabel},
                                         {"program", appProgram}},
                                    Json{{"plist", keysLabel + ".plist"},
                                         {"label", keysLabel},
                                         {"program", DOVRANE_KEYS_EXECUTABLE}}})}};
        for (const auto& [key, value] : more.items())
            scenario[key] = value;
        ASSERT_TRUE(simulated.start(scenario)) << "simmacd did not come up";
    }

    /// Settings that an earlier run of the app saved.
    void savePrefs(const Prefs& p) {
        const std::string text = *writeJson(Codec<Prefs>::encode(p));
        mac::preferences::setAppValue(
            "prefs", PlistValue(PlistValue::Data(text.begin(), text.end())), KeysBridge::appID);
        mac::preferences::setAppValue("setupShown", PlistValue(true), KeysBridge::appID);
    }

    /// One 1440 x 900 display and a PC keyboard, so that no modifier is
    /// swapped on the way to the helper.
    static Json onePcDisplay() {
        return {{"displays", Json::array({Json{{"frame", {0, 0, 1440, 900}}, {"main", true}}})},
                {"keyboard",
                 {{"PrimaryUsagePage", 1},
                  {"PrimaryUsage", 6},
                  {"VendorID", 1133},
                  {"ProductID", 49948},
                  {"Transport", "USB"}}}};
    }

    /// Registers the agent and has launchd start it.
    void launch(const std::string& label) {
        sim::callService("sm.register", Json{{"plist", label + ".plist"}});
        ASSERT_TRUE(simulated.tool("launchctl", {"kickstart", target(label)}).succeeded());
    }

    /// With `prefs` saved, launchd starts the app, which logs `started`, and
    /// then the helper, which ends its start-up by catching SIGTERM.
    void startAppThenHelper(const Prefs& prefs, const std::string& started) {
        savePrefs(prefs);
        sim::callService("sm.register", Json{{"plist", keysLabel + ".plist"}});
        ASSERT_NO_FATAL_FAILURE(launch(appLabel));
        ASSERT_TRUE(eventually([&] { return logged(started); })) << "no \"" << started << "\"";
        ASSERT_TRUE(simulated.tool("launchctl", {"kickstart", target(keysLabel)}).succeeded());
        const pid_t helper = agentPid(keysLabel);
        ASSERT_GT(helper, 0);
        ASSERT_TRUE(eventually([&] { return catchesTerm(helper); })) << "the helper never started";
    }

    /// The driven app on `mac` with the taskbar, the Windows keyboard
    /// (PC-style) and the extras, the keys helper beside it: `app` is its
    /// pid once its bar is on screen.
    void startWithExtras(const Json& mac, pid_t& app) {
        startMac(DOVRANE_DRIVEN_EXECUTABLE, mac);
        Prefs prefs;
        prefs.enabled = {Module::taskbar, Module::keyboard, Module::extras};
        prefs.keyboard.layout = KeyboardLayout::pcStyle;
        ASSERT_NO_FATAL_FAILURE(startAppThenHelper(prefs, "started extras"));
        app = agentPid(appLabel);
        ASSERT_TRUE(eventually([&] { return panelsAt(app, 25).size() == 1; }));
    }

    Prefs storedPrefs() {
        mac::preferences::appSynchronize(KeysBridge::appID);
        const auto stored = mac::preferences::copyAppValue("prefs", KeysBridge::appID);
        if (!stored || !stored->asData())
            return {};
        return Prefs::load(std::string(stored->asData()->begin(), stored->asData()->end())).prefs;
    }

    std::string target(const std::string& label) const {
        return "gui/" + std::to_string(::getuid()) + "/" + label;
    }

    /// The pid of launchd's running instance, else 0.
    pid_t agentPid(const std::string& label) const {
        const auto print = simulated.tool("launchctl", {"print", target(label)});
        const auto at = print.standardOutput.find("pid = ");
        return at == std::string::npos ? 0 : std::stoi(print.standardOutput.substr(at + 6));
    }

    std::string appLog() const {
        std::ifstream in(simulated.dir / "home/Library/Logs/Dovrane.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool logged(const std::string& text) const { return appLog().find(text) != std::string::npos; }

    /// SIGTERM has a handler in the process (Linux's own account).
    static bool catchesTerm(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigCgt:"))
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }

    /// The window dump as the app writes it when asked.
    std::string windowDump() {
        mac::DistributedNotificationCenter::defaultCenter().post(
            "uk.co.kestovan.dovrane.test.dumpWindows", std::nullopt, {});
        mac::RunLoop::main().runFor(0.05);
        std::ifstream in(simulated.dir / "home/Library/Logs/Dovrane-windows.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// A picture of the main display taken now (kept as desktop.png in the
    /// test's folder); null when simmac could not take it.
    QImage screenshot() {
        const fs::path picture = simulated.dir / "desktop.png";
        if (!simulated.simmac({"screenshot", picture.string()}).succeeded())
            return QImage();
        return QImage(QString::fromStdString(picture.string()));
    }

    Json appNamed(const std::string& name) {
        for (const Json& app : sim::callService("apps", Json::object()))
            if (app.value("name", "") == name)
                return app;
        return Json();
    }

    /// The app's windows at a level, in the window list's order.
    static std::vector<Json> panelsAt(pid_t app, int level) {
        std::vector<Json> found;
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("pid", 0) == app && w.value("layer", 0) == level &&
                w.value("onScreen", false))
                found.push_back(w);
        return found;
    }

    /// Starts the app with these settings saved and finds its bar on
    /// screen within the watchdog's limit, the app still up after it.
    void barsComeUpWith(const Prefs& prefs);

    SimulatedMac simulated{DOVRANE_TOOLS_DIR};
};

} // namespace dovrane::program
