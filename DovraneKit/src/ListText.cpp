/*
 * Joins names into one "and" list in the manner of a given locale through ICU, with a plain
 * comma-separated list when ICU cannot create the formatter or format the names.
 */
#include "DovraneKit/ListText.h"

#include <memory>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace dovrane::text {

std::string andList(const std::vector<std::string>& items, std::string_view locale) {
    if (items.empty())
        return {};
    std::vector<icu::UnicodeString> parts;
    parts.reserve(items.size());
    for (const std::string& item : items)
        parts.push_back(icu::UnicodeString::fromUTF8(
            icu::StringPiece(item.data(), static_cast<int32_t>(item.size()))));
    // One status runs through creation and formatting, so the single check before the fallback
    // catches a failure of either.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(std::string(locale).c_str());
    // createInstance passes ownership to the caller, and the result may be null on failure.
    std::unique_ptr<icu::ListFormatter> format(
        icu::ListFormatter::createInstance(where, ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
    icu::UnicodeString joined;
    if (U_SUCCESS(status) && format)
        format->format(parts.data(), static_cast<int32_t>(parts.size()), joined, status);
    std::string out;
    if (U_FAILURE(status) || !format) {
        // Without the data to join them, the names still read one by one.
        for (const std::string& item : items)
            out += (out.empty() ? "" : ", ") + item;
        return out;
    }
    joined.toUTF8String(out);
    return out;
}

} // namespace dovrane::text
