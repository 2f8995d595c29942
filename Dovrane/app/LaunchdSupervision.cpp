#include "LaunchdSupervision.h"

#include "DovraneKit/SetupSteps.h"
#include "mac/Log.h"
#include "mac/Process.h"
#include "mac/ServiceManagement.h"

namespace dovrane::app {

using Status = mac::SMAppService::Status;

std::string LaunchdSupervision::serviceTarget(std::string_view label) const {
    return "gui/" + std::to_string(outside_.uid()) + "/" + std::string(label);
}

bool LaunchdSupervision::launchctlPrintSucceeds(std::string_view label) {
    const auto status = outside_.launchctl({"print", serviceTarget(label)}, true);
    return !status || *status == 0;
}

void LaunchdSupervision::ensureAgentRegistered(std::string_view plist, std::string_view label) {
    if (outside_.status(plist) == Status::enabled && !launchctlPrintSucceeds(label))
        // Service Management believes in a job that launchd has lost.
        outside_.unregisterService(plist);
    if (outside_.status(plist) != Status::enabled)
        if (const auto error = outside_.registerService(plist))
            outside_.log("Dovrane: " + std::string(label) + " registration failed: " + *error);
}

bool LaunchdSupervision::handOverToLaunchd() {
    ensureAgentRegistered(appAgentPlist, appAgentLabel);
    if (outside_.status(appAgentPlist) != Status::enabled)
        return false;
    if (!Supervision::shouldHandOver(outside_.environment(), appAgentLabel))
        return false;
    const auto status = outside_.launchctl({"kickstart", serviceTarget(appAgentLabel)}, false);
    if (!status) {
        outside_.log("Dovrane: launchctl failed to start");
        return false;
    }
    if (*status == 0)
        return true;
    outside_.log("Dovrane: kickstart exited " + std::to_string(*status));
    return false;
}

LaunchdSupervision::Outside LaunchdSupervision::Outside::system() {
    Outside o;
    o.status = [](std::string_view plist) {
        return mac::SMAppService::agent(std::string(plist)).status();
    };
    o.registerService = [](std::string_view plist) {
        return mac::SMAppService::agent(std::string(plist)).registerService();
    };
    o.unregisterService = [](std::string_view plist) {
        return mac::SMAppService::agent(std::string(plist)).unregister();
    };
    o.launchctl = [](const std::vector<std::string>& arguments, bool quiet) -> std::optional<int> {
        mac::LaunchSpec launch("/bin/launchctl", arguments);
        if (quiet) {
            launch.standardOutput = mac::stream::NullDevice{};
            launch.standardError = mac::stream::NullDevice{};
        }
        const mac::ProcessResult result = mac::run(launch);
        if (!result.launched())
            return std::nullopt;
        return result.reason == mac::ProcessResult::Reason::exit ? result.status
                                                                 : 128 + result.status;
    };
    o.environment = [] { return mac::currentEnvironment(); };
    o.uid = [] { return static_cast<unsigned>(::getuid()); };
    o.log = [](std::string_view line) { mac::NSLog(line); };
    return o;
}

} // namespace dovrane::app
