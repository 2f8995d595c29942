/*
 * Compares, folds, searches and splits UTF-8 text by user-visible characters, using ICU. Most
 * functions answer pure ASCII input with plain byte work and convert to UTF-16 only for the rest.
 * Comparison and folding rest on the normalisation helpers, while prefix and substring search rest
 * on Boundaries, which borrows one break iterator per thread. Regular expressions come in two
 * forms: Regex, a compiled pattern the caller holds, and regexSearch, which keeps patterns in a
 * shared table behind a mutex.
 */
#include "DovraneKit/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <random>
#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unordered_map>

namespace dovrane::text {

namespace {

icu::UnicodeString fromUtf8(std::string_view s) {
    // Malformed bytes become U+FFFD here, so a round trip through UTF-16 does not give them back.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

/// The code point starting at byte `i`, or a negative value for bad UTF-8.
UChar32 codePointAt(std::string_view s, std::size_t i) {
    // Index i must lie below s.size(), as U8_NEXT reads that byte unchecked.
    UChar32 c;
    int32_t at = static_cast<int32_t>(i);
    U8_NEXT(s.data(), at, static_cast<int32_t>(s.size()), c);
    return c;
}

// Strips matching code points from both ends and returns a view into s, so the result lives no
// longer than the caller's text. A malformed byte ends the trimming on its side.
template <class Pred>
std::string_view trimmedWhere(std::string_view s, Pred strip) {
    const auto length = static_cast<int32_t>(s.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s.data(), next, length, c);
        if (c < 0 || !strip(c))
            break;
        start = next;
    }
    int32_t end = length;
    // If everything was stripped, start already equals length and the result is empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s.data(), 0, previous, c);
        if (c < 0 || !strip(c))
            break;
        end = previous;
    }
    return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isWhiteSpace(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

bool isDiacritic(UChar32 c) {
    // Both tests are needed: "^" has the Diacritic property but is no combining mark, so it stays.
    return u_charType(c) == U_NON_SPACING_MARK && u_hasBinaryProperty(c, UCHAR_DIACRITIC);
}

const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this instance, so it must not be deleted.
    return *icu::Normalizer2::getNFCInstance(status);
}

const icu::Normalizer2& nfd() {
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFDInstance(status);
}

icu::UnicodeString normalized(const icu::Normalizer2& form, const icu::UnicodeString& u) {
    UErrorCode status = U_ZERO_ERROR;
    // Text already in the wanted form is returned without being rebuilt.
    if (form.isNormalized(u, status) && U_SUCCESS(status))
        return u;
    // ICU calls do nothing when handed a failed status, so it is cleared before the next attempt.
    // If that fails too, the input comes back unchanged.
    status = U_ZERO_ERROR;
    icu::UnicodeString out = form.normalize(u, status);
    return U_SUCCESS(status) ? out : u;
}

// The input must be in NFD: a precomposed "é" is one letter, not a mark, and would pass through
// whole.
icu::UnicodeString droppingDiacritics(const icu::UnicodeString& decomposed) {
    const int32_t length = decomposed.length();
    icu::UnicodeString out;
    // Dropping code points never lengthens the text, so a buffer of the input's length is enough.
    char16_t* buffer = out.getBuffer(length);
    int32_t kept = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U16_NEXT(decomposed.getBuffer(), i, length, c);
        if (!isDiacritic(c)) {
            // Copies unit by unit, because a code point outside the BMP takes two.
            for (int32_t k = start; k < i; ++k)
                buffer[kept++] = decomposed[k];
        }
    }
    out.releaseBuffer(kept);
    return out;
}

/// The canonical caseless form of Unicode's D145: NFD(fold(NFD(s))).
std::string caselessKey(std::string_view s) {
    icu::UnicodeString u = normalized(nfd(), fromUtf8(s));
    u.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can yield characters that decompose further, hence the second pass.
    return toUtf8(normalized(nfd(), u));
}

/// The character break iterator of this thread; creating one per call would
/// dominate the cost of a comparison.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return it.get();
}

