#pragma once

// A session bus of the test process's own. Distributed notifications go to
// every process on a bus, and each test's programs must hear only each
// other's: test binaries run side by side. Made once per process, since the
// process's bus connection outlives a test.

#include "mac/Process.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

class PrivateBus {
public:
    static void ensure() { static PrivateBus bus; }

private:
    PrivateBus() {
        std::string pattern = "/tmp/dovrane-bus-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir_ = pattern;
        const std::string address = "unix:path=" + dir_ + "/bus";
        mac::LaunchSpec command("/usr/bin/dbus-daemon",
                                {"--session", "--nofork", "--nopidfile", "--address=" + address});
        command.standardOutput = mac::stream::NullDevice{};
        command.standardError = mac::stream::NullDevice{};
        daemon_ = mac::ChildProcess::start(command).process;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (daemon_ && !std::filesystem::exists(dir_ + "/bus") &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~PrivateBus() {
        if (daemon_) {
            daemon_->terminate();
            daemon_->waitUntilExit();
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string dir_;
    std::shared_ptr<mac::ChildProcess> daemon_;
};
