#pragma once

// The owner of the keyboard helper: registers and starts its launchd agent
// while the module runs, and takes it down when the module stops.
// One object for the life of the process, started and stopped by the
// module registry. Brings nothing up yet.

#include "app/ModuleController.h"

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
};

} // namespace dovrane::app
