// Dovrane as a program: the built app started as launchd starts it, on a
// simulated Mac of its own (simmacd on a private session bus, a fresh home
// folder), and driven and read back from outside as the user, the keyboard
// helper and launchd would.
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

namespace fs = std::filesystem;
using namespace dovrane;
using sim::Json;

namespace {

constexpr auto deadline = std::chrono::seconds(60);
const std::string appLabel = "uk.co.kestovan.dovrane";
const std::string keysLabel = "uk.co.kestovan.dovrane.keys";

QCoreApplication& application() {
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

    SimulatedMac simulated{DOVRANE_TOOLS_DIR};
};

} // namespace

TEST_F(ProgramTest, StartedByHandItHandsOverToItsLaunchdAgent) {
    startMac(DOVRANE_APP_EXECUTABLE);
    mac::LaunchSpec byHand(DOVRANE_APP_EXECUTABLE);
    byHand.standardError = mac::stream::NullDevice{};
    const mac::ProcessResult result = mac::run(byHand);
    EXPECT_TRUE(result.succeeded()) << "exit status " << result.status;

    // launchd's instance runs on, as the accessory app, and started up.
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    const pid_t agent = agentPid(appLabel);
    EXPECT_GT(agent, 0);
    const Json app = appNamed("Dovrane");
    EXPECT_EQ(app.value("pid", 0), agent);
    EXPECT_EQ(app.value("policy", ""), "accessory");
    EXPECT_EQ(app.value("bundleID", ""), appLabel);
    // A first launch: the setup window, and the fresh settings saved. Both
    // come a moment after the trust check, later still on a loaded machine.
    EXPECT_TRUE(eventually([&] { return logged("Dovrane: showing Set up Dovrane window"); }));
    EXPECT_EQ(storedPrefs(), Prefs::fresh());

    // Asked to end, as at a logout, it stops its modules on the way out.
    EXPECT_TRUE(eventually([&] { return logged("started windows"); }));
    simulated.stop();
    EXPECT_TRUE(logged("stopped windows"));
}

TEST_F(ProgramTest, TheAgentSavesSettingsForTheHelperAndFollowsAccessibility) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE);
    Prefs prefs;
    prefs.enabled = {Module::keyboard, Module::windows};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    savePrefs(prefs);
    sim::callService("sm.register", Json{{"plist", appLabel + ".plist"}});
    sim::callService("sm.register", Json{{"plist", keysLabel + ".plist"}});

    ASSERT_TRUE(simulated.tool("launchctl", {"kickstart", target(appLabel)}).succeeded());
    ASSERT_TRUE(eventually([&] { return logged("started windows"); }));
    EXPECT_TRUE(logged("started keyboard"));
    EXPECT_FALSE(logged("showing")) << "no window on a later launch with Accessibility";

    // The helper, running as launchd's agent, hears the saved change.
    ASSERT_TRUE(simulated.tool("launchctl", {"kickstart", target(keysLabel)}).succeeded());
    const pid_t helper = agentPid(keysLabel);
    ASSERT_GT(helper, 0);
    // Its signal handlers come last in its start-up, after its observers.
    ASSERT_TRUE(eventually([&] { return catchesTerm(helper); })) << "the helper never started";

    Prefs off = prefs;
    off.enabled = {Module::windows};
    const std::string text = *writeJson(Codec<Prefs>::encode(off));
    mac::DistributedNotificationCenter::defaultCenter().post(
        "uk.co.kestovan.dovrane.test.setPrefs", std::nullopt, {{"prefs", PlistValue(text)}});
    ASSERT_TRUE(eventually([&] { return logged("stopped keyboard"); }));
    EXPECT_EQ(storedPrefs(), off);
    // The keyboard module is no longer wanted: the helper read the document
    // again and ended.
    EXPECT_TRUE(eventually([&] { return agentPid(keysLabel) == 0; }));

    // Accessibility switched off: every module stops and the setup shows.
    ASSERT_TRUE(simulated.simmac({"trust", "Dovrane", "accessibility", "off"}).succeeded());
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = false"); }));
    EXPECT_TRUE(eventually([&] { return logged("stopped windows"); }));
    EXPECT_TRUE(eventually([&] { return logged("Dovrane: showing Set up Dovrane window"); }));
    EXPECT_EQ(agentPid(appLabel) > 0, true) << "the app runs on without Accessibility";
}

