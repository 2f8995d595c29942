// The programs and their session bus: the app started where there is none
// says so in one line and leaves, and simmacd ends when its bus goes, as the
// programs of a session end with it.

#include "mac/Process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/// Waits for the child to end, at most `seconds`; kills it after that.
bool endsWithin(mac::ChildProcess& child, int seconds) {
    // A steady clock keeps the limit unaffected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (child.isRunning()) {
        if (std::chrono::steady_clock::now() > until) {
            // The killed child is waited for as well, so it has ended before the caller carries
            // on; false still tells the caller that it overran.
            child.terminate(SIGKILL);
            child.waitUntilExit();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    child.waitUntilExit();
    return true;
}

TEST(SessionBus, TheAppWithoutABusSaysSoInOneLineAndLeaves) {
    mac::LaunchSpec launch(DOVRANE_APP_EXECUTABLE);
    // The environment is filled with a copy of this process's own before single entries are
    // replaced; the child keeps everything else, and the test's own variables stay as they are.
    launch.environment = mac::currentEnvironment();
    (*launch.environment)["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus";
    (*launch.environment)["QT_QPA_PLATFORM"] = "offscreen";
    // Both streams are captured because the test checks both: nothing on standard output, and
    // exactly the one line on standard error.
    launch.standardOutput = mac::stream::Capture{};
    launch.standardError = mac::stream::Capture{};
    const auto app = mac::ChildProcess::start(launch).process;
    ASSERT_TRUE(app);
    ASSERT_TRUE(endsWithin(*app, 60)) << "the app waited for a bus that is not there";
    const mac::ProcessResult& result = app->waitUntilExit();
    // The reason is checked apart from the status, so a crash by signal does not pass for the app
    // leaving by itself with an error.
    EXPECT_EQ(result.reason, mac::ProcessResult::Reason::exit);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError,
              "Dovrane: simulated Mac not reachable: no session bus (start the programs under "
              "dbus-run-session)\n");
}

TEST(SessionBus, SimmacdEndsWithItsBus) {
    // mkdtemp writes the unique name over the X's in place, so the string must be modifiable, and
    // afterwards it holds the real folder.
    std::string folder = (fs::temp_directory_path() / "dovrane-bus-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string address = "unix:path=" + folder + "/bus";
    // With --nofork the bus stays the direct child, so terminating that child below ends the bus
    // itself.
    mac::LaunchSpec busCommand("/usr/bin/dbus-daemon",
                               {"--session", "--nofork", "--nopidfile", "--address=" + address});
    busCommand.standardOutput = mac::stream::NullDevice{};
    busCommand.standardError = mac::stream::NullDevice{};
    const auto bus = mac::ChildProcess::start(busCommand).process;
    ASSERT_TRUE(bus);
    // At most 3000 waits of 10 ms, about 30 seconds, for the bus to create its socket before
    // simmacd is pointed at it.
    for (int i = 0; i < 3000 && !fs::exists(folder + "/bus"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    mac::LaunchSpec serve(std::string(DOVRANE_TOOLS_DIR) + "/simmacd");
    serve.environment = mac::currentEnvironment();
    (*serve.environment)["DBUS_SESSION_BUS_ADDRESS"] = address;
    (*serve.environment)["SIMMAC_SERVICE"] = "uk.co.kestovan.simmac.bus" + std::to_string(getpid());
    serve.standardError = mac::stream::Capture{};
    const auto daemon = mac::ChildProcess::start(serve).process;
    ASSERT_TRUE(daemon);
    // Serving (its tap socket is there once it has its name), then the bus
    // goes.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Has to match the path simmacd picks: XDG_RUNTIME_DIR if set and not empty, else the
    // temporary folder. User 1000 and pid 4321 give simmac-1000-4321.sock.
    const fs::path socket =
        (runtime && *runtime ? fs::path(runtime) : fs::temp_directory_path()) /
        ("simmac-" + std::to_string(::getuid()) + "-" + std::to_string(daemon->pid()) + ".sock");
    // Also stops when simmacd exits early, so a failed start is reported at once instead of after
    // the full wait.
    for (int i = 0; i < 3000 && !fs::exists(socket) && daemon->isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(socket)) << "simmacd did not come up";
    bus->terminate();
    bus->waitUntilExit();
    // The outcome is kept and asserted only after the folder is removed, so an overrun does not
    // leave the folder behind. The error_code overload keeps a failed removal from throwing.
    const bool ended = endsWithin(*daemon, 30);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    ASSERT_TRUE(ended) << "simmacd outlived its bus";
    // A zero status means simmacd shut down in order rather than being killed, and the next check
    // that it removed its socket on the way out.
    EXPECT_EQ(daemon->waitUntilExit().status, 0);
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_NE(daemon->waitUntilExit().standardError.find("the session bus has gone"),
              std::string::npos)
        << daemon->waitUntilExit().standardError;
}

} // namespace
