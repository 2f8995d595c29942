#pragma once

// Quitting an app when its last window closes.
// Owned by the app for the life of the process, started and stopped by the
// module registry. So far it only keeps the window store running.

#include "app/ModuleController.h"
#include "windows/WindowStore.h"

namespace dovrane::app {

class QuitOnCloseModule final : public ModuleController {
public:
    explicit QuitOnCloseModule(windows::WindowStore& store)
        : store_(store) {}

    void start() override { store_.join(Module::quitOnClose); }
    void stop() override { store_.leave(Module::quitOnClose); }

private:
    windows::WindowStore& store_;
};

} // namespace dovrane::app
