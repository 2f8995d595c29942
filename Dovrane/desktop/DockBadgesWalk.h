#pragma once

// The Dock's tiles and their badges through Accessibility: the taskbar's
// badges' walk over the Mac. Any thread; each call waits for the Dock to
// answer or for the messaging time-out.

#include "taskbar/DockBadges.h"

#include <cstdint>

namespace dovrane::desktop {

taskbar::DockBadges::Badges walkDockBadges(std::int32_t pid);

} // namespace dovrane::desktop
