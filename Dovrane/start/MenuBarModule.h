#pragma once

// Hiding other apps' menu-bar items behind a chevron.
// One object for the life of the process, started and stopped by the
// module registry. Brings nothing up yet.

#include "app/ModuleController.h"

namespace dovrane::app {

class MenuBarModule final : public ModuleController {
public:
    static MenuBarModule& shared() {
        static MenuBarModule module;
        return module;
    }

    void start() override {}
    void stop() override {}
};

} // namespace dovrane::app
