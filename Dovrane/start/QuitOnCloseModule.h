#pragma once

// Quitting an app when its last window closes.
// One object for the life of the process, started and stopped by the
// module registry. So far it only keeps the window store running.

#include "app/ModuleController.h"
#include "windows/WindowStore.h"

namespace dovrane::app {

class QuitOnCloseModule final : public ModuleController {
public:
    static QuitOnCloseModule& shared() {
        static QuitOnCloseModule module;
        return module;
    }

    void start() override { WindowStore::shared().join(Module::quitOnClose); }
    void stop() override { WindowStore::shared().leave(Module::quitOnClose); }
};

} // namespace dovrane::app