TEST_F(ProgramTest, AFlyoutIsAPanelOfTheAppInTheWindowServerAndInThePicture) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    const pid_t app = agentPid(appLabel);

    // Above a bottom bar's button at x 600 of the 1440 x 900 main display.
    mac::DistributedNotificationCenter::defaultCenter().post(
        "uk.co.kestovan.dovrane.test.openFlyout", std::nullopt,
        {{"anchor", PlistValue(std::string("600 0 40 40"))}});
    Json panel;
    ASSERT_TRUE(eventually([&] {
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("pid", 0) == app && w.value("layer", 0) == 101 &&
                w.value("onScreen", false))
                panel = w;
        // Settled: slid into place and faded in.
        return !panel.is_null() && panel.value("alpha", 0.0) == 1.0 &&
               panel.at("frame")[1].get<double>() == 900 - 41 - 109;
    })) << sim::callService("windows", Json::object()).dump();
    // Content 240 x 88 centred on the anchor: the panel is 288 x 109, its
    // card 6 pt above the anchor (window-server space, y down).
    EXPECT_EQ(panel.at("frame"), Json::array({476, 900 - 41 - 109, 288, 109}));

    // The desktop's picture shows the card where the list says it is.
    const fs::path picture = simulated.dir / "desktop.png";
    const auto shot = simulated.simmac({"screenshot", picture.string()});
    ASSERT_TRUE(shot.succeeded()) << shot.standardError;
    const QImage image(QString::fromStdString(picture.string()));
    ASSERT_EQ(image.size(), QSize(1440, 900));
    // Kept to look at when $DOVRANE_PICTURES names a folder.
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        image.save(QString::fromLocal8Bit(keep) + "/desktop-with-flyout.png");
    const int cardLeft = 476 + 24, cardTop = 900 - 41 - 109 + 16;
    // The card's face in the Windows 10 look, below its rows.
    EXPECT_EQ(image.pixelColor(cardLeft + 120, cardTop + 86), QColor(43, 44, 47));
    // The selected first row.
    EXPECT_EQ(image.pixelColor(cardLeft + 120, cardTop + 10), QColor(69, 70, 75));
    // Beside the panel, the desktop.
    EXPECT_NE(image.pixelColor(cardLeft - 40, cardTop + 40), QColor(43, 44, 47));
}

namespace {

/// The app's windows at a level, in the window list's order.
std::vector<Json> panelsAt(pid_t app, int level) {
    std::vector<Json> found;
    for (const Json& w : sim::callService("windows", Json::object()))
        if (w.value("pid", 0) == app && w.value("layer", 0) == level && w.value("onScreen", false))
            found.push_back(w);
    return found;
}

} // namespace

TEST_F(ProgramTest, EveryDisplayHasItsBarWithAButtonPerWindow) {
    const Json more{
        {"displays",
         Json::array({Json{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"main", true}},
                      Json{{"id", 2}, {"frame", {1440, 0, 1920, 1080}}, {"menuBarHeight", 0}}})},
        {"apps",
         Json::array(
             {Json{{"bundleID", "com.apple.TextEdit"},
                   {"name", "TextEdit"},
                   {"icon", "accessories-text-editor"},
                   {"windows",
                    Json::array({Json{{"title", "Untitled"}, {"frame", {200, 150, 600, 400}}}})}},
              Json{{"bundleID", "com.apple.Safari"},
                   {"name", "Safari"},
                   {"icon", "web-browser"},
                   {"windows",
                    Json::array({Json{{"title", "News"}, {"frame", {1600, 100, 900, 600}}}})}}})}};
    startMac(DOVRANE_DRIVEN_EXECUTABLE, more);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    const pid_t app = agentPid(appLabel);

    // One bar a display, flush with its bottom edge (window-server space).
    std::vector<Json> bars;
    ASSERT_TRUE(eventually([&] { return (bars = panelsAt(app, 25)).size() == 2; }))
        << sim::callService("windows", Json::object()).dump();
    std::set<Json> frames{bars[0].at("frame"), bars[1].at("frame")};
    EXPECT_EQ(frames, (std::set<Json>{Json::array({0, 868, 1440, 32}),
                                      Json::array({1440, 1048, 1920, 32})}));

    // A display plugged in gets its bar; one unplugged loses it.
    ASSERT_TRUE(simulated.simmac({"display", "add", "3", "3360", "0", "1280", "800"}).succeeded());
    EXPECT_TRUE(eventually([&] { return panelsAt(app, 25).size() == 3; }));
    ASSERT_TRUE(simulated.simmac({"display", "remove", "3"}).succeeded());
    EXPECT_TRUE(eventually([&] { return panelsAt(app, 25).size() == 2; }));

    // A second window of TextEdit: two buttons on the main bar.
    sim::callService("open", Json{{"name", "TextEdit"}, {"title", "Notes"}});
    const fs::path picture = simulated.dir / "desktop.png";
    const QColor barColour(43, 44, 47);
    QImage image;
    // A button's face at its left edge, beside its icon: 76 and 260 hold
    // buttons, 444 is after the last.
    const auto buttonAt = [&](int x, int y) { return image.pixelColor(x + 2, y) != barColour; };
    ASSERT_TRUE(eventually([&] {
        if ((image = screenshot()).isNull())
            return false;
        return image.size() == QSize(1440, 900) && buttonAt(260, 884);
    }));
    EXPECT_TRUE(buttonAt(76, 884));
    EXPECT_FALSE(buttonAt(444, 884));
    const auto second = simulated.simmac({"screenshot", picture.string(), "--display", "2"});
    ASSERT_TRUE(second.succeeded()) << second.standardError;
    const QImage other(QString::fromStdString(picture.string()));
    ASSERT_EQ(other.size(), QSize(1920, 1080));
    EXPECT_NE(other.pixelColor(78, 1064), barColour);
    EXPECT_EQ(other.pixelColor(262, 1064), barColour);

    // The sample desktop in the four looks, kept when $DOVRANE_PICTURES
    // names a folder.
    if (const char* keep = std::getenv("DOVRANE_PICTURES")) {
        for (const BarTheme theme :
             {BarTheme::windows10, BarTheme::windows7, BarTheme::xp, BarTheme::classic}) {
            Prefs p;
            p.taskbar.setThemeChoice(theme == BarTheme::windows7  ? ThemeChoice::windows7
                                     : theme == BarTheme::xp      ? ThemeChoice::xp
                                     : theme == BarTheme::classic ? ThemeChoice::classic
                                                                  : ThemeChoice::windows10);
            const std::vector<Json> before = panelsAt(app, 25);
            mac::DistributedNotificationCenter::defaultCenter().post(
                "uk.co.kestovan.dovrane.test.setPrefs", std::nullopt,
                {{"prefs", PlistValue(*writeJson(Codec<Prefs>::encode(p)))}});
            if (theme != BarTheme::windows10)
                eventually([&] {
                    const auto now = panelsAt(app, 25);
                    return now.size() == 2 && now != before;
                });
            simulated.simmac({"screenshot", picture.string()});
            QImage(QString::fromStdString(picture.string()))
                .save(QString::fromLocal8Bit(keep) + "/desktop-" +
                      QString::fromUtf8(std::string(rawValue(theme)).c_str()) + ".png");
        }
    }
}

