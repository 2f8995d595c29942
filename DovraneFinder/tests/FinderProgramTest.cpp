// The Finder extension as a person meets it: simmacd's Finder hosts the
// built extension, the settings' Finder rows switch it through the
// pluginkit stand-in, and the keyboard helper makes what is chosen.

#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/Prefs.h"
#include "PrivateBus.h"
#include "SimulatedMac.h"
#include "mac/Dispatch.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/RunLoop.h"
#include "mac/UserDefaults.h"
#include "settings/FinderExtras.h"

#include <QCoreApplication>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using dovrane::Json;
using dovrane::settings::FinderExtras;

namespace {

// One application object for the whole process, made at the first call and never deleted. The
// argument count and array are static because Qt goes on referring to them for as long as the
// application lives.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "DovraneFinderProgramTests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

class FinderProgramTest : public testing::Test {
protected:
    void SetUp() override {
        PrivateBus::ensure();
        application();
        // The space matters: a file URL carries it as %20, so the new items land in this folder
        // only if the extension posts a decoded path.
        folder = (simulated.dir / "home" / "My Files").string();
        fs::create_directories(folder);
        const Json finderWindow{{"folder", folder}, {"frame", {80, 60, 720, 460}}};
        // The extension is installed here but not switched on; the first test depends on that when
        // it expects no menu at the start.
        ASSERT_TRUE(simulated.start(Json{
            {"trust", {{"DovraneKeys", {{"accessibility", true}}}}},
            {"installed",
             {{{"path", "/System/Library/CoreServices/Finder.app"},
               {"bundleID", "com.apple.finder"},
               {"name", "Finder"},
               {"relaunches", true},
               {"windows", {finderWindow}}}}},
            {"apps",
             {{{"bundleID", "com.apple.finder"}, {"name", "Finder"}, {"windows", {finderWindow}}}}},
            {"frontmost", "Finder"},
            {"extensions",
             {{{"id", "uk.co.kestovan.dovrane.finder"},
               {"program", DOVRANE_FINDER_EXECUTABLE}}}}}));
        startHelper();
    }

    // Also runs when SetUp failed before the helper was started, hence the null check. The wait
    // makes sure the process is gone before the simulated Mac it talks to is taken down.
    void TearDown() override {
        if (helper && helper->isRunning()) {
            helper->terminate(SIGKILL);
            helper->waitUntilExit();
        }
        // Ends the subscription, whose callback writes to this fixture.
        alive = {};
    }

    /// The keyboard helper, started as launchd starts it with the keyboard
    /// module on; it listens once it catches SIGTERM, its last step.
    void startHelper() {
        dovrane::Prefs prefs;
        prefs.enabled = {dovrane::Module::keyboard};
        const std::string text = *dovrane::writeJson(dovrane::Codec<dovrane::Prefs>::encode(prefs));
        // Stored before the launch, so that the helper finds the keyboard module on when it reads
        // its preferences.
        mac::preferences::setAppValue(
            "prefs", dovrane::PlistValue(dovrane::PlistValue::Data(text.begin(), text.end())),
            dovrane::KeysBridge::appID);
        // Observed before the launch, as a helper that starts quickly could otherwise announce
        // itself with nobody listening. The callback arrives on the main loop, which turnUntil()
        // runs, so the flag needs no lock.
        alive = mac::DistributedNotificationCenter::defaultCenter().addObserver(
            std::string(dovrane::KeysBridge::alive), std::nullopt, nullptr,
            [this](const mac::Notification&) { said = true; });
        mac::LaunchSpec launch(DOVRANE_KEYS_EXECUTABLE);
        launch.environment = mac::currentEnvironment();
        (*launch.environment)["XPC_SERVICE_NAME"] = "uk.co.kestovan.dovrane.keys";
        launch.standardOutput = mac::stream::NullDevice{};
        launch.standardError = mac::stream::NullDevice{};
        helper = mac::ChildProcess::start(launch).process;
        // A failed assertion leaves only this function, but it marks the test as failed, so the
        // test body does not run.
        ASSERT_TRUE(helper);
        ASSERT_TRUE(turnUntil([&] { return said; })) << "the helper never said it runs";
        ASSERT_TRUE(turnUntil([&] { return catchesTerm(helper->pid()); }))
            << "the helper never got to its run loop";
    }

    // SigCgt is a hexadecimal mask of caught signals with signal n at bit n - 1. SIGTERM is 15, so
    // a mask of 4002 shifted right by 14 leaves 1, and the signal is caught. If the process has
    // gone, the file does not open, no line is read and the answer is false.
    static bool catchesTerm(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigCgt:"))
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }

