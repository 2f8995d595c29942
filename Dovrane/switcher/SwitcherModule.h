#pragma once

// The Alt+Tab window switcher.
// One object for the life of the process, started and stopped by the
// module registry. Brings nothing up yet.

#include "app/ModuleController.h"

namespace dovrane::app {

class SwitcherModule final : public ModuleController {
public:
    static SwitcherModule& shared() {
        static SwitcherModule module;
        return module;
    }

    void start() override {}
    void stop() override {}
};

} // namespace dovrane::app