TEST_F(ProgramTest, TheTaskbarHidesTheDockAndItComesBackAtQuitAndAfterACrash) {
    const Json dockApp{{"path", "/System/Library/CoreServices/Dock.app"},
                       {"bundleID", "com.apple.dock"},
                       {"name", "Dock"},
                       {"policy", "prohibited"},
                       {"relaunches", true}};
    startMac(
        DOVRANE_DRIVEN_EXECUTABLE,
        Json{{"displays",
              Json::array({Json{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"dockHeight", 70}}})},
             {"installed", Json::array({dockApp})},
             {"apps", Json::array({Json{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}},
                                   Json{{"bundleID", "com.apple.dock"},
                                        {"name", "Dock"},
                                        {"path", "/System/Library/CoreServices/Dock.app"},
                                        {"policy", "prohibited"}}})}});
    const auto dockHidden = [&] {
        const Json dock = sim::callService("dock", Json::object());
        const Json displays = sim::callService("displays", Json::object());
        return dock.value("autohide", false) && displays[0].value("dockHeight", -1.0) == 0;
    };
    const auto dockShown = [&] {
        const Json dock = sim::callService("dock", Json::object());
        const Json displays = sim::callService("displays", Json::object());
        return dock.value("running", false) && !dock.value("autohide", true) &&
               displays[0].value("dockHeight", -1.0) == 70;
    };
    const auto saved = [] {
        mac::preferences::appSynchronize(KeysBridge::appID);
        return mac::preferences::copyAppValue("dockAutohideBefore", KeysBridge::appID);
    };
    const auto launch = [&] {
        EXPECT_TRUE(simulated.tool("launchctl", {"kickstart", target(appLabel)}).succeeded());
        return agentPid(appLabel);
    };
    const auto ended = [](pid_t pid) { return ::kill(pid, 0) != 0; };
    sim::callService("sm.register", Json{{"plist", appLabel + ".plist"}});
    ASSERT_TRUE(dockShown());

    // The taskbar hides the Dock, remembering that it was shown.
    pid_t app = launch();
    ASSERT_TRUE(eventually(dockHidden)) << appLog();
    EXPECT_EQ(saved(), PlistValue(false));

    // Quitting puts it back before the process ends.
    ASSERT_EQ(::kill(app, SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return ended(app); }));
    EXPECT_TRUE(dockShown());
    EXPECT_FALSE(saved());

    // A crash leaves it hidden; the next start without the taskbar mends it.
    app = launch();
    ASSERT_TRUE(eventually(dockHidden));
    ASSERT_TRUE(eventually([&] { return saved().has_value(); }));
    ASSERT_EQ(::kill(app, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return ended(app); }));
    EXPECT_TRUE(dockHidden());
    Prefs noTaskbar;
    noTaskbar.enabled.erase(Module::taskbar);
    savePrefs(noTaskbar);
    app = launch();
    EXPECT_TRUE(eventually(dockShown));
    EXPECT_TRUE(eventually([&] { return !saved(); }));
}