    /// Turns the main loop (notifications arrive there) until `done`.
    static bool turnUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is tested before the clock, so one already true returns without turning
        // the loop, and one met during the last turn still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            mac::RunLoop::main().runFor(0.02);
        }
        return true;
    }

    /// The rows over the Mac. Every one made here runs its tools on the
    /// same queue, so that one reads what another's switch did.
    FinderExtras::Outside overTheMac() {
        FinderExtras::Outside o = FinderExtras::Outside::system();
        // settle() waits on this same queue, so rows given a queue of their own would not be
        // waited for.
        o.tools = tools;
        o.main = &mac::mainQueue();
        return o;
    }
    /// Turns the main loop until every tool asked for has run and its
    /// answer is in.
    bool settle() {
        // Works by order: the tool queue is serial, so the marker runs after every tool queued
        // before it, and then joins the main queue behind the answers those tools sent. The flag
        // is shared because the marker may still run after a wait that timed out has returned.
        auto done = std::make_shared<bool>(false);
        tools->async([done] { mac::mainQueue().async([done] { *done = true; }); });
        return turnUntil([done] { return *done; });
    }
    /// Rows made now, their first answers in.
    std::unique_ptr<FinderExtras> readNow() {
        // New rows know nothing of what other rows were just set to, so what they report has been
        // read back from the simulated Mac.
        auto rows =
            std::make_unique<FinderExtras>(FinderExtras::Outside::appExtensionID(), overTheMac());
        EXPECT_TRUE(settle());
        return rows;
    }

    /// Right-clicks the Finder window's background: the menu as simmac
    /// prints it.
    std::string rightClick() {
        const auto shown = simulated.simmac({"finder-menu"});
        EXPECT_TRUE(shown.succeeded()) << shown.standardError;
        return shown.standardOutput;
    }

    // Declared first and so destroyed last, after the queue, the helper's handle and the
    // subscription.
    SimulatedMac simulated{DOVRANE_TOOLS_DIR};
    std::shared_ptr<mac::Queue> tools = mac::makeSerialQueue("finder tools");
    std::string folder;
    std::shared_ptr<mac::ChildProcess> helper;
    bool said = false;
    mac::Subscription alive;
};

TEST_F(FinderProgramTest, TheRowsSwitchTheNewMenuThatMakesItemsInTheFolder) {
    FinderExtras rows(FinderExtras::Outside::appExtensionID(), overTheMac());
    ASSERT_TRUE(settle());
    EXPECT_EQ(rows.extensionID(), "uk.co.kestovan.dovrane.finder");
    EXPECT_FALSE(rows.newMenu());
    EXPECT_EQ(rightClick(), "") << "no menu before the extension is switched on";

    rows.setFinderMenu(true);
    // True at once, before the tool's answer is in; the same check after settling shows that the
    // answer did not turn it back.
    EXPECT_TRUE(rows.newMenu());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(rows.newMenu());
    EXPECT_TRUE(readNow()->newMenu());

    EXPECT_EQ(rightClick(), "New\n  Text Document\n  Folder\n");
    // Kept to look at when $DOVRANE_PICTURES names a folder.
    if (const char* keep = std::getenv("DOVRANE_PICTURES")) {
        EXPECT_TRUE(simulated.simmac({"finder-point", "New"}).succeeded());
        EXPECT_TRUE(simulated.simmac({"screenshot", std::string(keep) + "/finder-new-menu.png"})
                        .succeeded());
    }
    ASSERT_TRUE(simulated.simmac({"finder-choose", "New", "Text Document"}).succeeded());
    const std::string text = folder + "/New Text Document.txt";
    // Polled, because the file is made by the helper in another process, some time after the
    // extension posts its notification.
    EXPECT_TRUE(SimulatedMac::eventually([&] { return fs::is_regular_file(text); }));
    EXPECT_TRUE(SimulatedMac::eventually([&] {
        return simulated.call("finder.selection") == Json::array({text});
    })) << "the new document is selected in Finder";

    // Asked for again, since each choice is made from a menu that was just opened.
    EXPECT_EQ(rightClick(), "New\n  Text Document\n  Folder\n");
    ASSERT_TRUE(simulated.simmac({"finder-choose", "New", "Folder"}).succeeded());
    EXPECT_TRUE(SimulatedMac::eventually([&] { return fs::is_directory(folder + "/New folder"); }));

    // A click on items is a different menu kind, for which the extension's menu() returns null.
    EXPECT_EQ(simulated.simmac({"finder-menu", "items"}).standardOutput, "")
        << "an item's menu gets nothing from the extension";

    rows.setFinderMenu(false);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(rows.newMenu());
    EXPECT_EQ(rightClick(), "");
}

TEST_F(FinderProgramTest, ShowingFileExtensionsRestartsFinderWhichReadsIt) {
    FinderExtras rows(FinderExtras::Outside::appExtensionID(), overTheMac());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(rows.extensions());
    // Looks Finder up afresh at each call, by bundle identifier; 0 when no such app is listed.
    const auto finderPid = [&] {
        for (const Json& app : simulated.call("apps"))
            if (app.value("bundleID", "") == "com.apple.finder")
                return app.value("pid", 0);
        return 0;
    };
    // Taken before the switch, since the restart is recognised by the process identifier changing.
    const int before = finderPid();

    rows.setShowExtensions(true);
    EXPECT_TRUE(rows.extensions());
    ASSERT_TRUE(settle());
    EXPECT_NE(finderPid(), before) << "Finder was restarted";
    // The fallback is the opposite of what is expected, here and in the check for true below, so a
    // missing setting fails the test instead of passing as the right answer.
    EXPECT_EQ(simulated.call("finder.settings").value("showsAllExtensions", false), true);
    EXPECT_TRUE(readNow()->extensions());

    // Switched back as well, to show that the setting is written both ways and not only turned on.
    rows.setShowExtensions(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(simulated.call("finder.settings").value("showsAllExtensions", true), false);
}

} // namespace
