/*
 * Builds a throwaway tree of application folders and checks which names the scan lists, in what
 * order, and which path it keeps when a name occurs twice. The fixture makes the tree's root and
 * points HOME at it before each test, then puts HOME back and deletes the tree, since both the
 * environment and the path are shared by tests in one process.
 */
#include "desktop/InstalledApps.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace installed_apps_test {

using namespace dovrane::start;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;

/// Three Applications folders in a temporary tree; HOME there too, so the
/// global domain says nothing of extensions.
struct InstalledAppsFixture : ::testing::Test {
    InstalledAppsFixture() {
        // The process id keeps test runs going on at the same time out of each other's trees.
        root = fs::temp_directory_path() / ("installed-apps-" + std::to_string(::getpid()));
        fs::create_directories(root);
        // Copied into a string because the pointer from getenv may not survive the setenv that
        // follows.
        if (const char* home = std::getenv("HOME"))
            oldHome = home;
        ::setenv("HOME", root.c_str(), 1);
    }
    ~InstalledAppsFixture() override {
        if (oldHome)
            ::setenv("HOME", oldHome->c_str(), 1);
        fs::remove_all(root);
    }
    std::string folder(const std::string& name) const { return (root / name).string(); }
    void make(const std::string& path) const { fs::create_directories(root / path); }

    fs::path root;
    std::optional<std::string> oldHome;
};

TEST_F(InstalledAppsFixture, ListsEachNameOnceInFindersOrder) {
    make("Applications/App 10.app/Contents/MacOS");
    make("Applications/App 2.app");
    make("Applications/banana.app");
    make("Applications/Utilities/Terminal.app");
    // Two folders below Applications, one deeper than Utilities/Terminal.app, and therefore not
    // listed.
    make("Applications/Utilities/Deep/Hidden Away.app");
    // The upper-case ending doesn't make X.APP an app here: it is searched like any subfolder, so
    // "Inside" is listed and "X" is not.
    make("Applications/X.APP/Inside.app");
    make("Applications/.Secret.app");
    make("Applications/Utilities/.Also Secret.app");
    make("Applications/Notes.txt");
    make("System/Applications/Terminal.app");
    make("System/Applications/apple.app");
    make("Home/Applications/App 2.app");

    // Missing/Applications is never created; it adds nothing and doesn't spoil the rest.
    const std::vector<InstalledApp> apps =
        installedApps({folder("Applications"), folder("System/Applications"),
                       folder("Home/Applications"), folder("Missing/Applications")});
    // Numbers compare by value, so 2 precedes 10, and case is ignored, so "App 10" precedes
    // "apple".
    EXPECT_THAT(
        apps,
        ElementsAre(Field(&InstalledApp::name, "App 2"), Field(&InstalledApp::name, "App 10"),
                    Field(&InstalledApp::name, "apple"), Field(&InstalledApp::name, "banana"),
                    Field(&InstalledApp::name, "Inside"), Field(&InstalledApp::name, "Terminal")));
    // The first folder wins a name; a subfolder's apps keep their path.
    EXPECT_EQ(apps[0].path, folder("Applications") + "/App 2.app");
    EXPECT_EQ(apps[4].path, folder("Applications") + "/X.APP/Inside.app");
    EXPECT_EQ(apps[5].path, folder("Applications") + "/Utilities/Terminal.app");
}

TEST_F(InstalledAppsFixture, NothingInstalledIsAnEmptyList) {
    EXPECT_TRUE(installedApps({folder("Applications"), folder("Nowhere")}).empty());
}

} // namespace installed_apps_test