TEST_F(ProgramTest, TheMenuBarIconOpensTheSettingsAndTheSetupFollowsAccessibility) {
    startMac(DOVRANE_APP_EXECUTABLE);
    ASSERT_TRUE(simulated.simmac({"trust", "Dovrane", "accessibility", "off"}).succeeded());
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: showing Set up Dovrane window"); }));
    const pid_t app = agentPid(appLabel);

    auto windowTitled = [&](const std::string& title) {
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("pid", 0) == app && w.value("title", "") == title &&
                w.value("onScreen", false))
                return w;
        return Json();
    };
    auto picture = [&](const std::string& name) {
        const fs::path file = simulated.dir / name;
        const auto shot = simulated.simmac({"screenshot", file.string()});
        EXPECT_TRUE(shot.succeeded()) << shot.standardError;
        QImage image(QString::fromStdString(file.string()));
        if (const char* keep = std::getenv("DOVRANE_PICTURES"))
            image.save(QString::fromLocal8Bit(keep) + "/" + QString::fromStdString(name));
        return image;
    };
    // The first step's badge (the window's title bar, heading, progress and
    // bar above the card): how many of its pixels are the accent, how many green.
    struct Badge {
        int blue = 0, green = 0;
    };
    auto firstBadge = [&](const QImage& image) {
        const Json frame = windowTitled("Set up Dovrane").at("frame");
        const int left = frame[0].get<int>() + 24 + 14, top = frame[1].get<int>() + 28 + 80;
        Badge b;
        for (int y = top; y < top + 36; ++y)
            for (int x = left; x < left + 22; ++x) {
                const QColor c = image.pixelColor(x, y);
                b.blue += c.blue() > c.red() + 100;
                b.green += c.green() > c.red() + 60 && c.green() > c.blue() + 30;
            }
        return b;
    };

    // Without Accessibility the first step is current: its circle is blue.
    ASSERT_TRUE(eventually([&] { return !windowTitled("Set up Dovrane").is_null(); }));
    const Badge current = firstBadge(picture("setup-before.png"));
    EXPECT_GT(current.blue, 20);
    EXPECT_EQ(current.green, 0);

    ASSERT_TRUE(simulated.simmac({"trust", "Dovrane", "accessibility", "on"}).succeeded());
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    ASSERT_TRUE(eventually([&] {
        const Badge done = firstBadge(picture("setup-after.png"));
        return done.green > 20 && done.blue == 0;
    })) << "the first step never showed as done";

    // The icon in the menu bar, and its menu.
    const auto items = simulated.simmac({"status-items"});
    EXPECT_NE(items.standardOutput.find("DovraneIcon  Dovrane"), std::string::npos)
        << items.standardOutput;
    const auto menu = simulated.simmac({"status-click", "DovraneIcon"});
    ASSERT_TRUE(menu.succeeded()) << menu.standardError;
    EXPECT_NE(menu.standardOutput.find("  Settings…  ⌘,\n"), std::string::npos)
        << menu.standardOutput;
    EXPECT_EQ(menu.standardOutput.find("Dump windows"), std::string::npos);

    ASSERT_TRUE(simulated.simmac({"status-choose", "DovraneIcon", "Settings…"}).succeeded());
    ASSERT_TRUE(eventually([&] { return !windowTitled("Dovrane Settings").is_null(); }))
        << sim::callService("windows", Json::object()).dump();
    EXPECT_EQ(windowTitled("Dovrane Settings").at("frame")[2], 760);
    EXPECT_TRUE(logged("Dovrane: showing Dovrane Settings window"));
}

TEST_F(ProgramTest, TheWindowStoreListsTheWindowsThatOpenAndClose) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE);
    Prefs prefs;
    prefs.enabled = {Module::windows};
    savePrefs(prefs);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("started windows"); }));

    // Asked for again on every turn: the app follows the simulated Mac at
    // its own pace.
    const auto dump = [&] { return windowDump(); };
    const auto opened = simulated.simmac({"open", "TextEdit", "Notes", "100", "120", "640", "480"});
    ASSERT_TRUE(opened.succeeded());
    const std::string number = opened.standardOutput.substr(0, opened.standardOutput.find('\n'));
    const std::string line = number + "\t" + std::to_string(appNamed("TextEdit").value("pid", 0)) +
                             "\tcom.apple.TextEdit\t\"Notes\"\t100,120 640x480\t-";
    std::string text;
    EXPECT_TRUE(eventually([&] { return (text = dump()).find(line) != std::string::npos; }))
        << text;

    ASSERT_TRUE(simulated.simmac({"close", number}).succeeded());
    EXPECT_TRUE(eventually([&] {
        text = dump();
        return text.find(" windows\n") != std::string::npos &&
               text.find("\"Notes\"") == std::string::npos;
    })) << text;
}

