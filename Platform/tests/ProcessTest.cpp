/*
 * Starts real child processes and checks what comes back: arguments, environment, captured output,
 * exit status and cleanup. The call run blocks until the child has ended and returns the result,
 * while start gives a handle to wait on or terminate and can report the end to a handler, on a
 * chosen queue if wanted. The helper details builds the launch description with its two output
 * streams. Zombies are found by reading /proc, so that check needs Linux.
 */
#include "mac/Process.h"

#include <QCoreApplication>
#include <QThread>
#include <dirent.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using mac::LaunchSpec;
using mac::ProcessResult;
namespace stream = mac::stream;

// Text after the last NUL is dropped and empty parts are kept: "a", NUL, NUL, "b" gives "a" and
// "".
std::vector<std::string> splitNul(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0, end;
    while ((end = text.find('\0', start)) != std::string::npos) {
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Every process whose parent is this one and that has ended unreaped.
std::vector<int> zombieChildren() {
    std::vector<int> zombies;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        // For entries such as "self" atoi gives 0, and they are skipped below.
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        // A process can end while the directory is read; its file then yields an empty line, no
        // bracket is found, and it is passed over.
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The name in brackets can itself hold spaces and brackets, so the last one ends it. In
        // "12 (a b) Z 7" the text two characters further on starts with the state Z and the parent
        // 7.
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == getpid() && state == 'Z') {
            zombies.push_back(pid);
        }
    }
    closedir(proc);
    return zombies;
}

LaunchSpec details(std::string executable, std::vector<std::string> arguments = {},
                   mac::Stream out = stream::Inherit{}, mac::Stream err = stream::Inherit{}) {
    LaunchSpec s(std::move(executable), std::move(arguments));
    s.standardOutput = std::move(out);
    s.standardError = std::move(err);
    return s;
}

TEST(ChildProcess, ReceivesItsArgumentsExactlyWithoutAShell) {
    // The tool repeats the format for each argument and ends each with a NUL, the one byte an
    // argument cannot hold, so the output splits back without doubt.
    const std::vector<std::string> arguments = {"%s\\0",
                                                "plain",
                                                "two words",
                                                "  padded  ",
                                                "double \"quoted\"",
                                                "single 'quoted'",
                                                "$HOME",
                                                "`id`",
                                                "a;b|c&d",
                                                "back\\slash",
                                                "",
                                                "tab\there",
                                                "new\nline",
                                                "ünïcødé ✓"};
    const ProcessResult result = mac::run(details("/usr/bin/printf", arguments, stream::Capture{}));
    ASSERT_TRUE(result.succeeded()) << result.launchError.value_or("");
    EXPECT_EQ(splitNul(result.standardOutput),
              std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

TEST(ChildProcess, PassesTheGivenEnvironmentAndOnlyThat) {
    LaunchSpec env = details("/usr/bin/env", {}, stream::Capture{});
    env.environment = mac::Environment{{"XPC_SERVICE_NAME", "uk.co.kestovan.dovrane.keys"},
                                       {"DOVRANE_SELF_TEST_CHILD", "1"}};
    // The tool prints the environment it was given, so an inherited variable would show up as an
    // extra line.
    const ProcessResult result = mac::run(env);
    EXPECT_EQ(result.standardOutput,
              "DOVRANE_SELF_TEST_CHILD=1\nXPC_SERVICE_NAME=uk.co.kestovan.dovrane.keys\n");
}

// Each stream comes to about 169 KB, past the 64 KB a Linux pipe holds by default. Reading one
// stream to its end before the other would leave the child blocked on the full one and both sides
// waiting.
TEST(ChildProcess, CapturesBothStreamsOfAChattyChildWithoutDeadlock) {
    // More than a pipe holds on each stream, interleaved.
    const ProcessResult result = mac::run(details(
        "/bin/zsh", {"-fc", "for i in {1..20000}; do print -r out$i; print -r err$i >&2; done"},
        stream::Capture{}, stream::Capture{}));
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(std::count(result.standardOutput.begin(), result.standardOutput.end(), '\n'), 20000);
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 20000);
    EXPECT_TRUE(result.standardError.ends_with("err20000\n"));
}

TEST(ChildProcess, ReportsExitStatusSignalAndLaunchFailure) {
    const auto exited = mac::run(details("/bin/zsh", {"-fc", "exit 3"}));
    EXPECT_EQ(exited.reason, ProcessResult::Reason::exit);
    EXPECT_EQ(exited.status, 3);
    EXPECT_FALSE(exited.succeeded());

    auto started = mac::ChildProcess::start(details("/bin/sleep", {"30"}));
    ASSERT_TRUE(started.process);
    EXPECT_TRUE(started.process->isRunning());
    started.process->terminate();
    const auto& killed = started.process->waitUntilExit();
    EXPECT_EQ(killed.reason, ProcessResult::Reason::uncaughtSignal);
    // For a signal, status is the signal number rather than an exit code.
    EXPECT_EQ(killed.status, SIGTERM);
    EXPECT_FALSE(started.process->isRunning());

    const auto missing = mac::run(details("/no/such/tool"));
    ASSERT_TRUE(missing.launchError);
    EXPECT_NE(missing.launchError->find("/no/such/tool"), std::string::npos);
}

TEST(ChildProcess, StartsWithDefaultSignalHandlingWhateverTheParentIgnores) {
    // The helper ignores SIGTERM for its own shutdown handling; its children
    // must still die of it.
    auto previous = ::signal(SIGTERM, SIG_IGN);
    // An ignored signal stays ignored across exec, so unless start resets it the sleep would
    // survive terminate and last its 30 seconds.
    auto started = mac::ChildProcess::start(details("/bin/sleep", {"30"}));
    ::signal(SIGTERM, previous);
    ASSERT_TRUE(started.process);
    started.process->terminate();
    EXPECT_EQ(started.process->waitUntilExit().reason, ProcessResult::Reason::uncaughtSignal);
}

TEST(ChildProcess, AGrandchildHoldingThePipeDoesNotKeepTheChildUnreaped) {
    // The background sleep inherits the pipe and keeps it open for about 3 seconds after zsh has
    // exited, so the end of the child cannot be taken from the end of its output.
    const auto result = mac::run(details("/bin/zsh", {"-fc", "print early; /bin/sleep 3 &"},
                                         stream::Capture{}, stream::NullDevice{}));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "early\n");
}

