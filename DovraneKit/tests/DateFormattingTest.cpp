/*
 * Checks that a template string, a locale and a zone name together decide the text made from one
 * fixed instant. The template picks the fields, the locale their order, punctuation and hour
 * cycle, and the zone the wall clock and day they are read from. A new formatter is built for each
 * check, so no state passes between rows.
 */
#include "DovraneKit/DateFormatting.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// 2027-01-15 08:00:00 UTC, a Friday.
constexpr double friday = 1'800'000'000;

} // namespace

TEST(DateFormatting, TemplatesFollowTheLocaleAndItsZone) {
    // U+202F, the narrow no-break space, stands before AM and PM, so an expectation typed with a
    // plain space would not match.
    const struct {
        const char* templ;
        const char* locale;
        const char* zone;
        const char* want;
    } cases[] = {
        // The locale's own hour cycle, forced 24-hour, forced 12-hour.
        {"jmm", "en_GB", "Europe/London", "08:00"},
        {"jmm", "de_DE", "Europe/Berlin", "09:00"},
        {"jmm", "en_US", "America/New_York", "3:00\u202fAM"},
        {"HHmm", "en_US", "America/New_York", "03:00"},
        {"hmm", "en_GB", "Europe/London", "8:00\u202fam"},
        {"hmm", "de_DE", "Europe/Berlin", "9:00\u202fAM"},
        // The clock's day and numeric date, the calendar's lines.
        {"EEEd", "en_GB", "Europe/London", "Fri 15"},
        {"EEEd", "de_DE", "Europe/Berlin", "Fr., 15."},
        {"ddMMyyyy", "en_GB", "Europe/London", "15/01/2027"},
        {"ddMMyyyy", "de_DE", "Europe/Berlin", "15.01.2027"},
        {"ddMMyyyy", "en_US", "America/New_York", "01/15/2027"},
        {"jmmss", "en_US", "America/New_York", "3:00:00\u202fAM"},
        {"EEEEdMMMMyyyy", "en_GB", "Europe/London", "Friday, 15 January 2027"},
        {"EEEEdMMMMyyyy", "de_DE", "Europe/Berlin", "Freitag, 15. Januar 2027"},
        {"MMMMyyyy", "en_US", "America/New_York", "January 2027"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateFormatter(c.templ, c.locale, c.zone).format(friday), c.want)
            << c.templ << " " << c.locale;
}

TEST(DateFormatting, ZoneDecidesTheDayAndAnUnknownZoneIsUtc) {
    // 23:30 UTC is already the next day in Berlin.
    EXPECT_EQ(DateFormatter("EEEd", "en_GB", "Europe/Berlin").format(friday + 15.5 * 3600),
              "Sat 16");
    // 08:00 is the UTC reading of the instant; a name that is not a zone and an empty one both
    // fall back to it.
    EXPECT_EQ(DateFormatter("HHmm", "en_GB", "Nowhere/Atlantis").format(friday), "08:00");
    EXPECT_EQ(DateFormatter("HHmm", "en_GB", "").format(friday), "08:00");
}