TEST_F(ProgramTest, WinLeftTypedOnTheKeyboardSnapsTheFrontWindowToTheLeftHalf) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE, onePcDisplay());
    Prefs prefs;
    prefs.enabled = {Module::keyboard, Module::windows};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    ASSERT_NO_FATAL_FAILURE(startAppThenHelper(prefs, "started windows"));

    const auto opened =
        simulated.simmac({"open", "TextEdit", "Letter", "200", "150", "600", "400"});
    ASSERT_TRUE(opened.succeeded());
    ASSERT_TRUE(eventually([&] { return windowDump().find("\"Letter\"") != std::string::npos; }));

    ASSERT_TRUE(simulated.simmac({"key", "ctrl+left"}).succeeded());
    std::string windows;
    EXPECT_TRUE(eventually([&] {
        windows = simulated.simmac({"windows"}).standardOutput;
        return windows.find("\"Letter\"  0,24 720x876") != std::string::npos;
    })) << windows;
}

TEST_F(ProgramTest, AltSpaceOpensTheWindowMenuWhoseLettersChoose) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE, onePcDisplay());
    Prefs prefs;
    prefs.enabled = {Module::keyboard, Module::windows};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    ASSERT_NO_FATAL_FAILURE(startAppThenHelper(prefs, "started windows"));
    const pid_t app = agentPid(appLabel);

    for (const char* title : {"Notes", "Letter"}) {
        ASSERT_TRUE(
            simulated.simmac({"open", "TextEdit", title, "200", "150", "600", "400"}).succeeded());
        ASSERT_TRUE(eventually([&] {
            return windowDump().find("\"" + std::string(title) + "\"") != std::string::npos;
        }));
    }
    const auto window = [&](const std::string& title) {
        for (const Json& w : sim::callService("windows", Json::object()))
            if (w.value("title", "") == title)
                return w;
        return Json();
    };
    // The menu pops up from the app's key panel, 28 pt below the window's
    // top-left corner, and takes the keyboard while TextEdit stays in front.
    const auto menuPanel = [&] {
        for (const Json& w : panelsAt(app, 101))
            if (w.at("frame") == Json::array({200, 177, 1, 1}))
                return true;
        return false;
    };

    ASSERT_TRUE(simulated.simmac({"key", "alt+space"}).succeeded());
    ASSERT_TRUE(eventually(menuPanel)) << sim::callService("windows", Json::object()).dump();
    ASSERT_TRUE(simulated.simmac({"key", "n"}).succeeded());
    EXPECT_TRUE(eventually([&] {
        return window("Letter").value("minimised", false) && !menuPanel();
    })) << sim::callService("windows", Json::object()).dump();
    EXPECT_EQ(sim::callService("frontmost", Json::object()).value("name", ""), "TextEdit");

    // Esc dismisses it, and the letters then reach TextEdit again.
    ASSERT_TRUE(simulated.simmac({"key", "alt+space"}).succeeded());
    ASSERT_TRUE(eventually(menuPanel));
    ASSERT_TRUE(simulated.simmac({"key", "escape"}).succeeded());
    ASSERT_TRUE(eventually([&] { return !menuPanel(); }));
    EXPECT_FALSE(window("Notes").value("minimised", false));

    // Move: the hint hangs below the window's top edge, centred on it, until
    // a click anywhere ends the move.
    ASSERT_TRUE(simulated.simmac({"key", "alt+space"}).succeeded());
    ASSERT_TRUE(eventually(menuPanel));
    ASSERT_TRUE(simulated.simmac({"key", "m"}).succeeded());
    Json hint;
    ASSERT_TRUE(eventually([&] {
        for (const Json& w : panelsAt(app, 101))
            // Settled: faded in and at the end of its slide below the edge.
            if (w.value("title", "") == "Move and size" && w.value("alpha", 0.0) == 1.0 &&
                w.at("frame")[1].get<double>() > 150)
                hint = w;
        return !hint.is_null();
    })) << sim::callService("windows", Json::object()).dump();
    const Json frame = hint.at("frame");
    EXPECT_EQ(frame[0].get<double>() + frame[2].get<double>() / 2, 500) << hint.dump();
    EXPECT_GT(frame[1].get<double>(), 150) << hint.dump();
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        simulated.simmac({"screenshot", std::string(keep) + "/move-size-hint.png"});
    ASSERT_TRUE(simulated.simmac({"click", "1300", "700"}).succeeded());
    EXPECT_TRUE(eventually([&] {
        for (const Json& w : panelsAt(app, 101))
            if (w.value("title", "") == "Move and size")
                return false;
        return true;
    }));
    EXPECT_EQ(window("Notes").at("frame"), Json::array({200, 150, 600, 400}));
}

