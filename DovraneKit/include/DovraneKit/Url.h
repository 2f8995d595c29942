#pragma once

// URLs as the launcher models hand them to the main app to open: a web page,
// a system settings pane, a file or folder, an application bundle.

#include <optional>
#include <string>
#include <string_view>

namespace dovrane {

/// A URL, kept as the text it was written as. Plain value; two URLs are equal
/// when their texts are.
class Url {
public:
    /// The URL written as `text`, or nothing when `text` is no URL.
    ///
    /// The rule: `text` is not empty, every character is one of RFC 3986
    /// (the unreserved letters, digits, "-", ".", "_", "~"; the delimiters
    /// ":/?#[]@!$&'()*+,;="; and "%"), and every "%" begins an escape of two
    /// hexadecimal digits. So white space, quotes, "<", ">", "\", "^", "`",
    /// "{", "|", "}", control and non-ASCII characters, and a stray "%" make
    /// text no URL. The rule checks characters, not the grammar's structure;
    /// a scheme is not required, so callers that want one check for it.
    static std::optional<Url> parse(std::string_view text);

    /// The file URL of the absolute path `path`: "file://" and the path, its
    /// characters outside the path-safe set of RFC 3986 percent-encoded as
    /// UTF-8; a folder's URL ends in "/".
    static Url fileURL(std::string_view path, bool isDirectory);

    /// The URL as text.
    const std::string& string() const { return text_; }
    /// A file URL's path, percent-decoded, without a trailing "/" (but
    /// "/" itself); none for any other URL.
    std::optional<std::string> filePath() const;

    /// The scheme in lower case, or "" when the URL has none.
    std::string scheme() const;

    friend bool operator==(const Url&, const Url&) = default;

private:
    explicit Url(std::string text)
        : text_(std::move(text)) {}
    std::string text_;
};

} // namespace dovrane