/// Answers boundary questions about one text, set up once.
class Boundaries {
public:
    // The text must outlive this object and stay unchanged. All instances on a thread share one
    // iterator, so a second one built for non-ASCII text would redirect the first; use one at a
    // time.
    explicit Boundaries(std::string_view s)
        : s_(s)
        , ascii_(isAscii(s)) {
        if (ascii_ || !(it_ = characterBreaks()))
            return;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&text_, s.data(), static_cast<int64_t>(s.size()), &status);
        it_->setText(&text_, status);
        if (U_FAILURE(status))
            it_ = nullptr;
    }
    Boundaries(const Boundaries&) = delete;
    Boundaries& operator=(const Boundaries&) = delete;
    // A UText still at its initial value may be closed too, so the ASCII path needs no check.
    ~Boundaries() { utext_close(&text_); }

    bool at(std::size_t offset) const {
        // Both ends of the text are boundaries, and offsets past the end are not.
        if (offset == 0 || offset >= s_.size())
            return offset <= s_.size();
        // CR LF is the one pair of ASCII characters that forms a single character.
        if (ascii_)
            return !(s_[offset - 1] == '\r' && s_[offset] == '\n');
        if (!it_) // without break rules, code points stand alone
            return !U8_IS_TRAIL(s_[offset]);
        // The UText was opened on UTF-8, so the iterator counts in bytes like offset.
        return it_->isBoundary(static_cast<int32_t>(offset));
    }

private:
    std::string_view s_;
    bool ascii_;
    // Borrowed from the thread, not owned; null means that at falls back to simpler rules.
    icu::BreakIterator* it_ = nullptr;
    UText text_ = UTEXT_INITIALIZER;
};

} // namespace

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string_view trimmed(std::string_view s) {
    return trimmedWhere(s, isWhiteSpace);
}

std::string_view trimmedSpacesAndTabs(std::string_view s) {
    // Line breaks stay, unlike in trimmed.
    return trimmedWhere(s,
                        [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

bool containsWhiteSpace(std::string_view s) {
    const auto length = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s.data(), i, length, c);
        // Malformed bytes are passed over and the scan goes on.
        if (c >= 0 && isWhiteSpace(c))
            return true;
    }
    return false;
}

bool isLetter(std::string_view character) {
    // Only the first code point counts; marks after it are ignored, and empty text gives false.
    const UChar32 c = character.empty() ? -1 : codePointAt(character, 0);
    return c >= 0 && u_isUAlphabetic(c);
}

bool isNumber(std::string_view character) {
    const UChar32 c = character.empty() ? -1 : codePointAt(character, 0);
    // Any numeric type counts, so "½" is a number as well as "5".
    return c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string composed(std::string_view s) {
    if (isAscii(s))
        return std::string(s);
    return toUtf8(normalized(nfc(), fromUtf8(s)));
}

bool sameText(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    // Two differing ASCII strings are never canonically equal. With one non-ASCII side they can
    // be: the Kelvin sign U+212A composes to "K".
    if (isAscii(a) && isAscii(b))
        return false;
    return composed(a) == composed(b);
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
    if (isAscii(s) && isAscii(prefix))
        return s.starts_with(prefix) && Boundaries(s).at(prefix.size());
    // Composing first lets both spellings of "é" match. The boundary test then refuses a prefix
    // that ends inside a character, such as "x" before "x" with a combining accent.
    const std::string whole = composed(s);
    const std::string start = composed(prefix);
    return std::string_view(whole).starts_with(start) && Boundaries(whole).at(start.size());
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b))
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char x, char y) { return asciiLower(x) == asciiLower(y); });
    // Full folding can change the length, so "ß" equals "ss".
    return caselessKey(a) == caselessKey(b);
}