TEST_F(ProgramTest, AltTabTabReleaseFocusesTheWindowTwoBackAndTheSwitcherShowsThumbnails) {
    Json mac = onePcDisplay();
    mac["trust"] = {{"Dovrane", {{"accessibility", true}, {"screenRecording", true}}},
                    {"DovraneKeys", {{"accessibility", true}}}};
    startMac(DOVRANE_DRIVEN_EXECUTABLE, mac);
    Prefs prefs;
    prefs.enabled = {Module::keyboard, Module::switcher};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    ASSERT_NO_FATAL_FAILURE(startAppThenHelper(prefs, "started switcher"));

    // Three windows used in turn: Three is the latest, One two back.
    int x = 100;
    for (const char* title : {"One", "Two", "Three"}) {
        const auto opened = simulated.simmac(
            {"open", "TextEdit", title, std::to_string(x += 60), "120", "640", "480"});
        ASSERT_TRUE(opened.succeeded()) << opened.standardError;
        ASSERT_TRUE(eventually([&] {
            return windowDump().find("\"" + std::string(title) + "\"") != std::string::npos;
        }));
    }
    const pid_t app = agentPid(appLabel);

    // Held past 0.12 s: the panel comes up, and its tiles get their pictures.
    ASSERT_TRUE(simulated.simmac({"key", "down", "alt"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"key", "tab"}).succeeded());
    Json panel;
    ASSERT_TRUE(eventually([&] {
        for (const Json& w : panelsAt(app, 101))
            if (w.at("frame")[2].get<double>() > 200)
                panel = w;
        return !panel.is_null();
    })) << sim::callService("windows", Json::object()).dump();
    ASSERT_TRUE(simulated.simmac({"key", "tab"}).succeeded());

    QImage image;
    const Json frame = panel.at("frame");
    // The first tile's picture area: the window's white document, not the
    // dark placeholder (12 pt margin, 8 pt chrome, then the picture).
    const auto tileShowsWindow = [&] {
        if ((image = screenshot()).isNull())
            return false;
        const QColor c = image.pixelColor(int(frame[0].get<double>()) + 12 + 8 + 60,
                                          int(frame[1].get<double>()) + 12 + 8 + 60);
        return c.lightness() > 200;
    };
    ASSERT_TRUE(eventually(tileShowsWindow)) << "no thumbnail in the switcher";
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        image.save(QString::fromLocal8Bit(keep) + "/switcher.png");

    ASSERT_TRUE(simulated.simmac({"key", "up", "alt"}).succeeded());
    std::string windows;
    EXPECT_TRUE(eventually([&] {
        windows = simulated.simmac({"windows"}).standardOutput;
        return windows.find("\"One\"") < windows.find("\"Two\"") &&
               windows.find("\"One\"") < windows.find("\"Three\"") && panelsAt(app, 101).empty();
    })) << windows;
}

TEST_F(ProgramTest, TheTrayClockFollowsTheMacAndOpensItsCalendarAndNotificationCentre) {
    const Json more{
        {"displays", Json::array({Json{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"main", true}}})},
        {"locale", "en_GB"},
        {"timeZone", "Europe/London"},
        {"apps", Json::array({Json{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}},
                              Json{{"bundleID", "com.apple.controlcenter"},
                                   {"name", "Control Centre"},
                                   {"policy", "accessory"},
                                   {"extras", Json::array({"com.apple.menuextra.clock"})}}})}};
    startMac(DOVRANE_DRIVEN_EXECUTABLE, more);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    const pid_t app = agentPid(appLabel);
    ASSERT_TRUE(eventually([&] { return panelsAt(app, 25).size() == 1; }));

    // The clock is the rightmost item of the bar (window-server space).
    const fs::path picture = simulated.dir / "desktop.png";
    const auto clockPixels = [&] { return screenshot().copy(1330, 868, 106, 32); };
    QImage before;
    ASSERT_TRUE(eventually([&] { return !(before = clockPixels()).isNull(); }));

    // Another region and zone, and an hour on the clock: the text changes
    // at once.
    ASSERT_TRUE(simulated.simmac({"timezone", "Pacific/Auckland"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"locale", "de_DE"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"clock", "+3600"}).succeeded());
    EXPECT_TRUE(eventually([&] { return clockPixels() != before; }));
    ASSERT_TRUE(simulated.simmac({"locale", "en_GB"}).succeeded());
    ASSERT_TRUE(simulated.simmac({"clock", "-3600"}).succeeded());

    // A click on the clock opens the calendar above it; pictures of it in
    // two looks, kept when $DOVRANE_PICTURES names a folder.
    for (const ThemeChoice look : {ThemeChoice::windows10, ThemeChoice::windows7}) {
        Prefs p;
        p.taskbar.setThemeChoice(look);
        p.taskbar.notifications = true;
        const std::vector<Json> bars = panelsAt(app, 25);
        mac::DistributedNotificationCenter::defaultCenter().post(
            "uk.co.kestovan.dovrane.test.setPrefs", std::nullopt,
            {{"prefs", PlistValue(*writeJson(Codec<Prefs>::encode(p)))}});
        if (look != ThemeChoice::windows10) {
            ASSERT_TRUE(eventually([&] { return panelsAt(app, 25) != bars; }));
        }
        mac::RunLoop::main().runFor(0.3);
        // Notifications take the right end now; the clock stands left of it.
        ASSERT_TRUE(simulated.simmac({"click", "1370", "884"}).succeeded());
        Json calendar;
        ASSERT_TRUE(eventually([&] {
            const auto open = panelsAt(app, 101);
            // Settled: faded in and slid into place above the bar.
            if (open.size() != 1 || open[0].value("alpha", 0.0) != 1.0 ||
                open[0].at("frame")[1].get<double>() + open[0].at("frame")[3].get<double>() > 868)
                return false;
            calendar = open[0];
            return true;
        })) << sim::callService("windows", Json::object()).dump();
        // Above the bar, at the right end of the screen.
        EXPECT_LE(calendar.at("frame")[1].get<double>() + calendar.at("frame")[3].get<double>(),
                  868);
        EXPECT_GT(calendar.at("frame")[0].get<double>(), 1000);
        ASSERT_TRUE(simulated.simmac({"screenshot", picture.string()}).succeeded());
        if (const char* keep = std::getenv("DOVRANE_PICTURES"))
            QImage(QString::fromStdString(picture.string()))
                .save(QString::fromLocal8Bit(keep) + "/calendar-" +
                      (look == ThemeChoice::windows10 ? "windows10" : "windows7") + ".png");
        // A second click closes it.
        mac::RunLoop::main().runFor(0.5);
        ASSERT_TRUE(simulated.simmac({"click", "1370", "884"}).succeeded());
        EXPECT_TRUE(eventually([&] { return panelsAt(app, 101).empty(); }));
        mac::RunLoop::main().runFor(0.5);
    }

    // The notifications item presses Control Centre's menu-bar clock.
    ASSERT_TRUE(simulated.simmac({"click", "1422", "884"}).succeeded());
    EXPECT_TRUE(eventually(
        [&] { return simulated.simmac({"notification-centre"}).standardOutput == "open\n"; }));
}

