#pragma once

// Dispatch signal sources: a Unix signal handled as a block on a queue, as
// `DISPATCH_SOURCE_TYPE_SIGNAL` does, instead of in a signal handler where
// almost nothing is safe to call. Also the process's way out that lets what
// it posted reach the other programs first.

#include "mac/Dispatch.h"

#include <memory>

namespace mac {

/// Switches off `signal`'s default action and runs `handler` on `queue` each
/// time the signal arrives (signals that arrive together may run it once).
/// The source lives as long as the returned token; after it is dropped the
/// signal stays switched off and is no longer handled. Any thread.
[[nodiscard]] std::shared_ptr<void> makeSignalSource(int signal, Queue& queue, Block handler);

/// Ends the process at once with `status`, after standard output and error
/// and every distributed notification posted so far have left. Runs no
/// static destructors: other threads may still be at work.
[[noreturn]] void exitProcess(int status);

} // namespace mac
