#pragma once

// The apps installed on the Mac, as the launchers list them (the Start menu
// and the Run box): one entry per display name, sorted as Finder sorts
// names. Every call lists the folders afresh; callers keep the result.
//
// No state: any thread may call.

#include "start/InstalledApps.h"

#include <string>
#include <vector>

namespace dovrane::start {

/// "/Applications", "/System/Applications" and "~/Applications": the first
/// app found under a name wins, in that order.
std::vector<std::string> applicationFolders();

/// The apps directly in each folder and in their subfolders (one level
/// down, never inside a bundle), hidden entries skipped; a folder that
/// cannot be read adds nothing.
std::vector<InstalledApp> installedApps(const std::vector<std::string>& roots);
inline std::vector<InstalledApp> installedApps() {
    return installedApps(applicationFolders());
}

} // namespace dovrane::start
