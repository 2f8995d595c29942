#pragma once

// Snapping, Win+arrow moves and the other window features.
// One object for the life of the process, started and stopped by the
// module registry. Brings nothing up yet.

#include "app/ModuleController.h"

namespace dovrane::app {

class WindowsModule final : public ModuleController {
public:
    static WindowsModule& shared() {
        static WindowsModule module;
        return module;
    }

    void start() override {}
    void stop() override {}
};

} // namespace dovrane::app
