/*
 * Checks what a tray displays: its apps, symbol names, badges, month grid, weekday labels and
 * formatted dates. The symbol tests are tables that sit on both sides of a threshold. The calendar
 * tests use a stub with fixed answers for the corner cases and ICU calendars for real locales.
 * Real calendars and formatters are given an explicit locale and zone, so results do not depend on
 * the machine's settings.
 */
#include "DovraneKit/Tray.h"

#include "DovraneKit/DateFormatting.h"

#include <gtest/gtest.h>

using namespace dovrane;

// This file's subject's names, for its tests alone: the test programs are
// unity builds.
namespace tray_test {
using namespace std::chrono;

TEST(TrayApps, RunningExcludedAppsInExcludedOrder) {
    TaskbarPrefs prefs;
    prefs.excluded = {"x", "com.apple.finder", "y", "x", "gone"};
    const std::vector<RunningAppInfo> running{
        {1, "y", "Y"}, {2, "x", "X one"}, {3, "x", "X two"}, {4, "com.apple.finder", "Finder"}};
    // The order comes from the excluded list, so x precedes y although y runs first. The repeated
    // x adds nothing, the second process of x is dropped, and Finder stays out even though it is
    // both excluded and running.
    EXPECT_EQ(trayApps(running, prefs),
              (std::vector<RunningAppInfo>{{2, "x", "X one"}, {1, "y", "Y"}}));
    EXPECT_TRUE(trayApps(running, TaskbarPrefs{}).empty());
}

TEST(TraySymbols, Volume) {
    // The steps lie at thirds: 0.33 still has one wave, 0.34 has two and 0.67 has three. Zero and
    // below get the slash, and muting wins over full volume.
    const struct {
        float level;
        bool muted;
        std::string_view want;
    } cases[] = {
        {0, false, "speaker.slash.fill"},      {-0.1f, false, "speaker.slash.fill"},
        {1, true, "speaker.slash.fill"},       {0.01f, false, "speaker.wave.1.fill"},
        {0.33f, false, "speaker.wave.1.fill"}, {0.34f, false, "speaker.wave.2.fill"},
        {0.66f, false, "speaker.wave.2.fill"}, {0.67f, false, "speaker.wave.3.fill"},
        {1, false, "speaker.wave.3.fill"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(volumeSymbol(c.level, c.muted), c.want) << c.level << (c.muted ? " muted" : "");
}

TEST(TraySymbols, Battery) {
    // The percentage goes to the nearest quarter, so the changes fall at the midpoints: 87 is
    // below 87.5 and gives 75, while 88 gives 100. Values below zero take the lowest symbol.
    const struct {
        int percent;
        std::string_view want;
    } cases[] = {
        {100, "battery.100percent"}, {88, "battery.100percent"}, {87, "battery.75percent"},
        {63, "battery.75percent"},   {62, "battery.50percent"},  {38, "battery.50percent"},
        {37, "battery.25percent"},   {13, "battery.25percent"},  {12, "battery.0percent"},
        {-5, "battery.0percent"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batterySymbol(c.percent, false), c.want) << c.percent;
    // With the flag set the level no longer matters: 5 and 100 give the same symbol.
    EXPECT_EQ(batterySymbol(5, true), "battery.100percent.bolt");
    EXPECT_EQ(batterySymbol(100, true), "battery.100percent.bolt");
}

TEST(TraySymbols, Bluetooth) {
    // The minor number has meaning only within its major one. Under major 5 a low part of 1 or 2
    // is a controller even with bit 0x20 set, so 0x21 is a controller while 0x20 and 0x25 are
    // mice. Bit 0x10 makes a keyboard, also together with 0x20. The same 0x20 under major 0 gets
    // the general symbol.
    const struct {
        std::uint32_t major;
        std::uint32_t minor;
        std::string_view want;
    } cases[] = {
        {1, 3, "laptopcomputer"},
        {2, 1, "iphone"},
        {4, 5, "hifispeaker"},
        {4, 10, "hifispeaker"},
        {4, 8, "car"},
        {4, 1, "headphones"},
        {4, 6, "headphones"},
        {5, 0x21, "gamecontroller"},
        {5, 0x02, "gamecontroller"},
        {5, 0x25, "computermouse"},
        {5, 0x20, "computermouse"},
        {5, 0x10, "keyboard"},
        {5, 0x30, "keyboard"},
        {5, 0x00, "dot.radiowaves.left.and.right"},
        {7, 4, "applewatch"},
        {0, 0x20, "dot.radiowaves.left.and.right"},
        {3, 1, "dot.radiowaves.left.and.right"},
        {6, 5, "dot.radiowaves.left.and.right"},
        {8, 8, "dot.radiowaves.left.and.right"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bluetoothSymbol(c.major, c.minor), c.want) << c.major << "/" << c.minor;
}

TEST(DockBadge, BulletIsADotAndEmptyIsNone) {
    EXPECT_EQ(dockBadge("3"), "3");
    // An empty string means a badge without text, which differs from no badge at all. Two bullets
    // are ordinary text and pass through unchanged.
    EXPECT_EQ(dockBadge("\u2022"), "");
    EXPECT_EQ(dockBadge("\u2022\u2022"), "\u2022\u2022");
    EXPECT_EQ(dockBadge(""), std::nullopt);
    EXPECT_EQ(dockBadge(std::nullopt), std::nullopt);
}

namespace {

/// A calendar of fixed answers, to reach the grid's corners without a locale.
struct FixedCalendar : Calendar {
    std::optional<Date> start = Date{};
    // Must differ from start, because daysInMonth() tells the two months apart by comparing its
    // date with this one.
    std::optional<Date> before = Date{} - std::chrono::days(28);
    int days = 31;
    int daysBefore = 30;
    // Weekdays count from 1 for Sunday to 7 for Saturday, here and in first.
    int startWeekday = 1;
    int first = 1;
    std::array<std::string, 7> names{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

    std::optional<Date> startOfMonth(Date) const override { return start; }
    std::optional<int> daysInMonth(Date d) const override {
        // If before has been reset it equals no date, so the answer is then days.
        return d == before ? daysBefore : days;
    }
    std::optional<Date> monthBefore(Date) const override { return before; }
    int weekday(Date) const override { return startWeekday; }
    int firstWeekday() const override { return first; }
    std::array<std::string, 7> shortStandaloneWeekdaySymbols() const override { return names; }
};

// Builds the days from one number to another, both included. The month is an offset: -1 for the
// month before, 0 for the one shown and 1 for the next.
std::vector<CalendarDay> run(int from, int to, int month) {
    std::vector<CalendarDay> out;
    for (int d = from; d <= to; ++d)
        out.push_back({d, month});
    return out;
}

std::vector<CalendarDay> join(std::initializer_list<std::vector<CalendarDay>> parts) {
    std::vector<CalendarDay> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(MonthGrid, StartsOnTheWeeksFirstDay) {
    FixedCalendar february;
    february.days = 28;
    february.daysBefore = 31;
    february.startWeekday = 2; // Monday
    february.first = 2;
    // The grid has 42 cells. The month begins on the first day of the week, so no earlier days
    // lead in, and 28 days leave 14 cells for the next month.
    EXPECT_EQ(monthGrid(Date{}, february), join({run(1, 28, 0), run(1, 14, 1)}));

    FixedCalendar lastDayFirst; // the month starts on Saturday, weeks on Sunday
    lastDayFirst.startWeekday = 7;
    // Saturday is the seventh column of a Sunday week, so six days of the 30-day month before come
    // first: 6 + 31 + 5 = 42.
    EXPECT_EQ(monthGrid(Date{}, lastDayFirst),
              join({run(25, 30, -1), run(1, 31, 0), run(1, 5, 1)}));

    FixedCalendar mondayWeeks; // Sunday the 1st in a Monday-first week
    mondayWeeks.startWeekday = 1;
    mondayWeeks.first = 2;
    // Weekday 1 minus first weekday 2 is -1, which has to wrap round to six leading days. Without
    // that the month would start before the grid does.
    EXPECT_EQ(monthGrid(Date{}, mondayWeeks).front(), (CalendarDay{25, -1}));
    EXPECT_EQ(monthGrid(Date{}, mondayWeeks)[6], (CalendarDay{1, 0}));
}

TEST(MonthGrid, IsEmptyWhenTheCalendarCannotAnswer) {
    FixedCalendar noMonth;
    // Either missing answer makes the whole grid empty, not partly filled.
    noMonth.start.reset();
    EXPECT_TRUE(monthGrid(Date{}, noMonth).empty());
    FixedCalendar noBefore;
    noBefore.before.reset();
    EXPECT_TRUE(monthGrid(Date{}, noBefore).empty());
}

TEST(MonthGrid, FollowsTheLocalesCalendar) {
    // 15 February 2026 (a Sunday) at noon UTC; 1 February 2026 is a Sunday.
    const Date mid = Date{sys_days{2026y / February / 15} + 12h};
    auto us = icuCalendar("en_US", "UTC");
    ASSERT_TRUE(us);
    EXPECT_EQ(monthGrid(mid, *us), join({run(1, 28, 0), run(1, 14, 1)}));

    auto de = icuCalendar("de_DE", "UTC");
    ASSERT_TRUE(de);
    EXPECT_EQ(de->firstWeekday(), 2);
    // The same month in Monday weeks: Sunday the 1st is the seventh cell, so 26 to 31 January come
    // first, and 6 + 28 + 8 = 42.
    EXPECT_EQ(monthGrid(mid, *de), join({run(26, 31, -1), run(1, 28, 0), run(1, 8, 1)}));

    // 1 March 2026 is a Sunday; 31 March goes back to the end of February,
    // not to 3 March.
    const Date march31 = Date{sys_days{2026y / March / 31} + 12h};
    EXPECT_EQ(monthGrid(march31, *us), join({run(1, 31, 0), run(1, 11, 1)}));
    // February has no 31st, so the day is cut to the 28th while the time of day is kept.
    EXPECT_EQ(us->monthBefore(march31), Date{sys_days{2026y / February / 28} + 12h});
}

TEST(WeekdayLabels, StartOnTheLocalesFirstWeekday) {
    auto us = icuCalendar("en_US", "UTC");
    auto gb = icuCalendar("en_GB", "UTC");
    ASSERT_TRUE(us && gb);
    EXPECT_EQ(weekdayLabels(*us),
              (std::vector<std::string>{"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"}));
    EXPECT_EQ(weekdayLabels(*gb),
              (std::vector<std::string>{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}));
    auto fr = icuCalendar("fr_FR", "UTC");
    ASSERT_TRUE(fr);
    EXPECT_EQ(weekdayLabels(*fr).front(), "Lu") << "capitalised, two characters of \"lun.\"";

    FixedCalendar shouting;
    // Labels are cut to two characters, the first upper case and the second lower. A name of one
    // character is not padded. Since first is 3, the list starts at the third name and wraps
    // round.
    shouting.names = {"SUN", "m", "tUESDAY", "wed", "thu", "fri", "sat"};
    shouting.first = 3;
    EXPECT_EQ(weekdayLabels(shouting),
              (std::vector<std::string>{"Tu", "We", "Th", "Fr", "Sa", "Su", "M"}));
}

} // namespace tray_test

namespace {

// 2027-01-15 08:00:00 UTC, a Friday.
constexpr double formattingFriday = 1'800'000'000;

} // namespace

TEST(DateFormatting, TemplatesFollowTheLocaleAndItsZone) {
    // In January 08:00 UTC is also 08:00 in London, 09:00 in Berlin and 03:00 in New York. The
    // space before AM and PM is the narrow no-break space U+202F, so an ordinary space would not
    // match.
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
        EXPECT_EQ(DateFormatter(c.templ, c.locale, c.zone).format(formattingFriday), c.want)
            << c.templ << " " << c.locale;
}

// Adding 15.5 hours to 08:00 gives 23:30 UTC on Friday, which is half past midnight on Saturday
// the 16th in Berlin.
TEST(DateFormatting, ZoneDecidesTheDayAndAnUnknownZoneIsUtc) {
    // 23:30 UTC is already the next day in Berlin.
    EXPECT_EQ(
        DateFormatter("EEEd", "en_GB", "Europe/Berlin").format(formattingFriday + 15.5 * 3600),
        "Sat 16");
    EXPECT_EQ(DateFormatter("HHmm", "en_GB", "Nowhere/Atlantis").format(formattingFriday), "08:00");
    EXPECT_EQ(DateFormatter("HHmm", "en_GB", "").format(formattingFriday), "08:00");
}
