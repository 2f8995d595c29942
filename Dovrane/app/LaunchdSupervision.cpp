/*
 * Gets the agent registered, then asks launchd to start it in place of this process. Each step
 * reads the agent's status afresh, because the step before may have changed it, and a failure on
 * the way leaves the app running here.
 */
#include "LaunchdSupervision.h"

#include "DovraneKit/SetupSteps.h"

namespace dovrane::app {

using Status = LaunchdSupervision::AgentStatus;

std::string LaunchdSupervision::serviceTarget(std::string_view label) const {
    return "gui/" + std::to_string(outside_.uid()) + "/" + std::string(label);
}

bool LaunchdSupervision::launchctlPrintSucceeds(std::string_view label) {
    const auto status = outside_.launchctl({"print", serviceTarget(label)}, true);
    // No exit status counts as success, so that a launchctl that cannot run does not make
    // `ensureAgentRegistered` unregister an enabled agent.
    return !status || *status == 0;
}

void LaunchdSupervision::ensureAgentRegistered(std::string_view plist, std::string_view label) {
    if (outside_.status(plist) == Status::enabled && !launchctlPrintSucceeds(label))
        // Service Management believes in a job that launchd has lost.
        outside_.unregisterService(plist);
    // Covers an agent that was not enabled to begin with and one just unregistered above.
    if (outside_.status(plist) != Status::enabled)
        if (const auto error = outside_.registerService(plist))
            outside_.log("Dovrane: " + std::string(label) + " registration failed: " + *error);
}

bool LaunchdSupervision::handOverToLaunchd() {
    ensureAgentRegistered(appAgentPlist, appAgentLabel);
    // Registration may have failed or still await the user's approval.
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

} // namespace dovrane::app
