/*
 * Logs one line through a Logger and one through NSLog, then checks that standard error and the
 * log file under the home received the same text, and how each line begins and ends.
 */
#include "mac/Log.h"

#include "TemporaryHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

using Log = TemporaryHome;

std::string contents(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST_F(Log, LinesGoToStandardErrorAndTheProgramsLogFile) {
    const mac::Logger keys("uk.co.kestovan.dovrane", "keys");
    ::testing::internal::CaptureStderr();
    keys.log("not started by launchd; exiting");
    mac::NSLog("DovraneKeys: hidutil exited 1");
    const std::string stderrText = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(mac::logFilePath(), home + "/Library/Logs/PlatformTests.log");
    const std::string file = contents(mac::logFilePath());
    // Capturing ends before the comparison, so both lines are in stderrText, in the order they
    // were logged.
    EXPECT_EQ(file, stderrText);

    const auto newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string first = file.substr(0, newline), second = file.substr(newline + 1);
    EXPECT_TRUE(first.ends_with("] [uk.co.kestovan.dovrane:keys] not started by launchd; exiting"))
        << first;
    EXPECT_TRUE(second.ends_with("] DovraneKeys: hidutil exited 1\n")) << second;
    // The program's name and pid stand in the part that varies from run to run, so they are
    // searched for and not compared as a whole.
    EXPECT_NE(first.find(" PlatformTests[" + std::to_string(::getpid()) + ":"), std::string::npos)
        << first;
}

} // namespace