std::string withoutDiacritics(std::string_view s) {
    if (isAscii(s))
        return std::string(s);
    // Decomposing separates the marks so they can be dropped, and composing rejoins what remains,
    // such as Hangul syllables: "é" becomes "e".
    return toUtf8(normalized(nfc(), droppingDiacritics(normalized(nfd(), fromUtf8(s)))));
}

std::string searchFolded(std::string_view s) {
    if (isAscii(s))
        return lowercased(s);
    icu::UnicodeString u = normalized(nfd(), fromUtf8(s));
    u.foldCase(U_FOLD_CASE_DEFAULT);
    // Folded text is decomposed again before its marks are dropped, as folding may leave composed
    // letters. "É" ends as "e", the same as ASCII "E" on the short path.
    return toUtf8(normalized(nfc(), droppingDiacritics(normalized(nfd(), u))));
}

std::string_view firstCharacter(std::string_view s) {
    if (s.empty())
        return s;
    // An ASCII second byte cannot be a combining mark, so the first character ends before it,
    // except in CR LF. A non-ASCII second byte needs the full rules.
    if (static_cast<unsigned char>(s[0]) < 0x80 &&
        (s.size() == 1 || static_cast<unsigned char>(s[1]) < 0x80))
        return s.substr(0, s.starts_with("\r\n") ? 2 : 1);
    const Boundaries boundaries(s);
    std::size_t end = 1;
    // Ends at s.size() at the latest, which is always a boundary.
    while (!boundaries.at(end))
        ++end;
    return s.substr(0, end);
}

bool isCharacterBoundary(std::string_view s, std::size_t offset) {
    return Boundaries(s).at(offset);
}

// Compares bytes without normalising, so the two spellings of "é" do not match each other. An
// empty needle is found at 0.
std::optional<std::size_t> findCharacters(std::string_view haystack, std::string_view needle) {
    std::optional<Boundaries> boundaries;
    for (std::size_t from = 0;; ++from) {
        const std::size_t at = haystack.find(needle, from);
        if (at == std::string_view::npos)
            return std::nullopt;
        // Set up at the first byte match only, so a search without one costs no break analysis.
        if (!boundaries)
            boundaries.emplace(haystack);
        // Both ends must be boundaries, or "e" would be found inside an "e" with a combining
        // accent.
        if (boundaries->at(at) && boundaries->at(at + needle.size()))
            return at;
        // With the loop's increment the search resumes one byte after the rejected match, so
        // overlapping matches are tried too.
        from = at;
    }
}

std::strong_ordering finderOrder(std::string_view a, std::string_view b) {
    static const std::unique_ptr<icu::Collator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(
            icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            return std::unique_ptr<icu::Collator>();
        // Digits compare by value, which puts "file2" before "file10".
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return c;
    }();
    // A collator is not to be shared between threads while it compares.
    thread_local std::unique_ptr<icu::Collator> collator(prototype ? prototype->clone() : nullptr);
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r = collator->compareUTF8(
            icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status) && r != UCOL_EQUAL)
            return r == UCOL_LESS ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Decides when there is no collator, when it fails or when it finds both equal, so only
    // identical bytes compare as equal.
    return a <=> b;
}

std::vector<std::string> characters(std::string_view s) {
    std::vector<std::string> out;
    const icu::UnicodeString u = fromUtf8(s);
    UErrorCode status = U_ZERO_ERROR;
    // Has an iterator of its own, so it does not disturb a Boundaries in use on the thread.
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without break rules every code point stands alone.
        for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
            out.push_back(toUtf8(u.tempSubStringBetween(i, u.moveIndex32(i, 1))));
        return out;
    }
    // The iterator refers to u, which must stay unchanged until the loop ends.
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(toUtf8(u.tempSubStringBetween(start, end)));
    return out;
}

std::size_t characterCount(std::string_view s) {
    // Builds a string for each character just to count them, so avoid it in tight loops over long
    // text.
    return characters(s).size();
}

