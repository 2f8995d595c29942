#pragma once

// What quit on close hears and reads of the Mac, in its own values: the
// monitor's events and the window server's list entries.

#include "DovraneKit/PropertyList.h"
#include "mac/CGEvent.h"
#include "start/QuitOnCloseModule.h"

namespace dovrane::desktop {

start::QuitOnCloseModule::Event quitEvent(const mac::CGEvent& event);

/// The owner only when it is an integer that fits a process id, the
/// numbers integer or real as macOS writes them.
start::QuitOnCloseModule::ListEntry quitListEntry(const PlistMap& entry);

} // namespace dovrane::desktop