TEST_F(ProgramTest, TheTrayShowsTheVolumeAndThePowerThatSimmacChanges) {
    const Json more{
        {"displays", Json::array({Json{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"main", true}}})},
        {"locale", "en_GB"},
        {"timeZone", "Europe/London"},
        {"audio",
         Json{{"devices", Json::array({Json{
                              {"id", 41}, {"name", "MacBook Pro Speakers"}, {"volume", 0.75}}})}}},
        {"power",
         Json::array({Json{{"current", 80}, {"max", 100}, {"charging", true}, {"ac", true}}})}};
    startMac(DOVRANE_DRIVEN_EXECUTABLE, more);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("Dovrane: accessibility trusted = true"); }));
    const pid_t app = agentPid(appLabel);
    ASSERT_TRUE(eventually([&] { return panelsAt(app, 25).size() == 1; }));

    // The battery, sound and Bluetooth items stand left of the clock.
    const fs::path picture = simulated.dir / "desktop.png";
    const auto trayPixels = [&] { return screenshot().copy(1150, 868, 180, 32); };
    const auto keep = [&](const char* name) {
        if (const char* folder = std::getenv("DOVRANE_PICTURES"))
            QImage(QString::fromStdString(picture.string()))
                .save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    };
    QImage before;
    // Settled once the battery has shown itself.
    ASSERT_TRUE(eventually([&] {
        const QImage now = trayPixels();
        const bool settled = !now.isNull() && now == before;
        before = now;
        return settled;
    }));
    keep("tray-charging");

    ASSERT_TRUE(simulated.simmac({"volume", "20"}).succeeded());
    QImage quieter;
    EXPECT_TRUE(eventually([&] { return (quieter = trayPixels()) != before; }));
    ASSERT_TRUE(simulated.simmac({"power", "battery"}).succeeded());
    QImage unplugged;
    EXPECT_TRUE(eventually([&] { return (unplugged = trayPixels()) != quieter; }));
    keep("tray-unplugged");
    EXPECT_EQ(simulated.simmac({"volume"}).standardOutput, "MacBook Pro Speakers  20%\n");
}

