/*
 * Checks URL text, builds file URLs from paths and turns them back into paths. Parsing keeps
 * accepted text unchanged, while building escapes the path byte by byte; both end in the same
 * stored string, which the path and scheme readers then scan on demand. Reading a path depends on
 * the scheme reader to recognise a file URL in upper or lower case.
 */
#include "DovraneKit/Url.h"

#include <cassert>
#include <string_view>

namespace dovrane {

namespace {

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUrlCharacter(char c) {
    return isAsciiAlnum(c) ||
           std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

/// The characters a file URL's path keeps as they are (Foundation's
/// path-allowed set, which also escapes ";").
bool isPathSafe(char c) {
    return isAsciiAlnum(c) ||
           std::string_view("-._~!$&'()*+,=:@/").find(c) != std::string_view::npos;
}

} // namespace

// Checks characters and escapes, not structure: "a/b" is accepted, and its scheme then reads as
// empty.
std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" is refused and "%41" passes.
            if (i + 2 >= text.size())
                return std::nullopt;
            if (!isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return std::nullopt;
            i += 2;
        } else if (!isUrlCharacter(c)) {
            return std::nullopt;
        }
    }
    return Url(std::string(text));
}

Url Url::fileURL(std::string_view path, bool isDirectory) {
    assert(path.starts_with('/') && "a file URL is made of an absolute path");
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    out.reserve(out.size() + path.size() + 1);
    for (const char c : path) {
        if (isPathSafe(c)) {
            out += c;
        } else {
            // A plain char may be negative, and its shifted value would then index outside the hex
            // table. The byte 0xC3 becomes "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    if (isDirectory && !out.ends_with('/'))
        out += '/';
    return Url(std::move(out));
}

std::optional<std::string> Url::filePath() const {
    constexpr std::string_view prefix = "file://";
    if (text_.size() < prefix.size() || scheme() != "file" ||
        std::string_view(text_).substr(4, 3) != "://")
        return std::nullopt;
    std::string_view encoded = std::string_view(text_).substr(prefix.size());
    // "file://localhost/..." names this machine too.
    if (encoded.starts_with("localhost/"))
        encoded.remove_prefix(9);
    // Removing nine characters above leaves the slash after "localhost" in place. Text that still
    // starts with something else names another host and has no path here.
    if (!encoded.starts_with('/'))
        return std::nullopt;
    // The query and fragment are cut before decoding, so an escaped "%3F" survives as a question
    // mark in the path.
    encoded = encoded.substr(0, encoded.find_first_of("?#"));
    // Setting bit 0x20 lowers a letter, so "A" and "a" both give 10. "%41" decodes to 4 * 16 + 1 =
    // 65.
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size() && isHexDigit(encoded[i + 1]) &&
            isHexDigit(encoded[i + 2])) {
            path += char(value(encoded[i + 1]) * 16 + value(encoded[i + 2]));
            i += 2;
        } else {
            path += encoded[i];
        }
    }
    // Drops the slash that marks a directory, yet leaves the root as "/".
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

std::string Url::scheme() const {
    const std::size_t colon = text_.find(':');
    // A scheme has to start with a letter, so "1a:" has none.
    if (colon == std::string::npos || colon == 0 || !isAsciiAlnum(text_[0]) ||
        (text_[0] >= '0' && text_[0] <= '9'))
        return {};
    std::string out;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text_[i];
        if (!isAsciiAlnum(c) && c != '+' && c != '.' && c != '-')
            return {};
        out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return out;
}

} // namespace dovrane
