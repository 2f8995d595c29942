#include "DovraneKit/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdio>
#include <random>

namespace dovrane::text {

namespace {

icu::UnicodeString fromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

} // namespace

std::vector<std::string> characters(std::string_view s) {
    std::vector<std::string> out;
    const icu::UnicodeString u = fromUtf8(s);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without break rules every code point stands alone.
        for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
            out.push_back(toUtf8(u.tempSubStringBetween(i, u.moveIndex32(i, 1))));
        return out;
    }
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(toUtf8(u.tempSubStringBetween(start, end)));
    return out;
}

std::size_t characterCount(std::string_view s) {
    return characters(s).size();
}

std::string lowercased(std::string_view s) {
    return toUtf8(fromUtf8(s).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view s) {
    return toUtf8(fromUtf8(s).toUpper(icu::Locale::getRoot()));
}

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

Regex::Regex(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Regex::Regex(const Regex& other)
    : impl_(std::make_unique<Impl>(Impl{std::unique_ptr<icu::RegexPattern>(
          other.impl_->pattern->clone())})) {}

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
    return Regex(std::make_unique<Impl>(Impl{std::move(p)}));
}

bool Regex::search(std::string_view subject) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString u = fromUtf8(subject);
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(u, status));
    if (U_FAILURE(status))
        return false;
    const bool found = m->find(status);
    return U_SUCCESS(status) && found;
}

bool regexSearch(std::string_view pattern, std::string_view subject) {
    auto re = Regex::compile(pattern);
    return re && re->search(subject);
}

std::string uuidString() {
    thread_local std::mt19937_64 engine{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    std::array<unsigned char, 16> b{};
    for (std::size_t i = 0; i < b.size(); i += 8) {
        const std::uint64_t r = engine();
        for (std::size_t k = 0; k < 8; ++k)
            b[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    char out[37];
    std::snprintf(out, sizeof out,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

} // namespace dovrane::text
