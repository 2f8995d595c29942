// The simulated Finder: windows on real folders of the home, its selection,
// the Copy / Move Item Here pair that moves files, and the AppleScript of
// the osascript stand-in acting on it.

#include "TemporaryHome.h"
#include "mac/Pasteboard.h"
#include "sim/AppleScript.h"
#include "sim/World.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using dovrane::Json;
using testing::ElementsAre;

namespace {

class FinderWorldTest : public TemporaryHome {
protected:
    // The folders and the file are real ones on disk, since the tests check moves with
    // fs::exists(). The stream is a temporary, so the text is written and the file closed by the
    // end of its statement.
    void SetUp() override {
        TemporaryHome::SetUp();
        fs::create_directories(home + "/Docs");
        fs::create_directories(home + "/Archive");
        std::ofstream(home + "/Docs/report.txt") << "figures";
        world.load(Json{{"apps",
                         {{{"bundleID", "com.apple.finder"},
                           {"name", "Finder"},
                           {"windows", {{{"folder", "~/Docs"}}}}}}},
                        {"frontmost", "Finder"}});
    }

    Json call(const std::string& verb, const Json& args = Json::object()) {
        return world.call(verb, args, {});
    }

    // Runs one command addressed to Finder. The script's own requests go through call(), so it
    // acts on the same world that the tests question directly.
    sim::ScriptResult script(const std::string& command) {
        return sim::runAppleScript(
            "tell application \"Finder\" to " + command,
            [this](const std::string& verb, const Json& args) { return call(verb, args); });
    }

    sim::World world;
    sim::InProcess session{world};
};

TEST_F(FinderWorldTest, AWindowShowsItsFolderAndIsNamedForIt) {
    // The window was loaded as "~/Docs". Its title is only the last component, while its target is
    // the full path with the home filled in.
    EXPECT_EQ(world.windows().at(0).title, "Docs");
    EXPECT_EQ(call("finder.target").value("folder", ""), home + "/Docs");
}

TEST_F(FinderWorldTest, CopyThenMoveItemHereMovesTheSelectionIntoTheFrontFolder) {
    // The change count is compared with its value beforehand, because it need not start from zero.
    const std::int64_t before = mac::NSPasteboard::changeCount();
    call("finder.select", {{"paths", {home + "/Docs/report.txt"}}});
    world.pressKey(8, dovrane::Mods::leftCommand); // Copy
    // The key press is worked off before anything is checked; reading the pasteboard straight away
    // could come too early.
    world.waitUntilIdle();
    EXPECT_EQ(mac::NSPasteboard::changeCount(), before + 1);
    EXPECT_THAT(mac::NSPasteboard::types(), ElementsAre("public.file-url"));
    EXPECT_EQ(mac::NSPasteboard::data("public.file-url"), "file://" + home + "/Docs/report.txt");

    // Only the window's target changes between the two keys. The file's URL stays on the
    // pasteboard, and the front folder at the second key decides where the file goes.
    call("finder.setTarget", {{"folder", home + "/Archive"}});
    world.pressKey(9, dovrane::Mods::leftCommand | dovrane::Mods::leftOption); // Move Item Here
    world.waitUntilIdle();
    EXPECT_FALSE(fs::exists(home + "/Docs/report.txt"));
    EXPECT_TRUE(fs::exists(home + "/Archive/report.txt"));
    // The selection follows the file to its new path.
    EXPECT_EQ(call("finder.selection"), Json::array({home + "/Archive/report.txt"}));
    // Both shortcuts were carried out as menu items, in this order.
    EXPECT_THAT(world.menuPresses(world.frontmostApp()->pid),
                ElementsAre("Copy", "Move Item Here"));
}

TEST_F(FinderWorldTest, CopyWithNothingSelectedLeavesThePasteboardAlone) {
    // No test step has selected anything, so Copy has nothing to write. An unchanged count also
    // rules out that the pasteboard was emptied or rewritten with the same contents.
    const std::int64_t before = mac::NSPasteboard::changeCount();
    world.pressKey(8, dovrane::Mods::leftCommand);
    world.waitUntilIdle();
    EXPECT_EQ(mac::NSPasteboard::changeCount(), before);
}

TEST_F(FinderWorldTest, ScriptsActOnFinderAndReadEscapedPaths) {
    const std::string odd = home + "/say \"hi\" \\ there";
    fs::create_directories(odd);
    const std::string literal = home + "/say \\\"hi\\\" \\\\ there";

    EXPECT_EQ(
        script("set target of Finder window 1 to (POSIX file \"" + literal + "\" as alias)").status,
        0);
    // The target equals odd, not literal, so the script reader has undone the escapes.
    EXPECT_EQ(call("finder.target").value("folder", ""), odd);
    // The POSIX path of a folder ends in a slash, and the output ends in a newline, so both follow
    // the name.
    EXPECT_EQ(script("return POSIX path of (target of Finder window 1 as alias)"),
              (sim::ScriptResult{0, odd + "/\n", ""}));
    EXPECT_EQ(script("update (target of Finder window 1)"), sim::ScriptResult{});
    EXPECT_EQ(script("update (POSIX file \"" + literal + "\" as alias)"), sim::ScriptResult{});

    const auto selected =
        script("set selection to {(POSIX file \"" + home + "/Docs/report.txt\" as alias)}");
    EXPECT_EQ(selected.status, 0);
    // Only the start is compared, because the reference goes on through the folders above Docs,
    // and these depend on where the temporary home lies.
    EXPECT_THAT(selected.output,
                testing::StartsWith("document file report.txt of folder Docs of folder "));
    EXPECT_EQ(call("finder.selection"), Json::array({home + "/Docs/report.txt"}));
}

TEST_F(FinderWorldTest, ScriptsFailAsOsascriptDoes) {
    struct Case {
        const char* what;
        // An empty command marks the case for another application, which the loop runs without
        // script(), as that would address it to Finder.
        std::string command;
        std::string error;
    };
    // In the second case the quote before hi closes the string, so the words after it are stray
    // source text. That is a syntax error, and no path is looked up.
    const Case cases[] = {
        {"a missing file", "update (POSIX file \"" + home + "/nowhere\" as alias)", "(-43)"},
        {"an unescaped quote ends the literal early",
         "set selection to {(POSIX file \"" + home + "/say \"hi\" as alias)}", "syntax error"},
        {"an unknown script", "empty the trash", "syntax error"},
        {"another application", "", "syntax error"},
    };
    for (const Case& c : cases) {
        const auto result = c.command.empty()
                                ? sim::runAppleScript("tell application \"Safari\" to quit",
                                                      [this](const std::string& v, const Json& a) {
                                                          return call(v, a);
                                                      })
                                : script(c.command);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_THAT(result.error, testing::HasSubstr(c.error)) << c.what;
    }

    // This is the only window, so "Finder window 1" names nothing afterwards. The scripts are well
    // formed and still fail, one shown by its error number and the other by its status.
    world.closeWindow(world.windows().at(0).number);
    EXPECT_THAT(script("update (target of Finder window 1)").error, testing::HasSubstr("(-1719)"));
    EXPECT_EQ(script("return POSIX path of (target of Finder window 1 as alias)").status, 1);
}

} // namespace
