#pragma once

// Text helpers over ICU. Strings are UTF-8 throughout the library.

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

/// A compiled ICU regular expression. Searches are unanchored and
/// case-sensitive. Compile once and search often: searching allocates no
/// pattern state of its own beyond ICU's matcher.
class Regex {
public:
    /// Nothing when the pattern does not compile.
    static std::optional<Regex> compile(std::string_view pattern);

    /// Whether the pattern occurs anywhere in `subject`.
    bool search(std::string_view subject) const;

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

/// One-off search; an invalid pattern finds nothing.
bool regexSearch(std::string_view pattern, std::string_view subject);

/// A new random (version 4) UUID as upper-case text, 8-4-4-4-12.
std::string uuidString();

} // namespace dovrane::text
