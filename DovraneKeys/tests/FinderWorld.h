#pragma once

// A simulated Mac with Finder in front, its window on a real folder of a
// fresh temporary home, for the tests of the helper's Finder actions. The
// Finder scripts run in process, through the same AppleScript reading as
// the osascript stand-in.

#include "mac/ManualLoop.h"
#include "sim/AppleScript.h"
#include "sim/World.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace dovrane::keys {

class FinderWorld : public ::testing::Test {
protected:
    FinderWorld() {
        std::string pattern = ::testing::TempDir() + "dovrane-finder-XXXXXX";
        home = ::mkdtemp(pattern.data());
        if (const char* old = std::getenv("HOME"))
            previousHome = old;
        ::setenv("HOME", home.c_str(), 1);
        std::filesystem::create_directories(home + "/Docs");
        std::filesystem::create_directories(home + "/Desktop");
        world.setTrust("DovraneKeys", {.accessibility = true});
        loadFinder();
    }

    ~FinderWorld() override {
        ::setenv("HOME", previousHome.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    /// Finder in front with one window on ~/Docs (none with `windowless`).
    void loadFinder(const dovrane::Json& extra = dovrane::Json::object(), bool windowless = false) {
        dovrane::Json finder{{"bundleID", "com.apple.finder"}, {"name", "Finder"}};
        if (!windowless)
            finder["windows"] = {{{"folder", "~/Docs"}}};
        finder.update(extra);
        world.load(dovrane::Json{{"apps", {finder}}, {"frontmost", "Finder"}});
        finderPid = world.frontmostApp()->pid;
    }

    dovrane::Json call(const std::string& verb,
                       const dovrane::Json& args = dovrane::Json::object()) {
        return world.call(verb, args, {});
    }

    /// What the helper's `finderScript` gives for one Finder command.
    std::optional<std::string> script(const std::string& command) {
        ++scripts;
        const sim::ScriptResult result =
            sim::runAppleScript("tell application \"Finder\" to " + command,
                                [this](const std::string& verb, const dovrane::Json& args) {
                                    return call(verb, args);
                                });
        if (result.status != 0)
            return std::nullopt;
        std::string output = result.output;
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

    void touch(const std::string& path) { std::ofstream(path) << ""; }

    std::string home;
    std::string previousHome;
    sim::World world;
    sim::InProcess session{world, "DovraneKeys"};
    mac::ManualLoop loop;
    pid_t finderPid = 0;
    int scripts = 0;
};

} // namespace dovrane::keys
