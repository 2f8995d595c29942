#pragma once

// IOKit's matching notifications, as far as the programs use them: being
// told when a device appears whose registry properties match. On a Mac this
// is `IOServiceMatching`, an `IONotificationPort` whose run-loop source sits
// on the main run loop, and `IOServiceAddMatchingNotification` with
// kIOFirstMatchNotification, the iterator drained once to arm it (devices
// present then do not count) and again in every callback.
//
// Here a device appears when the simulated Mac is told one was connected
// (its "keyboard.connect" verb).

#include "mac/Observable.h"

#include <DovraneKit/PropertyList.h>
#include <functional>
#include <string_view>

namespace mac {

/// `IOServiceMatching`: a matching dictionary for services of a class
/// ("IOProviderClass"). Add "IOPropertyMatch" with the properties a service
/// must have, equal.
dovrane::PlistMap IOServiceMatching(std::string_view className);

/// A first-match notification for `matching`, armed: `appeared` runs on the
/// main run loop (default mode) once for each matching service that appears
/// from now on. Ends with the subscription.
[[nodiscard]] Subscription IOServiceAddFirstMatchNotification(dovrane::PlistMap matching,
                                                              std::function<void()> appeared);

} // namespace mac
