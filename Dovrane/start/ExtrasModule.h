#pragma once

// The extra actions the keyboard helper asks for: the Run box, the power menu and the others.
// Owned by the app for the life of the process, started and stopped by the
// module registry. Brings nothing up yet.

#include "app/ModuleController.h"

namespace dovrane::app {

class ExtrasModule final : public ModuleController {
public:
    void start() override {}
    void stop() override {}
};

} // namespace dovrane::app
