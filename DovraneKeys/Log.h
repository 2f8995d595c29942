#pragma once

// The helper's two log outputs: its own system-log channel (subsystem
// "uk.co.kestovan.dovrane", category "keys") for its lifecycle, and the
// standard log function for failures of child processes and private calls.
// Both go through the platform's log; any thread.

#include <string_view>

namespace dovrane::keys {

/// A line of the helper's system log.
void systemLog(std::string_view line);
/// A line through the standard log function.
void standardLog(std::string_view line);

} // namespace dovrane::keys
