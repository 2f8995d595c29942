#pragma once

// The user's languages, region, time zone and clock, as the system settings
// hold them, and the notifications of the default centre that tell a program
// the clock, the time zone or the region format changed.

#include "mac/Clock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mac {

/// `NSLocale.preferredLanguages`: "AppleLanguages" of the global domain, in
/// the user's order; empty when the user chose none.
std::vector<std::string> preferredLanguages();

/// `NSLocale.autoupdatingCurrent.identifier`: the region format the user
/// chose ("en_GB"); "en_US" when the system gives none.
std::string currentLocaleIdentifier();
/// `NSTimeZone.local.identifier`: the time zone the user chose
/// ("Europe/London"); "UTC" when the system gives none.
std::string currentTimeZoneIdentifier();

/// `Date()`: the wall clock as the Mac shows it, in seconds since 1970:
/// `clock`'s wall time plus however far the user set the Mac's clock from
/// the machine's (followed as it changes). Any thread.
double currentDate(const Clock& clock = systemClock());

inline constexpr const char* NSSystemClockDidChangeNotification =
    "NSSystemClockDidChangeNotification";
inline constexpr const char* NSSystemTimeZoneDidChangeNotification =
    "NSSystemTimeZoneDidChangeNotification";
inline constexpr const char* NSCurrentLocaleDidChangeNotification =
    "NSCurrentLocaleDidChangeNotification";

/// The process's default notification centre, for the three system
/// notifications above.
namespace NSNotificationCenter {

using ObserverToken = std::uint64_t;
/// Handlers run on the thread that heard of the change; observers wanting
/// the main queue hop there themselves.
ObserverToken addObserver(std::string_view name, std::function<void()> handler);
void removeObserver(ObserverToken token);

} // namespace NSNotificationCenter

} // namespace mac
