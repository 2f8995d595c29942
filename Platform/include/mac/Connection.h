#pragma once

// Whether this process reaches a simulated Mac at all. On a Mac the window
// server is simply there; here simmacd must serve one on the session bus,
// and without it every macOS call answers as if nothing were allowed or
// running. Programs that report on the Mac (the helper's self-test) ask
// first, to say what is missing rather than what it looks like.

#include <optional>
#include <string>

namespace mac {

/// None when the Mac answers; else why it can't be reached.
std::optional<std::string> unreachable();

} // namespace mac
