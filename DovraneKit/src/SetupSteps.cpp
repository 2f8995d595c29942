/*
 * Turns permission and state flags into the setup steps, the progress count and the keyboard
 * status shown to the user. The functions keep no state, and the order of their tests decides
 * which condition is reported when several hold.
 */
#include "DovraneKit/SetupSteps.h"

#include <algorithm>

namespace dovrane {

std::array<SetupStep, 3> setupSteps(bool dovraneTrusted, bool keyboardOn, bool keyboardRunning,
                                    bool needsApproval, bool helperTrusted) {
    using S = SetupStep;
    const S app = dovraneTrusted ? S::done : S::current;

    // The helper's rows share their first three tests.
    auto helperRow = [&](auto own) {
        // This test comes first so that a keyboard that is off reads as not needed even while the
        // app itself lacks trust.
        if (!keyboardOn)
            return S::notNeeded;
        if (!dovraneTrusted)
            return S::waiting;
        if (!keyboardRunning)
            return S::keyboardStopped;
        return own();
    };
    // A trusted helper counts as approved even if `needsApproval` is still set.
    const S approval =
        helperRow([&] { return !needsApproval || helperTrusted ? S::done : S::current; });
    const S helperAccess = helperRow([&] {
        if (helperTrusted)
            return S::done;
        // Waits while approval is the current step, so these two rows are never current together.
        return needsApproval ? S::waiting : S::current;
    });
    return {app, approval, helperAccess};
}

SetupStep screenRecordingStep(bool granted, bool wanted, const std::vector<SetupStep>& after) {
    if (granted)
        return SetupStep::done;
    if (!wanted)
        return SetupStep::notNeeded;
    // Only a current step holds this one back; steps that are waiting or stopped do not.
    if (std::find(after.begin(), after.end(), SetupStep::current) != after.end())
        return SetupStep::waiting;
    return SetupStep::current;
}

SetupProgress setupProgress(const std::vector<SetupStep>& steps) {
    SetupProgress p;
    for (SetupStep s : steps) {
        // The comparisons add 0 or 1: done, current and notNeeded together give 1 done of 2
        // needed.
        p.done += s == SetupStep::done;
        p.needed += s != SetupStep::notNeeded;
    }
    return p;
}

KeyboardStatus keyboardStatus(bool dovraneTrusted, bool paused, bool running, bool needsApproval,
                              bool helperTrusted) {
    if (!dovraneTrusted)
        return KeyboardStatus::dovraneNeedsAccessibility;
    if (paused)
        return KeyboardStatus::paused;
    if (!running)
        return KeyboardStatus::starting;
    if (needsApproval)
        return KeyboardStatus::needsApproval;
    return helperTrusted ? KeyboardStatus::running : KeyboardStatus::needsAccessibility;
}

bool Supervision::shouldHandOver(const std::map<std::string, std::string>& env,
                                 std::string_view label) {
    auto it = env.find("XPC_SERVICE_NAME");
    // A missing variable also means handing over; only an exact match with `label` does not.
    return it == env.end() || it->second != label;
}

} // namespace dovrane
