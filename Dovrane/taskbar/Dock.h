#pragma once

// The Dock changes of the taskbar (hiding the Dock while the bar shows, and
// putting it back), run in order on one serial queue, which the app's
// shutdown waits for.

#include "mac/Dispatch.h"

namespace dovrane::app {

/// "uk.co.kestovan.dovrane.dock", made on first use and kept.
mac::Queue& dockQueue();

/// Queues the restore of the Dock's autohide setting, when the taskbar
/// changed it ("dockAutohideBefore" of the app's defaults), with a restart
/// of the Dock; returns at once.
void restoreDock();

} // namespace dovrane::app
