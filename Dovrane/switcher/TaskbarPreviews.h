#pragma once

// Window previews on hovering a task button.
// One object for the life of the process, started and stopped by the
// module registry. Brings nothing up yet.

#include "app/ModuleController.h"

namespace dovrane::app {

class TaskbarPreviews final : public ModuleController {
public:
    static TaskbarPreviews& shared() {
        static TaskbarPreviews module;
        return module;
    }

    void start() override {}
    void stop() override {}
};

} // namespace dovrane::app
