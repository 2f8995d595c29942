#pragma once

// The machine's clocks. The interface is the library's (DovraneKit/
// Scheduling.h), so that the library's models and the programs read one
// kind of clock in one unit, seconds; tests hand in the virtual clock of a
// ManualLoop instead of the system's.

#include "DovraneKit/Scheduling.h"

namespace mac {

using dovrane::Clock;
using dovrane::referenceDateOffset;

/// The machine's clocks. Lives for the whole process.
Clock& systemClock();

} // namespace mac
