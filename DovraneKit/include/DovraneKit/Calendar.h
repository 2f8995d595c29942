#pragma once

// The user's calendar with its locale, as the calendar flyout needs it: month
// arithmetic, weekdays and their short names. The tray's month grid takes it
// as an argument; `icuCalendar` gives the real one.

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dovrane {

/// A moment, in milliseconds since 1970-01-01 00:00 UTC.
using Date = std::chrono::sys_time<std::chrono::milliseconds>;

/// Weekdays are numbered 1 to 7, 1 for Sunday. Implementations are used from
/// one thread at a time.
class Calendar {
public:
    virtual ~Calendar() = default;

    /// The first moment of the month holding `date`, or nothing.
    virtual std::optional<Date> startOfMonth(Date date) const = 0;
    /// How many day numbers the month holding `date` has, or nothing.
    virtual std::optional<int> daysInMonth(Date date) const = 0;
    /// The date one month before `date`, without wrapping the other fields
    /// (31 March gives the last day of February), or nothing.
    virtual std::optional<Date> monthBefore(Date date) const = 0;
    /// The date `months` months on (back when negative), without wrapping
    /// the other fields, or nothing.
    virtual std::optional<Date> addingMonths(Date date, int months) const {
        return months == -1 ? monthBefore(date) : std::nullopt;
    }
    /// The day number of `date` within its month, from 1.
    virtual int dayOfMonth(Date date) const {
        const auto start = startOfMonth(date);
        return start ? int((date - *start) / std::chrono::days(1)) + 1 : 1;
    }
    /// Whether two dates fall on one day of the calendar.
    virtual bool sameDay(Date a, Date b) const {
        return startOfMonth(a) == startOfMonth(b) && dayOfMonth(a) == dayOfMonth(b);
    }
    virtual int weekday(Date date) const = 0;
    /// The first day of the week in the calendar's locale.
    virtual int firstWeekday() const = 0;
    /// The short stand-alone weekday names ("Sun", "Mon", ...), Sunday first.
    virtual std::array<std::string, 7> shortStandaloneWeekdaySymbols() const = 0;
};

/// The calendar of `locale` (an ICU locale id such as "en_US" or
/// "de_DE@calendar=gregorian") in `timeZone` (an Olson id; empty for the
/// system's zone), with the locale's first weekday and weekday names.
/// Null when ICU cannot build it.
std::unique_ptr<Calendar> icuCalendar(std::string_view locale, std::string_view timeZone = {});

} // namespace dovrane