TEST(ChildProcess, WritesAStreamToAFileAndNullDevice) {
    const std::string path = ::testing::TempDir() + "dovrane-run-test.txt";
    std::remove(path.c_str());
    const auto result = mac::run(details("/bin/zsh", {"-fc", "print to-null; print to-file >&2"},
                                         stream::NullDevice{}, stream::File{path}));
    EXPECT_TRUE(result.succeeded());
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text, "to-file\n");
    std::remove(path.c_str());
}

TEST(ChildProcess, LeavesNoZombiesWhetherWaitedForOrLetGo) {
    std::vector<std::shared_future<void>> ends;
    for (int i = 0; i < 20; ++i) {
        // The handler can run after this turn of the loop is over, so it shares ownership of the
        // promise.
        auto ended = std::make_shared<std::promise<void>>();
        ends.push_back(ended->get_future().share());
        // The handle is dropped at once: only the end handler is kept.
        auto started =
            mac::ChildProcess::start(details("/bin/zsh", {"-fc", "exit " + std::to_string(i % 3)}),
                                     [ended](const ProcessResult&) { ended->set_value(); });
        ASSERT_TRUE(started.process);
    }
    for (int i = 0; i < 5; ++i) {
        mac::run(details("/bin/true"));
    }
    // A handler must run only after its child is reaped; otherwise a child could still be counted
    // as a zombie once all have reported.
    for (auto& end : ends) {
        end.wait();
    }
    EXPECT_EQ(zombieChildren(), std::vector<int>{});
}

TEST(ChildProcess, ReportsTheEndOnTheChosenQueue) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    ProcessResult seen;
    bool onMain = false;
    auto started = mac::ChildProcess::start(
        details("/bin/zsh", {"-fc", "print -n hi; exit 7"}, stream::Capture{}),
        [&](const ProcessResult& result) {
            seen = result;
            onMain = QThread::currentThread() == app.thread();
            mac::RunLoop::main().stop();
        },
        &mac::mainQueue());
    ASSERT_TRUE(started.process);
    // Returns when the handler calls stop, so the locals it writes to by reference are still
    // alive, and filled when they are read below.
    mac::RunLoop::main().run();
    EXPECT_TRUE(onMain);
    EXPECT_EQ(seen.status, 7);
    EXPECT_EQ(seen.standardOutput, "hi");
}

TEST(ChildProcess, MapsTheMacOSToolsToTheirStandIns) {
    for (const char* tool : {"/usr/bin/hidutil", "/usr/bin/defaults", "/bin/launchctl",
                             "/usr/bin/killall", "/usr/bin/osascript", "/usr/bin/pluginkit"}) {
        const std::string name = std::string(tool).substr(std::string(tool).rfind('/'));
        EXPECT_TRUE(mac::executablePath(tool).ends_with("/Platform/tools" + name)) << tool;
    }
    EXPECT_EQ(mac::executablePath("/bin/zsh"), "/bin/zsh");
    // The whole path must match: a name that only begins like a mapped tool is left alone.
    EXPECT_EQ(mac::executablePath("/usr/bin/defaults2"), "/usr/bin/defaults2");
}

} // namespace
