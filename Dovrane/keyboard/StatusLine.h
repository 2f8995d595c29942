#pragma once

// The short caption of the Windows keyboard's state that the setup window
// shows beside the helper's rows while the helper is not running.

#include "DovraneKit/SetupSteps.h"

#include <string>

namespace dovrane::keyboard {

inline std::string keyboardStatusCaption(KeyboardStatus status) {
    return status == KeyboardStatus::paused ? "Paused" : "Starting…";
}

} // namespace dovrane::keyboard
