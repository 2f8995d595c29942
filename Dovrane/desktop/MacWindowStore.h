#pragma once

// The window store's seam over the Mac, with window services of its own:
// what the root's wiring starts from, and what the tests and benchmarks
// build a store over the simulated Mac with.

#include "DovraneKit/Screens.h"
#include "windows/WindowStore.h"

#include <functional>

namespace mac {
class Scheduler;
}

namespace dovrane::desktop {

/// Accessibility's notices reach the scheduler's main run loop; the
/// displays come from `screens`, read once for each scan.
windows::WindowStore::Outside windowStoreOutside(mac::Scheduler& scheduler,
                                                 std::function<Screens()> screens);

} // namespace dovrane::desktop
