#pragma once

// The user's home folder, folder creation and the existence test, as
// Foundation's file manager answers them. Any thread.

#include <string>

namespace mac {

/// $HOME when set, else the account's home folder from the user database.
std::string NSHomeDirectory();

/// Creates `path` and every missing folder above it (mode 0700); true when
/// the folder exists afterwards.
bool createDirectory(const std::string& path);

/// Whether something exists at `path`. On the simulated Mac the installed
/// apps' bundles ("/Applications/TextEdit.app") exist too, beside every
/// real file.
bool fileExistsAtPath(const std::string& path);

} // namespace mac
