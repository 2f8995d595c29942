#pragma once

// Dates as the user's region writes them: a pattern derived from a template
// of CLDR field symbols ("EEEd", "jmm", "MMMMyyyy") for a locale, by the
// best-pattern matching of ICU's date-time pattern generator, and a
// formatter of that pattern in a time zone. The clock and the calendar
// flyout rebuild theirs when the locale, the time zone or the hour setting
// changes.

#include <memory>
#include <string>
#include <string_view>

namespace dovrane {

/// The locale's pattern for a template ("jmm" gives "HH:mm" in en_GB and
/// "h:mm a" in en_US); empty when ICU cannot match it.
std::string patternFromTemplate(std::string_view templ, std::string_view locale);

/// Formats moments with one pattern in one locale and time zone. Built once,
/// used from one thread at a time.
class DateFormatter {
public:
    /// The locale's pattern for `templ` in `timeZone` (an Olson id; empty or
    /// unknown: UTC). Never fails: a formatter ICU cannot build formats
    /// every moment as the empty string.
    DateFormatter(std::string_view templ, std::string_view locale, std::string_view timeZone);
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    const std::string& pattern() const { return pattern_; }
    /// The moment, in seconds since 1970-01-01 UTC.
    std::string format(double secondsSince1970) const;

private:
    struct Icu;
    std::string pattern_;
    std::unique_ptr<Icu> icu_;
};

} // namespace dovrane
