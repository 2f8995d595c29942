#pragma once

// The Alt+Tab window switcher.
// One object for the life of the process, started and stopped by the
// module registry. So far it only keeps the window store running.

#include "app/ModuleController.h"
#include "windows/WindowStore.h"

namespace dovrane::app {

class SwitcherModule final : public ModuleController {
public:
    static SwitcherModule& shared() {
        static SwitcherModule module;
        return module;
    }

    void start() override { WindowStore::shared().join(Module::switcher); }
    void stop() override { WindowStore::shared().leave(Module::switcher); }
};

} // namespace dovrane::app
