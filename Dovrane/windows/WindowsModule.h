#pragma once

// Snapping, Win+arrow moves and the other window features.
// One object for the life of the process, started and stopped by the
// module registry. So far it only keeps the window store running.

#include "app/ModuleController.h"
#include "windows/WindowStore.h"

namespace dovrane::app {

class WindowsModule final : public ModuleController {
public:
    static WindowsModule& shared() {
        static WindowsModule module;
        return module;
    }

    void start() override { WindowStore::shared().join(Module::windows); }
    void stop() override { WindowStore::shared().leave(Module::windows); }
};

} // namespace dovrane::app
