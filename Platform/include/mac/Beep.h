#pragma once

// The system beep (`NSBeep`). The simulated Mac counts beeps (its "beeps"
// read-back) instead of making a sound.

namespace mac {

void NSBeep();

} // namespace mac
