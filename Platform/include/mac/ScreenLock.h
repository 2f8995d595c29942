#pragma once

// Locking the screen at once, through the system's private login framework,
// which is loaded by its path when first needed and stays loaded.

#include <string>

namespace mac {

/// Where the login framework is loaded from:
/// "/System/Library/PrivateFrameworks/login.framework/login" on a Mac; on
/// the simulated Mac, the stand-in library the project builds in the same
/// place under its build folder.
const std::string& loginFrameworkPath();

/// Locks the screen at once: loads the login framework (lazy binding), looks
/// up `SACLockScreenImmediate` and calls it. True when the call was made;
/// false when the framework or the function is missing, and then nothing
/// else is tried. Whether the screen really locked is not known. Any thread.
bool lockScreen();

/// `lockScreen` with the framework at `frameworkPath`.
bool lockScreen(const std::string& frameworkPath);

} // namespace mac
