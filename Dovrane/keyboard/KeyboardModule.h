#pragma once

// The owner of the keyboard helper: registers and starts its launchd agent
// while the module runs, and takes it down when the module stops; publishes
// how far the helper has come (running, waiting for approval, trusted),
// which the setup window follows. One object for the life of the process,
// started and stopped by the module registry. Brings nothing up yet.

#include "app/ModuleController.h"
#include "mac/Observable.h"

namespace dovrane::app {

class KeyboardModule final : public ModuleController {
public:
    static KeyboardModule& shared() {
        static KeyboardModule module;
        return module;
    }

    void start() override {}
    void stop() override {}

    /// Takes down a helper that an earlier run of the app left registered,
    /// when the module does not run.
    void stopLeftover() {}

    /// The helper runs and answers.
    mac::Published<bool> running{false};
    /// macOS waits for the user to approve the helper in Login Items.
    mac::Published<bool> needsApproval{false};
    /// The helper reports that it holds Accessibility.
    mac::Published<bool> helperTrusted{false};
};

} // namespace dovrane::app
