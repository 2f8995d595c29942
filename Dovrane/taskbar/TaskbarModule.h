#pragma once

// The Windows-style taskbar in place of the Dock: its bars on every display, following the window
// model and the settings. One object for the life of the process, started and stopped by the module
// registry. Brings nothing up yet.

#include "app/ModuleController.h"

namespace dovrane::app {

class TaskbarModule final : public ModuleController {
public:
    static TaskbarModule& shared() {
        static TaskbarModule module;
        return module;
    }

    void start() override {}
    void stop() override {}
};

} // namespace dovrane::app
