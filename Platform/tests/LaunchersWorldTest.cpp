// What the launchers ask of the simulated Mac: the Applications folders
// listing the installed bundles, their display names as Finder shows them,
// the apps that open URL schemes, the open panel that simmac answers, and
// a child that gets the descriptor it was handed and no other.

#include "TemporaryHome.h"
#include "mac/FileManager.h"
#include "mac/OpenPanel.h"
#include "mac/Process.h"
#include "mac/UserDefaults.h"
#include "mac/Workspace.h"
#include "sim/AppleScript.h"
#include "sim/World.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dovrane::Json;
using testing::UnorderedElementsAre;

namespace {

class LaunchersWorldTest : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        // Bundles are declared as installed, but none is running. Terminal declares no schemes,
        // and the three paths cover a top folder, a subfolder and the system's own folder.
        world.load(Json::parse(R"({"installed": [
            {"path": "/Applications/Safari.app", "bundleID": "com.apple.Safari", "name": "Safari",
             "schemes": ["http", "https"]},
            {"path": "/Applications/Utilities/Terminal.app", "bundleID": "com.apple.Terminal",
             "name": "Terminal"},
            {"path": "/System/Applications/Mail.app", "bundleID": "com.apple.mail",
             "name": "Mail", "schemes": ["mailto"]}]})"));
    }

    // Lists the entry names without their order. A folder that doesn't exist gives an empty list,
    // just like an empty folder, so the test for a missing one asks contentsOfDirectory() itself.
    std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> found;
        if (const auto entries = mac::contentsOfDirectory(folder))
            for (const auto& e : *entries)
                found.push_back(e.name);
        return found;
    }

    sim::World world;
    sim::InProcess session{world, "Dovrane"};
};

TEST_F(LaunchersWorldTest, TheApplicationsFoldersListTheInstalledBundles) {
    // Utilities is not declared anywhere; it follows from Terminal's path. Terminal.app itself is
    // not listed here, only one level down.
    EXPECT_THAT(names("/Applications"), UnorderedElementsAre("Safari.app", "Utilities"));
    EXPECT_THAT(names("/Applications/Utilities/"), UnorderedElementsAre("Terminal.app"));
    EXPECT_THAT(names("/System/Applications"), UnorderedElementsAre("Mail.app"));
    EXPECT_EQ(mac::contentsOfDirectory("/Nowhere"), std::nullopt);
    EXPECT_TRUE(mac::directoryExistsAtPath("/Applications/Utilities"));
    EXPECT_TRUE(mac::directoryExistsAtPath("/Applications/Safari.app"));
    // "Safar" is the beginning of an installed path but not a whole component, so comparing
    // prefixes alone would wrongly find it.
    EXPECT_FALSE(mac::directoryExistsAtPath("/Applications/Safar"));

    // Real files of the home's own Applications folder come with them.
    fs::create_directories(home + "/Applications/Own.app");
    // The home's Applications folder is separate from /Applications: none of the installed bundles
    // shows up in it.
    EXPECT_THAT(names(home + "/Applications"), UnorderedElementsAre("Own.app"));
}

TEST_F(LaunchersWorldTest, DisplayNamesShowTheExtensionOnlyWhenFinderShowsThemAll) {
    EXPECT_EQ(mac::displayNameAtPath("/Applications/Safari.app"), "Safari");
    // The file is not created by the test, and its extension stays visible even with the setting
    // off, unlike that of an app.
    EXPECT_EQ(mac::displayNameAtPath(home + "/notes.txt"), "notes.txt");
    mac::preferences::setAppValue("AppleShowAllExtensions", dovrane::PlistValue(true),
                                  ".GlobalPreferences");
    // The new setting counts from the next call on, with no restart in between.
    EXPECT_EQ(mac::displayNameAtPath("/Applications/Safari.app"), "Safari.app");
}

