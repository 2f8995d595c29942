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
//
// And IOKit's power sources: a snapshot of every source (internal battery,
// uninterruptible power supply), the list of its sources, each source's
// description dictionary, and a run-loop source whose callback runs after
// any change of any power source.

#include "mac/Observable.h"
#include "mac/RunLoopSource.h"

#include <DovraneKit/PropertyList.h>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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

/// `IOPSCopyPowerSourcesInfo`'s snapshot of the power sources.
struct PowerSourcesInfo {
    /// One description per source, in IOKit's order.
    std::vector<dovrane::PlistValue> descriptions;
};
using CFTypeRef = std::shared_ptr<const PowerSourcesInfo>;

/// The power sources as they are now; null when IOKit cannot tell.
CFTypeRef IOPSCopyPowerSourcesInfo();
/// The sources of a snapshot, as an array of references to pass to
/// `IOPSGetPowerSourceDescription`; none without a snapshot.
std::optional<dovrane::PlistValue> IOPSCopyPowerSourcesList(const CFTypeRef& info);
/// A source's description: "Type", "Name", "Current Capacity", "Max
/// Capacity", "Is Charging", "Power Source State"; none for a reference
/// that is not one of the snapshot's.
std::optional<dovrane::PlistValue> IOPSGetPowerSourceDescription(const CFTypeRef& info,
                                                                 const dovrane::PlistValue& source);

inline constexpr const char* kIOPSTypeKey = "Type";
inline constexpr const char* kIOPSInternalBatteryType = "InternalBattery";
inline constexpr const char* kIOPSCurrentCapacityKey = "Current Capacity";
inline constexpr const char* kIOPSMaxCapacityKey = "Max Capacity";
inline constexpr const char* kIOPSIsChargingKey = "Is Charging";
inline constexpr const char* kIOPSPowerSourceStateKey = "Power Source State";
inline constexpr const char* kIOPSACPowerValue = "AC Power";

using IOPowerSourceCallbackType = void (*)(void* context);
/// A source whose `callback` runs with `context` on the run loop it is added
/// to, after each change of the power sources, until it is removed. The
/// context is not retained: the caller keeps it alive while the source is on
/// a loop.
CFRunLoopSourceRef IOPSNotificationCreateRunLoopSource(IOPowerSourceCallbackType callback,
                                                       void* context);

} // namespace mac
