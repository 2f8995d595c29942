#pragma once

// Runs a command the Run box resolved, without a shell, and learns within
// two seconds whether it failed: whichever comes first of its failing to
// start, its end, or the two-second mark decides, once. A command still
// running at the mark counts as a success, whatever it does later.
//
// Its standard error goes to a file of its own in the temporary folder
// ("dovrane-run-<UUID>.txt", 0600, made here and never one already there),
// deleted when the command ends or could not start; the first line there is
// the reason given for a failure.
//
// Called on the main thread; the report comes on the main queue.

#include "DovraneKit/Scheduling.h"
#include "start/RunBox.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::start {

/// Seconds after the start at which a command that still runs is taken as
/// a success.
inline constexpr double runReportMark = 2.0;

void runCommand(Scheduler& scheduler, const std::string& path,
                const std::vector<std::string>& arguments, RunReport report);

/// The folder the standard-error files go in: $TMPDIR, else "/tmp".
std::string runTemporaryFolder();

/// The reason a failed command gives: the first line of its standard error
/// that is not blank, else its exit status.
std::string commandFailure(const std::string& name, int status, const std::string& standardError);

} // namespace dovrane::start
