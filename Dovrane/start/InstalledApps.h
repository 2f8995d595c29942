#pragma once

// An app installed on the Mac, as the launchers list them (the Start menu
// and the Run box). The desktop lists them (desktop/InstalledApps.h).

#include <string>

namespace dovrane::start {

struct InstalledApp {
    /// The name Finder shows, without ".app".
    std::string name;
    /// The bundle's path, as the folder listing gave it.
    std::string path;
    friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

} // namespace dovrane::start
