#pragma once

// Hiding other apps' menu-bar items behind a chevron.
// Owned by the app for the life of the process, started and stopped by the
// module registry. Brings nothing up yet.

#include "app/ModuleController.h"

namespace dovrane::app {

class MenuBarModule final : public ModuleController {
public:
    void start() override {}
    void stop() override {}
};

} // namespace dovrane::app
