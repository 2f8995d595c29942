#pragma once

// Text helpers over ICU. Strings are UTF-8 throughout the library.

#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::text {

/// The user-perceived characters (extended grapheme clusters) of `s`.
std::vector<std::string> characters(std::string_view s);
/// How many user-perceived characters `s` has.
std::size_t characterCount(std::string_view s);

/// Full Unicode case mapping, locale-independent ("ß" upper-cases to "SS").
std::string lowercased(std::string_view s);
std::string uppercased(std::string_view s);
/// Each word's first letter upper-cased (title case) and the rest
/// lower-cased, locale-independent: "mON tue" gives "Mon Tue".
std::string capitalized(std::string_view s);

/// A compiled ICU regular expression. Searches are unanchored and
/// case-sensitive. Compile once and search often: searching allocates no
/// pattern state of its own beyond ICU's matcher.
class Regex {
public:
    /// Nothing when the pattern does not compile.
    static std::optional<Regex> compile(std::string_view pattern);

    /// Whether the pattern occurs anywhere in `subject`.
    bool search(std::string_view subject) const;

    /// The capture groups of the first match in `subject`, group 0 being
    /// the whole match and a group that took no part being nothing; nothing
    /// when the pattern does not occur.
    std::optional<std::vector<std::optional<std::string>>>
    firstMatch(std::string_view subject) const;

    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&);
    Regex& operator=(const Regex&);
    ~Regex();

private:
    struct Impl;
    explicit Regex(std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl_;
};

/// `Regex::compile(pattern)` and `search(subject)` in one call; an invalid
/// pattern finds nothing. For patterns that come back again and again (the
/// app lists of keyboard rules): each pattern is compiled once per process
/// and kept with one matcher, and a pattern of plain characters (escaped
/// punctuation and outer anchors allowed) is compared as text. Thread-safe.
bool regexSearch(std::string_view pattern, std::string_view subject);

/// A new random (version 4) UUID as upper-case text, 8-4-4-4-12.
std::string uuidString();

// ------------------------------------------------ comparing text as people read it
//
// These work on user-perceived characters and treat canonically equivalent
// texts as equal ("é" typed as one code point or as "e" and a combining
// accent), as Finder and the text system do. Pure ASCII text takes a fast
// path; only other text goes through ICU.

/// Whether every byte of `s` is ASCII.
bool isAscii(std::string_view s);

/// `s` without Unicode White_Space (line breaks included) at either end.
std::string_view trimmed(std::string_view s);
/// `s` without spaces and tabs (General Category Zs and U+0009) at either
/// end; line breaks stay.
std::string_view trimmedSpacesAndTabs(std::string_view s);
/// Whether any code point of `s` is Unicode White_Space.
bool containsWhiteSpace(std::string_view s);

/// Whether the user-perceived character `character` is a letter (its first
/// code point is Unicode Alphabetic).
bool isLetter(std::string_view character);
/// Whether the user-perceived character `character` is a number (its first
/// code point has a Unicode numeric type).
bool isNumber(std::string_view character);

/// `s` in Normalization Form C.
std::string composed(std::string_view s);
/// Whether `a` and `b` are canonically equivalent.
bool sameText(std::string_view a, std::string_view b);
/// Whether `s` begins with `prefix` character by character: canonically
/// equivalent, and ending where a character of `s` ends ("e" does not begin
/// "é" even when that is written as "e" and a combining accent).
bool hasPrefix(std::string_view s, std::string_view prefix);
/// Whether `a` and `b` are equal ignoring letter case (Unicode canonical
/// caseless match: full case folding, so "STRASSE" equals "straße").
bool equalIgnoringCase(std::string_view a, std::string_view b);

/// `s` with its diacritics removed: after canonical decomposition, the
/// nonspacing marks with the Unicode Diacritic property are dropped ("é" →
/// "e", "ガ" → "カ"; a Devanagari vowel sign is no diacritic and stays).
/// The result is in Normalization Form C.
std::string withoutDiacritics(std::string_view s);
/// `s` folded for case- and diacritic-insensitive comparison: diacritics
/// removed as above and full case folding applied, in Normalization Form C.
/// Two texts match under that comparison when their folded forms are equal.
std::string searchFolded(std::string_view s);

/// The first user-perceived character of `s` ("" for empty text).
std::string_view firstCharacter(std::string_view s);
/// Whether byte `offset` of `s` lies between two user-perceived characters
/// (0 and `s.size()` always do).
bool isCharacterBoundary(std::string_view s, std::size_t offset);
/// The byte offset of the first occurrence of `needle` in `haystack` that
/// begins and ends between characters, or nothing. An empty needle is found
/// at 0.
std::optional<std::size_t> findCharacters(std::string_view haystack, std::string_view needle);

/// Orders names as Finder lists them: letter case is only a tie-breaker,
/// runs of digits compare by value ("Track 9" before "Track 10"), letters in
/// the CLDR root collation order (locale-independent, so the library's result
/// never depends on the process's locale). Texts that collate equal are
/// ordered by their bytes, so the order is total.
std::strong_ordering finderOrder(std::string_view a, std::string_view b);

} // namespace dovrane::text
