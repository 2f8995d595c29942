#pragma once

// The app's status items over the system's status bar.

#include "app/StatusItem.h"

#include <memory>
#include <string>

namespace dovrane::desktop {

/// A status item of variable length with that autosave name.
std::unique_ptr<app::StatusItem> makeStatusItem(const std::string& autosaveName);

} // namespace dovrane::desktop
