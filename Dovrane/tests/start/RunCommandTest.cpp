/*
 * Runs real /bin/sh children through runCommand and checks what it reports and which files it
 * leaves behind. Two clocks are at work: the manual loop's, which a test advances to the report
 * mark at will, and real time, which the children need to end. Each test starts a command, turns
 * the loop until a report or a clean folder appears, and then compares the collected reports.
 * TMPDIR points to a folder of the fixture's own, so leftover error files can be found.
 */
#include "desktop/RunCommand.h"

#include "DovraneKit/Product.h"
#include "mac/ManualLoop.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace run_command_test {

using namespace dovrane;
using namespace dovrane::start;
namespace fs = std::filesystem;

struct RunCommandFixture : ::testing::Test {
    RunCommandFixture() {
        if (const char* tmp = std::getenv("TMPDIR"))
            oldTmp = tmp;
        // Must be worked out before TMPDIR is changed below, because temp_directory_path() reads
        // that variable. The process id keeps test processes running at the same time apart.
        folder = fs::temp_directory_path() / ("run-command-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    // Restores the environment for later tests in this process. A variable that was unset is unset
    // again, not left empty.
    ~RunCommandFixture() override {
        if (oldTmp)
            ::setenv("TMPDIR", oldTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        fs::remove_all(folder);
    }

    mac::ManualLoop loop;
    fs::path folder;
    std::optional<std::string> oldTmp;
    // Collects every report, so a second one for the same command shows up as a wrong count. An
    // entry without a value means success.
    std::vector<std::optional<std::string>> reports;

    void run(const std::string& script) {
        runCommand(
            loop, "/bin/sh", {"-c", script},
            [this](const std::optional<std::string>& failure) { reports.push_back(failure); });
    }
    /// Turns the main queue until `done` holds, for as long as a child
    /// process takes in real time.
    template <class Done>
    bool waitFor(Done done) {
        // The limit keeps a child that never ends from hanging the tests. The steady clock is used
        // so that a change of the system time cannot shorten or stretch it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            // Reports arrive through the loop, so sleeping alone would never let `done` become
            // true.
            loop.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool errorFilesLeft() const {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("dovrane-run-"))
                return true;
        return false;
    }
};

// Empty lines are skipped and the first line with any characters is trimmed, so "  first line\t"
// gives "first line". If trimming leaves nothing, as with "  \t", the exit code is reported and
// "second" is not looked at.
TEST_F(RunCommandFixture, AQuickFailureReportsItsFirstLineOrItsCode) {
    const struct {
        const char* script;
        const char* failure;
    } cases[] = {
        {"echo boom >&2; exit 1", "boom"},
        {"printf '\\n\\n  first line\\t\\nsecond\\n' >&2; exit 2", "first line"},
        {"exit 3", "‘sh’ stopped with code 3."},
        {"printf '  \\t\\nsecond\\n' >&2; exit 5", "‘sh’ stopped with code 5."},
    };
    for (const auto& c : cases) {
        reports.clear();
        run(c.script);
        ASSERT_TRUE(waitFor([this] { return !reports.empty(); })) << c.script;
        EXPECT_EQ(reports, std::vector<std::optional<std::string>>{std::string(c.failure)})
            << c.script;
        EXPECT_FALSE(errorFilesLeft()) << c.script;
        // The two-second mark finds the report made.
        loop.advance(runReportMark);
        EXPECT_EQ(reports.size(), 1u) << c.script;
    }
}

TEST_F(RunCommandFixture, ACommandStillRunningAtTheMarkIsASuccessWhateverFollows) {
    run("sleep 1; echo late >&2; exit 1");
    // Moves only the loop's clock, so the mark passes while the child is still in its one real
    // second of sleep. The later message and exit code 1 must not add a failure to the success
    // already reported.
    loop.advance(runReportMark);
    EXPECT_EQ(reports, std::vector<std::optional<std::string>>{std::nullopt});
    // Its end deletes its file and says nothing.
    ASSERT_TRUE(waitFor([this] { return !errorFilesLeft(); }));
    loop.runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(RunCommandFixture, ACommandEndingWellIsASuccessAtOnce) {
    run("exit 0");
    ASSERT_TRUE(waitFor([this] { return !reports.empty(); }));
    EXPECT_EQ(reports, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_FALSE(errorFilesLeft());
}

TEST_F(RunCommandFixture, AToolThatCannotStartLeavesNoFile) {
    // The folder "missing" does not exist, so no process can start. The message names just the
    // last part of the path.
    runCommand(loop, (folder / "missing" / "tool").string(), {},
               [this](const std::optional<std::string>& failure) { reports.push_back(failure); });
    loop.runUntilIdle();
    EXPECT_EQ(reports,
              std::vector<std::optional<std::string>>{Product::name() + " couldn’t run ‘tool’."});
    EXPECT_FALSE(errorFilesLeft());
}

// TMPDIR names a folder that was never made, so a command that would end well still fails before
// it starts. The fixture's destructor puts the variable back.
TEST_F(RunCommandFixture, AnUnwritableTemporaryFolderIsALaunchFailure) {
    ::setenv("TMPDIR", (folder / "absent").c_str(), 1);
    run("exit 0");
    loop.runUntilIdle();
    EXPECT_EQ(reports,
              std::vector<std::optional<std::string>>{Product::name() + " couldn’t run ‘sh’."});
}

TEST_F(RunCommandFixture, TheChildGetsOnlyItsThreeStreams) {
    // A descriptor of the app's left open across exec, as a library may.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    // The shell looks up its own descriptors: finding one ends it with code 4 and the number as
    // message, finding none with code 3. Code 3 is used instead of 0 so that the report proves the
    // script ran to its end.
    run("for n in 3 4 5 6 7 8 9 " + std::to_string(leaky) +
        "; do [ -e /proc/$$/fd/$n ] && { echo \"descriptor $n\" >&2; exit 4; }; done; exit 3");
    ASSERT_TRUE(waitFor([this] { return !reports.empty(); }));
    ::close(leaky);
    EXPECT_EQ(reports, std::vector<std::optional<std::string>>{"‘sh’ stopped with code 3."});
}

TEST(CommandFailure, SplitsAtEveryKindOfLineBreak) {
    EXPECT_EQ(commandFailure("x", 1, "one\rtwo"), "one");
    EXPECT_EQ(commandFailure("x", 1, "\u2028one\u2029two"), "one");
    EXPECT_EQ(commandFailure("x", 1, "\vone\ftwo"), "one");
    EXPECT_EQ(commandFailure("x", 1, "caf\xff!"), "caf\uFFFD!");
    EXPECT_EQ(commandFailure("x", 9, ""), "‘x’ stopped with code 9.");
}

} // namespace run_command_test
