// What every program, stand-in and script says of its command line: --help
// and --version answer with status 0, and a command line it cannot take is
// refused at once, before it needs a bus, a build or a package, with status
// 64 and a first line naming what it refuses.

#include "mac/Process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build must define the macro as a string, the folder that holds the simulated tools. Rows
// append "/" and a name to it, so it needs no slash at its end.
const std::string tools = DOVRANE_TOOLS_DIR;
// Found from where this source was compiled: three steps up from Dovrane/tests/program lead to the
// folder that holds Dovrane, and the scripts are beside it. Moving this file to another depth
// breaks the path, and so does running the test where the source tree is not present.
const std::string scripts = (fs::path(__FILE__).parent_path() / "../../../scripts").string();

// One command line and the answer expected of it. The table fills it by position, so a change in
// the order of the fields means a change in every row.
struct Case {
    // The path to start. Its last part alone labels a failure and decides whether the row belongs
    // to simmac.
    std::string program;
    // What follows the program's name; an empty list runs it bare, as in the row where killall
    // asks which process.
    std::vector<std::string> arguments;
    // Also chooses the stream to read: 0 means the answer is on standard output, anything else
    // that the refusal is on standard error.
    int status;
    /// The first line of standard output (status 0) or of standard error.
    std::string firstLine;
};

// Takes the text up to the first newline, so "simmac 1.0.0\n" gives "simmac 1.0.0".
std::string firstLineOf(const std::string& text) {
    // With no newline, find gives npos and substr then returns the whole text; empty text stays
    // empty.
    return text.substr(0, text.find('\n'));
}