std::string lowercased(std::string_view s) {
    if (isAscii(s)) {
        std::string out(s);
        std::transform(out.begin(), out.end(), out.begin(), asciiLower);
        return out;
    }
    // The root locale keeps the result independent of the user's language, for instance of the
    // Turkish rules for "i".
    return toUtf8(fromUtf8(s).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view s) {
    if (isAscii(s)) {
        std::string out(s);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
        return out;
    }
    // The result may be longer than the input: "ß" becomes "SS".
    return toUtf8(fromUtf8(s).toUpper(icu::Locale::getRoot()));
}

// Lowers the rest of each word as well, so "hELLO wORLD" becomes "Hello World".
std::string capitalized(std::string_view s) {
    // No break iterator given: ICU splits at word boundaries.
    return toUtf8(fromUtf8(s).toTitle(nullptr, icu::Locale::getRoot()));
}

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

Regex::Regex(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because destroying an Impl needs its full definition.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

// Clones the compiled pattern, so the copies share nothing. The source must still hold its
// pattern, which one that was moved from does not.
Regex::Regex(const Regex& other)
    : impl_(std::make_unique<Impl>(
          Impl{std::unique_ptr<icu::RegexPattern>(other.impl_->pattern->clone())})) {}

Regex& Regex::operator=(const Regex& other) {
    if (this != &other)
        *this = Regex(other);
    return *this;
}

std::optional<Regex> Regex::compile(std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(fromUtf8(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !p)
        return std::nullopt;
    // Reached only with a pattern that compiled, so a Regex from here has one to search with.
    return Regex(std::make_unique<Impl>(Impl{std::move(p)}));
}

bool Regex::search(std::string_view subject) const {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string rather than copying it, so it is declared first and
    // destroyed last.
    const icu::UnicodeString u = fromUtf8(subject);
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(u, status));
    if (U_FAILURE(status))
        return false;
    const bool found = m->find(status);
    // A failure during matching counts as no match.
    return U_SUCCESS(status) && found;
}

std::optional<std::vector<std::optional<std::string>>>
Regex::firstMatch(std::string_view subject) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString u = fromUtf8(subject);
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(u, status));
    if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status))
        return std::nullopt;
    std::vector<std::optional<std::string>> groups;
    // Group 0 is the whole match, so the list has one entry more than the pattern has groups.
    for (int32_t g = 0; g <= m->groupCount(); ++g) {
        const int32_t start = m->start(g, status);
        if (U_FAILURE(status))
            return std::nullopt;
        // A negative start means the group took no part, which differs from matching empty text:
        // "(a)|(b)" on "b" gives "b", nothing, "b".
        if (start < 0)
            groups.emplace_back();
        else
            groups.emplace_back(toUtf8(m->group(g, status)));
    }
    return groups;
}

namespace {

/// A pattern that is plain text: what it must equal, begin or end with.
struct Literal {
    std::string text;
    bool atStart = false;
    bool atEnd = false;

