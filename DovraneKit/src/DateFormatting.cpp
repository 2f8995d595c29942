/*
 * Formats points in time with ICU, using a pattern chosen from a template and a locale. Both the
 * free function and the constructor get their pattern from one process-wide cache guarded by a
 * mutex. Construction does the steps that can fail, and a failure shows up later as empty text
 * from `format` rather than as an exception.
 */
#include "DovraneKit/DateFormatting.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <utility>

namespace dovrane {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// ICU wants a terminated C string, which a string_view does not promise, hence the temporary copy.
icu::Locale localeOf(std::string_view locale) {
    return icu::Locale::createCanonical(std::string(locale).c_str());
}

icu::UnicodeString bestPattern(std::string_view templ, const icu::Locale& locale) {
    // Making the generator loads the locale's whole calendar data, tens of
    // ms; a clock made again (a new look) asks the same question.
    static std::mutex mutex;
    // Keyed by the canonical locale name, so different spellings of one locale share an entry.
    static std::map<std::pair<std::string, std::string>, icu::UnicodeString> found;
    const auto key = std::make_pair(std::string(templ), std::string(locale.getName()));
    // Held while the generator is built too, so threads asking for the same pattern at once build
    // it once and the others wait.
    std::lock_guard lock(mutex);
    if (const auto it = found.find(key); it != found.end())
        return it->second;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // Failures are not stored, so the next call tries again. Callers recognise one by the empty
    // pattern.
    if (U_FAILURE(status) || !generator)
        return {};
    icu::UnicodeString pattern = generator->getBestPattern(unicode(templ), status);
    if (U_FAILURE(status))
        return {};
    // Few templates and locales: the clock's, the calendar's, the user's.
    if (found.size() >= 256)
        found.clear();
    // The result is copied out before the lock is released, so a later clearing of the map cannot
    // affect it.
    return found.emplace(key, pattern).first->second;
}

} // namespace

struct DateFormatter::Icu {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

std::string patternFromTemplate(std::string_view templ, std::string_view locale) {
    std::string out;
    bestPattern(templ, localeOf(locale)).toUTF8String(out);
    return out;
}

DateFormatter::DateFormatter(std::string_view templ, std::string_view locale,
                             std::string_view timeZone)
    : icu_(std::make_unique<Icu>()) {
    const icu::Locale loc = localeOf(locale);
    const icu::UnicodeString pattern = bestPattern(templ, loc);
    if (pattern.isEmpty())
        return;
    // Stored before the formatter is made, so the pattern remains available even if that step
    // fails.
    pattern.toUTF8String(pattern_);
    UErrorCode status = U_ZERO_ERROR;
    // The formatter takes ownership of the zone given to it below, which is why ICU's shared GMT
    // object is cloned first.
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, loc, status);
    if (U_FAILURE(status))
        return;
    // An unknown id gives ICU's "Etc/Unknown", which behaves as UTC.
    format->adoptTimeZone(timeZone.empty() ? icu::TimeZone::getGMT()->clone()
                                           : icu::TimeZone::createTimeZone(unicode(timeZone)));
    icu_->format = std::move(format);
}

// Destroying or replacing `icu_` needs the full definition of `Icu`, so these members are defined
// here, after it.
DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

std::string DateFormatter::format(double secondsSince1970) const {
    std::string out;
    // The first test covers a moved-from object, the second a constructor that stopped early.
    if (!icu_ || !icu_->format)
        return out;
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970, so 1.5 seconds is passed as 1500.
    icu_->format->format(static_cast<UDate>(secondsSince1970 * 1000.0), text);
    text.toUTF8String(out);
    return out;
}

} // namespace dovrane