// Runs the rows one after another, each in a process of its own. The checks are EXPECT, so a
// failing row is reported and the rest still run.
TEST(CommandLines, HelpAndVersionAnswerAndBadOnesAreRefusedByName) {
    // First lines are compared whole, so a new version number or a reworded usage line has to be
    // changed here too. Refusals name the first thing wrong: "click abc def" is refused for x,
    // before y is looked at, and "volume 101" is one past the top of the range.
    const Case cases[] = {
        {DOVRANE_APP_EXECUTABLE, {"--help"}, 0, "usage: Dovrane [--help | --version]"},
        {DOVRANE_APP_EXECUTABLE, {"--version"}, 0, "Dovrane 1.0.0"},
        {DOVRANE_APP_EXECUTABLE, {"--bogus"}, 64, "Dovrane: unknown argument \"--bogus\""},
        {DOVRANE_APP_EXECUTABLE, {"--help", "me"}, 64, "Dovrane: unexpected argument \"me\""},
        {DOVRANE_KEYS_EXECUTABLE,
         {"--help"},
         0,
         "usage: DovraneKeys                    the keyboard helper, as launchd starts it"},
        {DOVRANE_KEYS_EXECUTABLE, {"--version"}, 0, "DovraneKeys 1.0.0"},
        {DOVRANE_KEYS_EXECUTABLE, {"--bogus"}, 64, "DovraneKeys: unknown argument \"--bogus\""},
        {tools + "/simmacd", {"--help"}, 0, "usage: simmacd [scenario.json]"},
        {tools + "/simmacd", {"--version"}, 0, "simmacd 1.0.0"},
        {tools + "/simmacd", {"--bogus"}, 64, "simmacd: unknown option \"--bogus\""},
        {tools + "/simmacd", {"a.json", "b"}, 64, "simmacd: unexpected argument \"b\""},
        {tools + "/simmac", {"--help"}, 0, "usage: simmac <verb> [arguments]"},
        {tools + "/simmac", {"--version"}, 0, "simmac 1.0.0"},
        {tools + "/simmac", {"bogus"}, 64, "simmac: no verb \"bogus\""},
        {tools + "/simmac",
         {"volume", "abc"},
         64,
         "simmac: volume: the volume is not a number: abc"},
        {tools + "/simmac",
         {"volume", "101"},
         64,
         "simmac: volume: the volume is 0 to 100, not 101"},
        {tools + "/simmac", {"mute", "abc"}, 64, "simmac: mute: the state is on or off, not abc"},
        {tools + "/simmac", {"click", "abc", "def"}, 64, "simmac: click: x is not a number: abc"},
        {tools + "/defaults", {"--help"}, 0, "usage: defaults read <domain> [<key>]"},
        {tools + "/defaults", {"--version"}, 0, "defaults (simulated Mac) 1.0.0"},
        {tools + "/defaults", {}, 64, "defaults: which verb?"},
        {tools + "/defaults", {"bogus", "x"}, 64, "defaults: unknown verb \"bogus\""},
        {tools + "/defaults", {"read"}, 64, "defaults: read needs a domain"},
        {tools + "/defaults", {"export", "x"}, 64, "defaults: export needs a path"},
        {tools + "/launchctl", {"--help"}, 0, "usage: launchctl print <service-target>"},
        {tools + "/launchctl", {"--version"}, 0, "launchctl (simulated Mac) 1.0.0"},
        {tools + "/launchctl", {"bogus", "x"}, 64, "launchctl: unknown subcommand \"bogus\""},
        {tools + "/launchctl",
         {"kickstart", "-x", "gui/1/a"},
         64,
         "launchctl: unknown option \"-x\""},
        {tools + "/hidutil",
         {"--help"},
         0,
         "usage: hidutil property [--matching <json>] (--set "
         "<json> | --get <key>)"},
        {tools + "/hidutil", {"--version"}, 0, "hidutil (simulated Mac) 1.0.0"},
        {tools + "/hidutil", {"bogus"}, 64, "hidutil: unknown command \"bogus\""},
        {tools + "/hidutil", {"property", "--set"}, 64, "hidutil: \"--set\" needs a value"},
        {tools + "/killall", {"--help"}, 0, "usage: killall [-signal] procname ..."},
        {tools + "/killall", {"--version"}, 0, "killall (simulated Mac) 1.0.0"},
        {tools + "/killall", {}, 64, "killall: which process?"},
        {tools + "/osascript", {"--help"}, 0, "usage: osascript -e statement [-e statement ...]"},
        {tools + "/osascript", {"--version"}, 0, "osascript (simulated Mac) 1.0.0"},
        {tools + "/osascript", {"-x"}, 64, "osascript: unknown argument \"-x\""},
        {tools + "/osascript", {"-e"}, 64, "osascript: -e needs a statement"},
        {scripts + "/format", {"--help"}, 0, "usage: scripts/format [--check]"},
        {scripts + "/format", {"--bogus"}, 64, "format: unknown argument \"--bogus\""},
        {scripts + "/run", {"--help"}, 0, "usage: scripts/run [--stay]"},
        {scripts + "/run", {"--bogus"}, 64, "run: unknown argument \"--bogus\""},
        {scripts + "/tour", {"--help"}, 0, "usage: scripts/tour [--pictures <folder>] [--stay]"},
        {scripts + "/tour", {"--pictures"}, 64, "tour: --pictures needs a folder"},
        {scripts + "/tour", {"--bogus"}, 64, "tour: unknown argument \"--bogus\""},
        {scripts + "/test", {"--help"}, 0, "usage: scripts/test [ctest arguments]"},
        {scripts + "/fuzz",
         {"--help"},
         0,
         "usage: scripts/fuzz <KarabinerImport|CrashSummary|PropertyList> [seconds]"},
        {scripts + "/fuzz", {}, 64, "fuzz: which fuzzer?"},
        {scripts + "/fuzz", {"Nope"}, 64, "fuzz: no fuzzer called \"Nope\""},
        {scripts + "/fuzz",
         {"PropertyList", "0"},
         64,
         "fuzz: the time is a whole number of seconds above 0, not \"0\""},
        {scripts + "/setup", {"--help"}, 0, "usage: scripts/setup"},
        {scripts + "/setup", {"--bogus"}, 64, "setup: unexpected argument \"--bogus\""},
        {scripts + "/session-bus",
         {"--help"},
         0,
         "usage: scripts/session-bus <command> [arguments]"},
        {scripts + "/session-bus", {}, 64, "session-bus: which command?"},
        {scripts + "/clang-check", {"--help"}, 0, "usage: scripts/clang-check"},
        {scripts + "/clang-check", {"--bogus"}, 64, "clang-check: unexpected argument \"--bogus\""},
    };
    for (const Case& c : cases) {
        // Made afresh for each row, so no arguments or streams carry over from the row before.
        mac::LaunchSpec launch(c.program, c.arguments);
        // Both streams are captured whatever the row expects, because standard error also explains
        // a wrong status below.
        launch.standardOutput = mac::stream::Capture{};
        launch.standardError = mac::stream::Capture{};
        const auto result = mac::run(launch);
        // Every row fails at the same source lines, so this label tells them apart, for example:
        // simmac { "volume", "101" }.
        const std::string what =
            fs::path(c.program).filename().string() + " " + testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << what << "\n" << result.standardError;
        // The expected status picks the stream, not the one that came back. If --help were refused
        // with 64, this would still read standard output, and the row would normally fail here as
        // well as on its status.
        EXPECT_EQ(firstLineOf(c.status == 0 ? result.standardOutput : result.standardError),
                  c.firstLine)
            << what;
        // simmac names the verb's wrong argument in one line, without the
        // whole of its help.
        if (c.status != 0 && fs::path(c.program).filename() != "simmac") {
            // Searched for in the whole of standard error, since the first line is already taken
            // by the refusal and the usage comes after it.
            EXPECT_NE(result.standardError.find("usage: "), std::string::npos) << what;
        }
    }
}

} // namespace
