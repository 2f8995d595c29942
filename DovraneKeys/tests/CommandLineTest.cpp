// The helper's command line: what each form asks for, what is refused, and
// the built program's answer to a refused one.

#include "CommandLine.h"

#include "mac/Process.h"

#include <gtest/gtest.h>

using namespace dovrane::keys;

namespace {

using Mode = CommandLine::Mode;
using Refusal = CommandLine::Refusal;

// The defaults give 0 seconds and no Finder words, so a bare --self-test and "--self-test 0" have
// the same expected value.
CommandLine command(Mode mode, double seconds = 0, std::vector<std::string> finder = {}) {
    return CommandLine{mode, seconds, std::move(finder)};
}

// Each row holds a whole argument list with the program's name first, and what reading it must
// give: a parsed command or a refusal. The two are compared as one variant, so the wording of a
// refusal is part of what is tested. An empty list, without even the program's name, reads as the
// plain helper, and --help is a refusal with an empty message.
TEST(CommandLine, ReadsEveryFormAndRefusesTheRest) {
    const struct {
        std::vector<std::string> arguments;
        std::variant<CommandLine, Refusal> want;
    } cases[] = {
        {{"DovraneKeys"}, command(Mode::helper)},
        {{}, command(Mode::helper)},
        {{"DovraneKeys", "--self-test"}, command(Mode::selfTest)},
        {{"DovraneKeys", "--self-test", "2.5"}, command(Mode::selfTest, 2.5)},
        {{"DovraneKeys", "--self-test", "0"}, command(Mode::selfTest)},
        {{"DovraneKeys", "--paste-image"}, command(Mode::pasteImage)},
        {{"DovraneKeys", "--finder"}, command(Mode::finder)},
        {{"DovraneKeys", "--finder", "new-text", "/Users/me/My Folder"},
         command(Mode::finder, 0, {"new-text", "/Users/me/My Folder"})},
        {{"DovraneKeys", "--help"}, Refusal{}},
        {{"DovraneKeys", "--version"}, Refusal{"unknown argument \"--version\""}},
        {{"DovraneKeys", "self-test"}, Refusal{"unknown argument \"self-test\""}},
        {{"DovraneKeys", ""}, Refusal{"unknown argument \"\""}},
        {{"DovraneKeys", "--self-test", "abc"},
         Refusal{"--self-test takes a number of seconds (0 or more), not \"abc\""}},
        {{"DovraneKeys", "--self-test", "5s"},
         Refusal{"--self-test takes a number of seconds (0 or more), not \"5s\""}},
        {{"DovraneKeys", "--self-test", "-1"},
         Refusal{"--self-test takes a number of seconds (0 or more), not \"-1\""}},
        {{"DovraneKeys", "--self-test", "inf"},
         Refusal{"--self-test takes a number of seconds (0 or more), not \"inf\""}},
        {{"DovraneKeys", "--self-test", "1", "2"},
         Refusal{"--self-test takes one number of seconds, not also \"2\""}},
        {{"DovraneKeys", "--paste-image", "now"},
         Refusal{"--paste-image takes no argument, not \"now\""}},
    };
    for (const auto& c : cases) {
        const auto got = CommandLine::read(c.arguments);
        // The rows share this line, so the arguments are printed to tell which one failed.
        EXPECT_EQ(got, c.want) << testing::PrintToString(c.arguments);
    }
}

// Starts the built executable rather than calling the reader. The rows leave out the program's
// name, unlike the table above, because the launch takes the executable separately.
TEST(CommandLine, TheProgramRefusesWithItsUsageAndExits64WithoutStarting) {
    const struct {
        std::vector<std::string> arguments;
        std::string firstLine;
    } cases[] = {
        {{"--help", "me"}, "DovraneKeys: --help takes no argument, not \"me\""},
        {{"--start"}, "DovraneKeys: unknown argument \"--start\""},
        {{"--self-test", "abc"},
         "DovraneKeys: --self-test takes a number of seconds (0 or more), not \"abc\""},
    };
    for (const auto& c : cases) {
        mac::LaunchSpec launch(DOVRANE_KEYS_EXECUTABLE, c.arguments);
        launch.standardOutput = mac::stream::Capture{};
        launch.standardError = mac::stream::Capture{};
        const auto result = mac::run(launch);
        // 64 is EX_USAGE in sysexits.h, the customary status for a command line used wrongly.
        EXPECT_EQ(result.status, 64) << c.firstLine;
        // The refusal and usage go to standard error alone, so a caller reading the output gets
        // nothing it could take for a result.
        EXPECT_EQ(result.standardOutput, "") << c.firstLine;
        // Without a newline, find gives npos and substr takes the whole text, so a one-line answer
        // would still be compared in full.
        EXPECT_EQ(result.standardError.substr(0, result.standardError.find('\n')), c.firstLine);
        // One line of the usage text is enough to show that it came along with the refusal,
        // wherever it stands in the output.
        EXPECT_NE(result.standardError.find("DovraneKeys --self-test [seconds]"), std::string::npos)
            << c.firstLine;
    }
}

} // namespace
