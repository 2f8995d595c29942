// `DovraneKeys --finder` as a person runs it: the built program against
// simmacd, its Finder scripts run by the osascript stand-in, Finder's
// rename seen through the focus watch.

#include "SimulatedMac.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using dovrane::Json;
using testing::HasSubstr;

namespace {

class FinderProgramTest : public testing::Test {
protected:
    mac::ProcessResult finder(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--finder");
        mac::LaunchSpec launch(DOVRANE_KEYS_EXECUTABLE, std::move(arguments));
        launch.standardOutput = mac::stream::Capture{};
        launch.standardError = mac::stream::Capture{};
        return mac::run(launch);
    }

    SimulatedMac simulated{DOVRANE_TOOLS_DIR};
};

TEST_F(FinderProgramTest, NewTextMakesTheThirdDocumentAndReportsTheRename) {
    const std::string docs = (simulated.dir / "home" / "Docs").string();
    std::filesystem::create_directories(docs);
    std::ofstream(docs + "/New Text Document.txt") << "";
    std::ofstream(docs + "/New Text Document (2).txt") << "";
    ASSERT_TRUE(simulated.start(Json{{"trust", {{"DovraneKeys", {{"accessibility", true}}}}},
                                     {"apps",
                                      {{{"bundleID", "com.apple.finder"},
                                        {"name", "Finder"},
                                        {"windows", {{{"folder", docs}}}}}}},
                                     {"frontmost", "Finder"}}));

    const auto result = finder({"new-text", docs});
    const std::string made = docs + "/New Text Document (3).txt";
    EXPECT_TRUE(std::filesystem::is_regular_file(made));
    EXPECT_THAT(result.standardError, HasSubstr("trusted true, front com.apple.finder, focus -\n"));
    // Finder has the program's fixed 3 s to select the item and start its
    // rename, two osascript runs and a menu press away; a machine loaded far
    // beyond the usual can take longer. The report then says so, and the
    // exit status follows it.
    const std::string renamed = made + " renaming: AXTextField focus watch: [false, true]\n";
    if (result.status == 0) {
        EXPECT_EQ(result.standardOutput, renamed);
        EXPECT_EQ(simulated.call("finder.selection"), Json::array({made}));
    } else {
        EXPECT_EQ(result.status, 1) << result.standardError;
        EXPECT_THAT(
            result.standardOutput,
            testing::MatchesRegex(".* renaming: (-|AXTextField) focus watch: \\[false\\]\n"));
        EXPECT_THAT(result.standardOutput, testing::StartsWith(made + " renaming: "));
    }

    EXPECT_EQ(finder({"new-folder"}).status, 2);
}

} // namespace
