#pragma once

// Quitting an app when its last window closes.
// One object for the life of the process, started and stopped by the
// module registry. Brings nothing up yet.

#include "app/ModuleController.h"

namespace dovrane::app {

class QuitOnCloseModule final : public ModuleController {
public:
    static QuitOnCloseModule& shared() {
        static QuitOnCloseModule module;
        return module;
    }

    void start() override {}
    void stop() override {}
};

} // namespace dovrane::app
