#pragma once

// simmacd serving one scenario for one test, on a bus name of the test's
// own (tests run side by side on one session bus), in a fresh folder that
// also holds the test's home. Child processes inherit SIMMAC_SERVICE and
// HOME, so the programs a test starts share the world and the settings.
// Used by the tests of every program that talks to the simulated Mac.

#include "DovraneKit/Json.h"
#include "mac/Process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class SimulatedMac {
public:
    /// `tools` is the folder of simmacd, simmac and the stand-in tools.
    explicit SimulatedMac(std::string tools)
        : tools_(std::move(tools)) {
        if (const char* home = std::getenv("HOME"))
            previousHome_ = home;
        ::setenv("SIMMAC_SERVICE", ("uk.co.kestovan.simmac.t" + std::to_string(::getpid())).c_str(),
                 1);
        dir =
            std::filesystem::temp_directory_path() / ("simmac-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "home");
        ::setenv("HOME", (dir / "home").c_str(), 1);
    }

    ~SimulatedMac() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        ::unsetenv("SIMMAC_SERVICE");
        ::setenv("HOME", previousHome_.c_str(), 1);
    }

    SimulatedMac(const SimulatedMac&) = delete;
    SimulatedMac& operator=(const SimulatedMac&) = delete;

    /// Starts simmacd with the scenario and waits until it answers; false
    /// when it did not come up.
    bool start(const dovrane::Json& scenario) {
        std::ofstream(dir / "scenario.json") << scenario.dump();
        mac::LaunchSpec details(tools_ + "/simmacd", {(dir / "scenario.json").string()});
        details.standardError = mac::stream::NullDevice{};
        daemon_ = mac::ChildProcess::start(details).process;
        return daemon_ && eventually([&] { return simmac({"frontmost"}).succeeded(); });
    }

    /// Ends simmacd with SIGTERM (or `signal`) and waits for it.
    void stop(int signal = SIGTERM) {
        if (!daemon_)
            return;
        const pid_t pid = daemon_->pid();
        daemon_->terminate(signal);
        daemon_->waitUntilExit();
        daemon_.reset();
        // A server killed outright leaves its tap socket behind.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove(
            (runtime && *runtime ? std::filesystem::path(runtime)
                                 : std::filesystem::temp_directory_path()) /
                ("simmac-" + std::to_string(::getuid()) + "-" + std::to_string(pid) + ".sock"),
            ignored);
    }

    /// Runs `simmac` with its output captured.
    mac::ProcessResult simmac(std::vector<std::string> arguments) const {
        return tool("simmac", std::move(arguments));
    }

    /// Runs one of the tools (simmac, defaults, launchctl, ...) with its
    /// output captured.
    mac::ProcessResult tool(const std::string& name, std::vector<std::string> arguments) const {
        mac::LaunchSpec details(tools_ + "/" + name, std::move(arguments));
        details.standardOutput = mac::stream::Capture{};
        details.standardError = mac::stream::Capture{};
        return mac::run(details);
    }

    /// One verb of the world, its answer as JSON.
    dovrane::Json call(const std::string& verb,
                       const dovrane::Json& args = dovrane::Json::object()) const {
        const auto result = simmac({"call", verb, args.dump()});
        EXPECT_TRUE(result.succeeded()) << result.standardError;
        return dovrane::parseJson(result.standardOutput).value_or(dovrane::Json());
    }

    /// Waits for another process to get somewhere, polling; false after 20 s.
    static bool eventually(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    /// The test's own folder; its home is "home" inside it.
    std::filesystem::path dir;

private:
    std::string tools_;
    std::string previousHome_;
    std::shared_ptr<mac::ChildProcess> daemon_;
};