TEST_F(ProgramTest, TheAppStartsTheHelperWhoseWinDigitFocusesAButtonAndRestartsItWhenKilled) {
    // Pings every 0.2 s, and a liveness ping every second once trusted.
    ::setenv("DOVRANE_TEST_KEYS_TIMING", "0.2 1", 1);
    Json mac = onePcDisplay();
    mac["apps"] = Json::array(
        {Json{{"bundleID", "com.apple.finder"}, {"name", "Finder"}},
         Json{{"bundleID", "com.apple.TextEdit"},
              {"name", "TextEdit"},
              {"windows",
               Json::array({Json{{"title", "Untitled"}, {"frame", {200, 150, 600, 400}}}})}},
         Json{{"bundleID", "com.apple.Safari"},
              {"name", "Safari"},
              {"windows",
               Json::array({Json{{"title", "News"}, {"frame", {300, 200, 700, 500}}}})}}});
    mac["frontmost"] = "Finder";
    startMac(DOVRANE_DRIVEN_EXECUTABLE, mac);
    ::unsetenv("DOVRANE_TEST_KEYS_TIMING");
    Prefs prefs;
    prefs.enabled = {Module::taskbar, Module::keyboard, Module::windows};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    prefs.taskbar.pinned.clear();
    savePrefs(prefs);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("started keyboard"); }));

    // The app registered the helper's agent and launchd started it.
    pid_t helper = 0;
    ASSERT_TRUE(eventually([&] {
        return (helper = agentPid(keysLabel)) > 0 && catchesTerm(helper);
    })) << "the app never started the helper";

    // The bar lists the windows in the window list's order, one app a button.
    std::vector<std::string> apps;
    ASSERT_TRUE(eventually([&] {
        apps.clear();
        std::istringstream dump(windowDump());
        for (std::string line; std::getline(dump, line);)
            for (const char* app : {"com.apple.TextEdit", "com.apple.Safari"})
                if (line.find(std::string("\t") + app + "\t") != std::string::npos)
                    apps.push_back(app);
        return apps.size() == 2;
    }));
    const std::string second = apps[1] == "com.apple.Safari" ? "Safari" : "TextEdit";

    // Win+2 (the left Control key of a PC keyboard stands for Win).
    ASSERT_TRUE(simulated.simmac({"key", "ctrl+2"}).succeeded());
    std::string front;
    EXPECT_TRUE(eventually([&] {
        front = simulated.simmac({"frontmost"}).standardOutput;
        return front.find(second) != std::string::npos;
    })) << front;

    // Killed without a word: the app notices and launchd starts it again.
    EXPECT_FALSE(logged("Dovrane: the keys helper stopped answering"));
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return logged("Dovrane: the keys helper stopped answering"); }));
    pid_t again = 0;
    EXPECT_TRUE(eventually([&] {
        again = agentPid(keysLabel);
        return again > 0 && again != helper && catchesTerm(again);
    })) << "the helper was not started again";
}

TEST_F(ProgramTest, ATitleBarDraggedToTheLeftEdgeSnapsTheWindowToTheLeftHalf) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE, onePcDisplay());
    Prefs prefs;
    prefs.enabled = {Module::windows};
    savePrefs(prefs);
    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("started windows"); }));
    const pid_t app = agentPid(appLabel);
    ASSERT_TRUE(
        simulated.simmac({"open", "TextEdit", "Letter", "200", "150", "600", "400"}).succeeded());
    ASSERT_TRUE(eventually([&] { return windowDump().find("\"Letter\"") != std::string::npos; }));

    // The preview is the app's panel, ordered just below the dragged window.
    Json preview;
    const auto previewBelowLetter = [&] {
        const Json windows = sim::callService("windows", Json::object());
        for (std::size_t i = 1; i < windows.size(); ++i)
            if (windows[i].value("pid", 0) == app && windows[i].value("onScreen", false) &&
                windows[i].value("title", "") == "Snap preview") {
                preview = windows[i];
                return windows[i - 1].value("title", "") == "Letter";
            }
        return false;
    };
    const auto mouse = [&](const char* what, double x, double y) {
        return simulated.simmac({"mouse", what, std::to_string(x), std::to_string(y)}).succeeded();
    };
    ASSERT_TRUE(mouse("down", 400, 160));
    ASSERT_TRUE(mouse("drag", 420, 170));
    // The app asks for the window's state once it moves; the zone shows at
    // a drag after the answer.
    double y = 450;
    ASSERT_TRUE(eventually([&] { return mouse("drag", 1, ++y) && previewBelowLetter(); }))
        << sim::callService("windows", Json::object()).dump();
    EXPECT_TRUE(eventually([&] {
        previewBelowLetter();
        return preview.value("alpha", 0.0) == 1.0 &&
               preview.at("frame") == Json::array({6, 30, 708, 864});
    })) << preview.dump();
    if (const char* keep = std::getenv("DOVRANE_PICTURES"))
        simulated.simmac({"screenshot", std::string(keep) + "/snap-preview-left.png"});

    ASSERT_TRUE(mouse("up", 1, y));
    std::string windows;
    EXPECT_TRUE(eventually([&] {
        windows = simulated.simmac({"windows"}).standardOutput;
        return windows.find("\"Letter\"  0,24 720x876") != std::string::npos;
    })) << windows;
    EXPECT_TRUE(eventually([&] {
        preview = Json();
        previewBelowLetter();
        return preview.is_null();
    })) << "the preview fades out and is ordered out";
}
