#pragma once

// The user's home folder and folder creation, as Foundation's file manager
// answers them. Any thread.

#include <string>

namespace mac {

/// $HOME when set, else the account's home folder from the user database.
std::string NSHomeDirectory();

/// Creates `path` and every missing folder above it (mode 0700); true when
/// the folder exists afterwards.
bool createDirectory(const std::string& path);

} // namespace mac
