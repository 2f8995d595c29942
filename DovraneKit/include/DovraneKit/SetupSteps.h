#pragma once

// Small decisions of the app's lifecycle: the rows of the setup window, the
// state of the Windows keyboard, and whether the starting app must hand
// itself over to launchd. Pure; callable from any thread.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane {

/// The state of one row of the setup window.
enum class SetupStep {
    done,            ///< the row's requirement is met
    current,         ///< the row the user is to act on now
    waiting,         ///< can be acted on only after an earlier row is done
    notNeeded,       ///< does not apply with the current settings
    keyboardStopped, ///< the keyboard module is on but not running, so its rows cannot move on
};

/// The one-word state of the Windows keyboard.
enum class KeyboardStatus {
    dovraneNeedsAccessibility, ///< the main app itself lacks Accessibility
    paused,                    ///< the settings are paused
    starting,                  ///< the keyboard module has not started yet
    needsApproval,             ///< the helper waits for approval in Login Items
    needsAccessibility,        ///< the helper lacks Accessibility
    running,                   ///< the helper runs and holds the permission
};

/// The rows app Accessibility, helper approval and helper Accessibility, in
/// that order. `keyboardOn`: the keyboard module is in the settings;
/// `keyboardRunning`: the main app's keyboard module runs; `helperTrusted`:
/// the helper has reported that it holds Accessibility.
std::array<SetupStep, 3> setupSteps(bool dovraneTrusted, bool keyboardOn, bool keyboardRunning,
                                    bool needsApproval, bool helperTrusted);

/// The Screen Recording row, shown after the rows in `after`. `wanted`: the
/// switcher or previews module is in the settings.
SetupStep screenRecordingStep(bool granted, bool wanted, const std::vector<SetupStep>& after);

/// How far setup has come: rows done, of the rows that apply.
struct SetupProgress {
    int done = 0;
    int needed = 0;
    friend bool operator==(const SetupProgress&, const SetupProgress&) = default;
};

SetupProgress setupProgress(const std::vector<SetupStep>& steps);

KeyboardStatus keyboardStatus(bool dovraneTrusted, bool paused, bool running, bool needsApproval,
                              bool helperTrusted);

namespace Supervision {

/// Whether the process was not started by launchd as the service `label`:
/// launchd sets XPC_SERVICE_NAME to the service's label. `env` is the
/// process environment.
bool shouldHandOver(const std::map<std::string, std::string>& env, std::string_view label);

} // namespace Supervision

} // namespace dovrane