TEST_F(LaunchersWorldTest, AURLGoesToTheAppThatDeclaresItsScheme) {
    EXPECT_EQ(mac::NSWorkspace::urlForApplicationToOpenURL("https://example.com"),
              "/Applications/Safari.app");
    // The scheme is declared as "mailto", so it is matched without regard to case.
    EXPECT_EQ(mac::NSWorkspace::urlForApplicationToOpenURL("MAILTO:ann@example.com"),
              "/System/Applications/Mail.app");
    EXPECT_EQ(mac::NSWorkspace::urlForApplicationToOpenURL("gopher://old"), std::nullopt);
    // No app was running after SetUp(), so Safari can be in front below only because opening the
    // URL put it there.
    EXPECT_TRUE(mac::NSWorkspace::openURL("https://example.com"));
    const auto front = mac::NSWorkspace::frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, "com.apple.Safari");
    EXPECT_FALSE(mac::NSWorkspace::openURL("gopher://old"));
}

TEST_F(LaunchersWorldTest, TheOpenPanelWaitsForItsAnswer) {
    // The answer comes from a QTimer, which needs an application object. argc and argv are
    // declared before app because it keeps using them.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const struct {
        Json answer;
        std::optional<std::vector<std::string>> chosen;
    } cases[] = {{Json{{"paths", {"/tmp/a b.txt"}}}, std::vector<std::string>{"/tmp/a b.txt"}},
                 {Json{{"cancel", true}}, std::nullopt}};
    for (const auto& c : cases) {
        // runOpenPanel() does not return until the panel is answered, so the answer is scheduled
        // beforehand and comes 100 ms later, while the panel is waiting. Capturing by reference
        // works because the call below ends within the same turn of the loop.
        QTimer::singleShot(100, [&] {
            const Json waiting = world.call("openPanel.list", Json::object(), {});
            ASSERT_EQ(waiting.size(), 1u);
            EXPECT_EQ(waiting[0]["options"]["prompt"], "Open");
            world.call("openPanel.choose", c.answer, {});
        });
        mac::NSOpenPanel panel;
        panel.prompt = "Open";
        // Cancelling gives nullopt, which differs from a choice of no files.
        EXPECT_EQ(mac::runOpenPanel(panel), c.chosen);
        // An answered panel leaves the list, so the next turn again finds exactly one waiting.
        EXPECT_EQ(world.call("openPanel.list", Json::object(), {}), Json::array());
    }
}

TEST_F(LaunchersWorldTest, AChildGetsTheDescriptorItIsHandedAndNoOther) {
    const std::string file = home + "/err.txt";
    // This descriptor is marked close-on-exec, so it reaches the child only by being handed over
    // as standard error. The next one has no such mark and would be inherited by default, which
    // makes it the one to look for in the child.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_GE(leaky, 0);
    // The shell writes one line to standard error and then looks for the second descriptor among
    // its own: were it 7, it would test /proc/<its pid>/fd/7. It exits with 4 if that is open and
    // with 0 if not.
    mac::LaunchSpec launch("/bin/sh", {"-c", "echo to-the-file >&2; [ -e /proc/$$/fd/" +
                                                 std::to_string(leaky) + " ] && exit 4; exit 0"});
    launch.standardError = mac::stream::Descriptor{fd};
    const mac::ProcessResult result = mac::run(launch);
    ::close(fd);
    ::close(leaky);
    EXPECT_EQ(result.status, 0);
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "to-the-file");
}

} // namespace

namespace {

TEST_F(LaunchersWorldTest, SystemEventsRecordsWhatItIsToldAndAnswersTheStatusSet) {
    const auto tell = [this](const std::string& verb) {
        return sim::runAppleScript(
            "tell application \"System Events\" to " + verb,
            [this](const std::string& v, const Json& a) { return world.call(v, a, {}); });
    };
    EXPECT_EQ(tell("sleep").status, 0);
    // From here on the commands are answered with status 1, so the refusal of "shut down" is the
    // set answer and not a failure to understand it.
    world.call("systemEvents.status", Json{{"status", 1}}, {});
    const sim::ScriptResult refused = tell("shut down");
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.error, testing::HasSubstr("shut down"));
    EXPECT_EQ(tell("dance").status, 1);
    const Json told = world.call("systemEvents.list", Json::object(), {});
    // A refused command is still recorded, while "dance", which is no known command, is not. Its
    // status alone would not show that, since 1 is also the status set above.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0]["verb"], "sleep");
    EXPECT_EQ(told[1]["verb"], "shut down");
}

} // namespace
