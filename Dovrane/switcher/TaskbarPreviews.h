#pragma once

// The `previews` feature module: window previews on resting the pointer on
// a task button. The previews themselves are views (switcher/views); the
// program installs their start, stop and dismiss here, so the module
// registry and the switcher reach them without the widgets.
//
// One object for the life of the process. Main thread only.

#include "app/ModuleController.h"

#include <functional>

namespace dovrane::app {

class TaskbarPreviews final : public ModuleController {
public:
    static TaskbarPreviews& shared() {
        static TaskbarPreviews module;
        return module;
    }

    /// The previews' own operations, installed by the program.
    struct Face {
        std::function<void()> start = [] {};
        std::function<void()> stop = [] {};
        std::function<void()> dismiss = [] {};
    };
    static Face& face() {
        static Face installed;
        return installed;
    }

    void start() override { face().start(); }
    void stop() override { face().stop(); }
    /// Closes the previews when they are not idle.
    void dismiss() { face().dismiss(); }
};

} // namespace dovrane::app
