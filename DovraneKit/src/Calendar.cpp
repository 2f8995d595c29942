/*
 * Answers calendar questions through ICU for one locale and time zone. `icuCalendar` sets up a
 * single ICU calendar, and the date methods work on a copy of it made by `at`: they read or change
 * fields there, and `dateOf` turns the copy back into a Date where one is wanted. No call
 * therefore affects a later one. When ICU fails, methods returning an optional give nothing, while
 * the others fall back to 1, false or empty names.
 */
#include "DovraneKit/Calendar.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace dovrane {

namespace {

class IcuCalendar final : public Calendar {
public:
    IcuCalendar(std::unique_ptr<icu::Calendar> calendar, icu::Locale locale)
        : calendar_(std::move(calendar))
        , locale_(std::move(locale)) {}

    std::optional<Date> startOfMonth(Date date) const override {
        auto c = at(date);
        if (!c)
            return std::nullopt;
        // The fields are in the calendar's own time zone: 17 May 14:35 becomes 1 May 00:00 there.
        // ICU works out the new instant only when `dateOf` asks for it.
        c->set(UCAL_DATE, 1);
        c->set(UCAL_HOUR_OF_DAY, 0);
        c->set(UCAL_MINUTE, 0);
        c->set(UCAL_SECOND, 0);
        c->set(UCAL_MILLISECOND, 0);
        return dateOf(*c);
    }

    std::optional<int> daysInMonth(Date date) const override {
        auto c = at(date);
        if (!c)
            return std::nullopt;
        // ICU calls do nothing once `status` holds a failure, so one check after both is enough.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t first = c->getActualMinimum(UCAL_DATE, status);
        const int32_t last = c->getActualMaximum(UCAL_DATE, status);
        if (U_FAILURE(status) || last < first)
            return std::nullopt;
        return last - first + 1;
    }

    // A day the earlier month lacks is pinned to its last: 31 March 2024 gives 29 February. The
    // time of day is kept, so this is not the start of the month.
    std::optional<Date> monthBefore(Date date) const override {
        auto c = at(date);
        if (!c)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        c->add(UCAL_MONTH, -1, status); // add, unlike roll, does not wrap
        if (U_FAILURE(status))
            return std::nullopt;
        return dateOf(*c);
    }

    // `months` may be negative. Because of the pinning, steps do not always undo each other: 31
    // January plus one month and minus one ends on the 28th or 29th.
    std::optional<Date> addingMonths(Date date, int months) const override {
        auto c = at(date);
        if (!c)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        c->add(UCAL_MONTH, months, status);
        if (U_FAILURE(status))
            return std::nullopt;
        return dateOf(*c);
    }

    int dayOfMonth(Date date) const override {
        auto c = at(date);
        UErrorCode status = U_ZERO_ERROR;
        // Without a copy `status` stays successful, so the fallback day has to be supplied here.
        const int32_t day = c ? c->get(UCAL_DATE, status) : 1;
        return U_SUCCESS(status) ? day : 1;
    }

    bool sameDay(Date a, Date b) const override {
        auto x = at(a);
        auto y = at(b);
        if (!x || !y)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        // Years are counted within an era, so year and day of year alone could match for dates in
        // different eras.
        const bool same = x->get(UCAL_ERA, status) == y->get(UCAL_ERA, status) &&
                          x->get(UCAL_YEAR, status) == y->get(UCAL_YEAR, status) &&
                          x->get(UCAL_DAY_OF_YEAR, status) == y->get(UCAL_DAY_OF_YEAR, status);
        return U_SUCCESS(status) && same;
    }

    // Numbered as ICU does, 1 for Sunday to 7 for Saturday, whatever day the locale's week starts
    // on. The 0 used for a missing copy fails the range test and becomes 1.
    int weekday(Date date) const override {
        auto c = at(date);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t day = c ? c->get(UCAL_DAY_OF_WEEK, status) : 0;
        return U_SUCCESS(status) && day >= 1 && day <= 7 ? day : 1;
    }

    int firstWeekday() const override {
        UErrorCode status = U_ZERO_ERROR;
        const int day = calendar_->getFirstDayOfWeek(status);
        return U_SUCCESS(status) && day >= 1 && day <= 7 ? day : 1;
    }

    std::array<std::string, 7> shortStandaloneWeekdaySymbols() const override {
        std::array<std::string, 7> out;
        UErrorCode status = U_ZERO_ERROR;
        const icu::DateFormatSymbols symbols(locale_, status);
        if (U_FAILURE(status))
            return out;
        // ICU's list is indexed by UCAL_SUNDAY (1) to UCAL_SATURDAY (7).
        int32_t count = 0;
        const icu::UnicodeString* names = symbols.getWeekdays(
            count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
        // Slot 0 is Sunday and Monday (2) goes to slot 1, regardless of `firstWeekday`. The test
        // against `count` keeps the loop inside ICU's array.
        for (int32_t day = UCAL_SUNDAY; day <= UCAL_SATURDAY && day < count; ++day)
            names[day].toUTF8String(out[static_cast<std::size_t>(day - UCAL_SUNDAY)]);
        return out;
    }

private:
    /// A copy of the calendar set to `date`; the shared one stays untouched.
    std::unique_ptr<icu::Calendar> at(Date date) const {
        // Setting the time or a field alters an ICU calendar, so these const methods need a copy
        // of their own.
        std::unique_ptr<icu::Calendar> c(calendar_->clone());
        if (!c)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        // UDate counts milliseconds since 1970, so Date must tick in milliseconds from the same
        // epoch.
        c->setTime(static_cast<UDate>(date.time_since_epoch().count()), status);
        return U_SUCCESS(status) ? std::move(c) : nullptr;
    }

    static std::optional<Date> dateOf(const icu::Calendar& c) {
        UErrorCode status = U_ZERO_ERROR;
        const UDate ms = c.getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        return Date(std::chrono::milliseconds(static_cast<std::int64_t>(ms)));
    }

    std::unique_ptr<icu::Calendar> calendar_;
    icu::Locale locale_;
};

} // namespace

std::unique_ptr<Calendar> icuCalendar(std::string_view locale, std::string_view timeZone) {
    // The string copy supplies the terminating zero that a string_view need not have.
    const icu::Locale loc = icu::Locale::createCanonical(std::string(locale).c_str());
    std::unique_ptr<icu::TimeZone> zone(
        timeZone.empty()
            ? icu::TimeZone::createDefault()
            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                  icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes ownership of the zone even when creation fails, hence `release`. The locale can
    // select a calendar other than the Gregorian one, so month lengths must come from ICU.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(zone.release(), loc, status));
    if (U_FAILURE(status) || !calendar)
        return nullptr;
    return std::make_unique<IcuCalendar>(std::move(calendar), loc);
}

} // namespace dovrane