    bool foundIn(std::string_view s) const {
        // With both anchors the whole subject must equal the text; ends_with alone would accept
        // more.
        if (atStart && atEnd)
            return s == text;
        if (atStart)
            return s.starts_with(text);
        if (atEnd)
            return s.ends_with(text);
        return s.find(text) != std::string_view::npos;
    }
};

bool printableAscii(char c) {
    return c >= 0x20 && c <= 0x7E;
}

/// The text form of a pattern made of printable ASCII characters, each
/// plain or a backslash-quoted punctuation mark, between an optional "^"
/// and an optional "$"; nothing for any other pattern.
std::optional<Literal> literalForm(std::string_view pattern) {
    // An unquoted character from this list sends the pattern to ICU, apart from a leading "^" and
    // a final "$".
    constexpr std::string_view special = "^$.|?*+()[]{}\\";
    Literal l;
    std::size_t i = 0;
    if (pattern.starts_with('^')) {
        l.atStart = true;
        ++i;
    }
    for (; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (!printableAscii(c))
            return std::nullopt;
        if (c == '\\') {
            if (i + 1 == pattern.size())
                return std::nullopt;
            const char quoted = pattern[++i];
            // A backslash before a letter or digit has a meaning of its own, as in "\d", so it is
            // no plain character.
            if (!printableAscii(quoted) || std::isalnum(static_cast<unsigned char>(quoted)))
                return std::nullopt;
            l.text += quoted;
        } else if (c == '$' && i + 1 == pattern.size()) {
            // Only an unquoted "$" at the very end gets here. "^a\.b$" yields the text "a.b" with
            // both flags set, while "a$b" has no literal form.
            l.atEnd = true;
        } else if (special.find(c) != std::string_view::npos) {
            return std::nullopt;
        } else {
            l.text += c;
        }
    }
    return l;
}

/// A pattern as `regexSearch` keeps it.
struct KeptPattern {
    std::optional<Literal> literal;
    /// Compiled when first needed; null when the pattern does not compile.
    bool compiled = false;
    // The matcher refers to the pattern, so it is declared after it and destroyed before it.
    std::unique_ptr<icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

struct StringHash {
    using is_transparent = void;
    // Together with equal_to<> this lets find take a string_view without building a string for
    // each lookup.
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

} // namespace

// Tries plain text comparison first and falls back to an ICU matcher kept for the pattern. A
// pattern that does not compile finds nothing, like one without a match.
bool regexSearch(std::string_view pattern, std::string_view subject) {
    // Plenty for every app list of a user's settings; a process that sees
    // more distinct patterns starts afresh rather than grow without bound.
    constexpr std::size_t keptAtMost = 4096;
    static std::mutex mutex;
    static std::unordered_map<std::string, KeptPattern, StringHash, std::equal_to<>> kept;

    // Held to the end, since the matcher carries state between calls and clearing the table would
    // destroy an entry in use.
    std::lock_guard lock(mutex);
    auto it = kept.find(pattern);
    if (it == kept.end()) {
        if (kept.size() >= keptAtMost)
            kept.clear();
        it = kept.try_emplace(std::string(pattern)).first;
        it->second.literal = literalForm(pattern);
    }
    KeptPattern& p = it->second;
    // A subject with a line break or a non-ASCII character could meet "$"
    // or the characters in ways plain text comparison does not know.
    if (p.literal && std::ranges::all_of(subject, printableAscii))
        return p.literal->foundIn(subject);

    UErrorCode status = U_ZERO_ERROR;
    if (!p.compiled) {
        // Set before compiling, so a pattern that fails is tried once and later calls go straight
        // to false.
        p.compiled = true;
        UParseError parseError{};
        p.pattern.reset(icu::RegexPattern::compile(fromUtf8(pattern), 0, parseError, status));
        if (U_SUCCESS(status) && p.pattern)
            p.matcher.reset(p.pattern->matcher(status));
        if (U_FAILURE(status) || !p.matcher) {
            p.matcher.reset();
            p.pattern.reset();
        }
    }
    if (!p.matcher)
        return false;
    status = U_ZERO_ERROR;
    const icu::UnicodeString u = fromUtf8(subject);
    // The matcher still points at u after the return, when u is gone, so each call must reset it
    // before searching.
    p.matcher->reset(u);
    const bool found = p.matcher->find(status);
    return U_SUCCESS(status) && found;
}

std::string uuidString() {
    // One engine per thread needs no lock, and each is seeded from the random device on first use.
    thread_local std::mt19937_64 engine{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    std::array<unsigned char, 16> b{};
    // Two draws of 64 bits fill the 16 bytes, each lowest byte first.
    for (std::size_t i = 0; i < b.size(); i += 8) {
        const std::uint64_t r = engine();
        for (std::size_t k = 0; k < 8; ++k)
            b[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    // Only the upper bits change, so 0xA7 becomes 0x47 here, and below 0xFF becomes 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // Room for 32 hex digits, 4 hyphens and the terminator.
    char out[37];
    std::snprintf(out, sizeof out,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

} // namespace dovrane::text
