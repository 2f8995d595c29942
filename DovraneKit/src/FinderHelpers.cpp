/*
 * Holds the decisions behind file handling in Finder: free names for new files, cut and paste as a
 * move, and saving a pasted image as a file. Both naming functions share one search that asks the
 * caller's `taken` callback until a name is free. Cutting is tracked by the clipboard's change
 * counter, so `cut` must come before `pasteMoves`. Whether the focus is in a text field affects
 * both kinds of paste, since there the user means text.
 */
#include "DovraneKit/FinderHelpers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace dovrane {

namespace {

constexpr std::array<std::string_view, 4> textRoles{"AXTextField", "AXTextArea", "AXComboBox",
                                                    "AXSearchField"};
constexpr std::array<std::string_view, 2> fileTypes{"public.file-url", "NSFilenamesPboardType"};
constexpr std::array<std::string_view, 2> imageTypes{"public.png", "public.tiff"};

template <std::size_t N>
bool isIn(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

/// The first of `first`, then `numbered(2)`, `numbered(3)`, ... not taken.
template <class Numbered>
std::string firstFree(std::string first, Numbered numbered, const NameTaken& taken) {
    if (!taken(first))
        return first;
    // Numbering starts at 2 because the plain name counts as the first. The loop ends only when
    // `taken` says no, so a callback that always says yes would never return.
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = numbered(n);
        if (!taken(candidate))
            return candidate;
    }
}

// The zeros are what `wallClock` returns when ICU reports a failure.
struct WallClock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

WallClock wallClock(std::chrono::system_clock::time_point date, std::string_view timeZone) {
    // Kept as a double, the form in which ICU takes its milliseconds.
    const auto ms = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(
                        date.time_since_epoch())
                        .count();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, so the unique_ptr has to let go of it here to
    // avoid a double delete.
    icu::GregorianCalendar calendar(zone.release(), status);
    calendar.setTime(ms, status);
    WallClock w;
    if (U_FAILURE(status))
        return w;
    w.year = calendar.get(UCAL_YEAR, status);
    // ICU numbers months from 0, so January arrives as 0 and becomes 1.
    w.month = calendar.get(UCAL_MONTH, status) + 1;
    w.day = calendar.get(UCAL_DATE, status);
    w.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    w.minute = calendar.get(UCAL_MINUTE, status);
    w.second = calendar.get(UCAL_SECOND, status);
    return w;
}

} // namespace

bool FinderExplorer::isText(std::optional<std::string_view> role) {
    return isIn(textRoles, role.value_or(""));
}

std::string FinderExplorer::newName(std::string_view base, std::optional<std::string_view> ext,
                                    const NameTaken& taken) {
    // Appended rather than "." + ext, which GCC 12 at -O3 takes for an
    // overlapping copy (a false -Wrestrict).
    std::string extension;
    // Without an extension no dot is added: "New" stays "New", while "New" with "txt" gives
    // "New.txt", then "New (2).txt".
    if (ext)
        extension.append(".").append(*ext);
    return firstFree(
        std::string(base) + extension,
        [&](std::uint64_t n) {
            return std::string(base) + " (" + std::to_string(n) + ")" + extension;
        },
        taken);
}

// Takes the change counter before and after the copy. If it did not move, nothing was copied, and
// any earlier cut is forgotten too.
void FinderCut::cut(std::int64_t before, std::int64_t after) {
    pending = before == after ? std::nullopt : std::optional(after);
}

bool FinderCut::pasteMoves(std::int64_t changeCount, std::optional<std::string_view> focusedRole) {
    if (pending != changeCount)
        return false; // nothing cut, or something else copied since
    if (FinderExplorer::isText(focusedRole))
        return false; // pasting a name into a field; the cut still waits
    // A cut moves once. After `cut(7, 8)` a paste at count 8 returns true and a second one at 8
    // returns false.
    pending.reset();
    return true;
}

bool FinderPaste::shouldSave(const std::vector<std::string>& types,
                             std::optional<std::string_view> frontmost,
                             std::optional<std::string_view> focusedRole) {
    // An absent frontmost app never equals the identifier, so nothing is saved then.
    if (frontmost != "com.apple.finder")
        return false;
    // Copied files paste as files, never as their icon's image.
    if (std::any_of(types.begin(), types.end(), [](const auto& t) { return isIn(fileTypes, t); }))
        return false;
    // Reached only when no file type is present. An image is saved unless the focus is in a text
    // field, where the paste belongs to the field.
    if (std::any_of(types.begin(), types.end(), [](const auto& t) { return isIn(imageTypes, t); }))
        return !FinderExplorer::isText(focusedRole);
    return false;
}

std::string FinderPaste::fileName(std::chrono::system_clock::time_point date,
                                  std::string_view timeZone, const NameTaken& taken) {
    const WallClock w = wallClock(date, timeZone);
    char buf[64];
    // Zero padding keeps names in time order when sorted as text, so five past nine reads
    // "09.05.00". Further files from the same second get " 2", " 3" and so on before the
    // extension.
    std::snprintf(buf, sizeof buf, "Screenshot %04d-%02d-%02d at %02d.%02d.%02d", w.year, w.month,
                  w.day, w.hour, w.minute, w.second);
    const std::string base = buf;
    return firstFree(
        base + ".png", [&](std::uint64_t n) { return base + " " + std::to_string(n) + ".png"; },
        taken);
}

} // namespace dovrane
