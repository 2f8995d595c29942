#pragma once

// The app runs as its own per-user launchd agent, which launchd starts again
// when it ends abnormally (the hang watchdog relies on that). Started any
// other way, the app makes sure its agent is registered and hands over to
// it. The registration serves the keyboard helper's agent too.
//
// Main thread, at start-up; blocks while launchctl runs.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::app {

/// The app's own agent.
inline constexpr std::string_view appAgentPlist = "uk.co.kestovan.dovrane.plist";
inline constexpr std::string_view appAgentLabel = "uk.co.kestovan.dovrane";
/// The keyboard helper's agent, registered by the keyboard module.
inline constexpr std::string_view keysAgentPlist = "uk.co.kestovan.dovrane.keys.plist";
inline constexpr std::string_view keysAgentLabel = "uk.co.kestovan.dovrane.keys";

class LaunchdSupervision {
public:
    /// Service Management's status of an agent, by its values.
    enum class AgentStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };
    using Environment = std::map<std::string, std::string>;

    struct Outside {
        /// Service Management of an agent by its property-list name.
        std::function<AgentStatus(std::string_view plist)> status;
        /// Synchronous; an error's description on failure.
        std::function<std::optional<std::string>(std::string_view plist)> registerService;
        std::function<std::optional<std::string>(std::string_view plist)> unregisterService;
        /// Runs "/bin/launchctl" with the arguments and waits for it: its
        /// exit status, or none when it could not be started. `quiet` sends
        /// its output and errors to the null device.
        std::function<std::optional<int>(const std::vector<std::string>& arguments, bool quiet)>
            launchctl;
        std::function<Environment()> environment;
        /// The real user id.
        std::function<unsigned()> uid;
        std::function<void(std::string_view line)> log;

        static Outside system();
    };

    explicit LaunchdSupervision(Outside outside)
        : outside_(std::move(outside)) {}

    /// "gui/<uid>/<label>".
    std::string serviceTarget(std::string_view label) const;
    /// launchd knows the job in the user's GUI domain (also when launchctl
    /// cannot be run at all).
    bool launchctlPrintSucceeds(std::string_view label);
    /// Makes sure the agent is registered and known to launchd; failures
    /// are logged.
    void ensureAgentRegistered(std::string_view plist, std::string_view label);
    /// True when launchd's instance of the app took over: the caller ends
    /// the process with status 0 at once. False: the app goes on starting
    /// in this process.
    bool handOverToLaunchd();

private:
    Outside outside_;
};

} // namespace dovrane::app
