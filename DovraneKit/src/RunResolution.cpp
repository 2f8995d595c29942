#include "DovraneKit/RunResolution.h"

#include "DovraneKit/Text.h"

#include <algorithm>

namespace dovrane {

namespace {

constexpr std::size_t maxHistory = 26;
constexpr std::size_t maxEntryLength = 300;
constexpr std::size_t maxCompletions = 8;

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The app under `key`. Keys built from names on disk may be decomposed
/// ("é" as "e" and an accent) where the typed text is not, so a miss on a
/// non-ASCII key looks again under canonical equivalence.
const Url* appNamed(const RunWorld& world, std::string_view key) {
    if (auto it = world.apps.find(key); it != world.apps.end())
        return &it->second;
    if (text::isAscii(key))
        return nullptr;
    for (const auto& [name, url] : world.apps) {
        if (!text::isAscii(name) && text::sameText(name, key))
            return &url;
    }
    return nullptr;
}

/// The folder holding `path`, as the path with its last component removed.
std::string parentFolder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

/// The byte offset of the last character of `s` that is exactly `c`.
std::optional<std::size_t> lastCharacter(std::string_view s, char c) {
    const std::size_t at = s.rfind(c);
    if (at == std::string_view::npos || text::isAscii(s))
        return at == std::string_view::npos ? std::nullopt : std::optional(at);
    // A combining mark after it would make it part of another character.
    std::optional<std::size_t> found;
    std::size_t offset = 0;
    for (const std::string& ch : text::characters(s)) {
        if (ch.size() == 1 && ch[0] == c)
            found = offset;
        offset += ch.size();
    }
    return found;
}

/// Whether the lowercase form of `name` begins with `lowerPrefix` (already
/// lowercase). Entries of a large folder come through here, so plain ASCII
/// names are compared in place rather than lowercased first.
bool lowercaseBegins(std::string_view name, std::string_view lowerPrefix) {
    if (text::isAscii(name) && text::isAscii(lowerPrefix)) {
        if (name.size() < lowerPrefix.size())
            return false;
        for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
            const char c = name[i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lowerPrefix[i])
                return false;
        }
        return text::isCharacterBoundary(name, lowerPrefix.size());
    }
    return text::hasPrefix(text::lowercased(name), lowerPrefix);
}

} // namespace

const std::map<std::string, std::string, std::less<>>& RunAliases::table() {
    static const std::map<std::string, std::string, std::less<>> aliases{
        {"notepad", "com.apple.TextEdit"},
        {"write", "com.apple.TextEdit"},
        {"wordpad", "com.apple.TextEdit"},
        {"calc", "com.apple.calculator"},
        {"cmd", "com.apple.Terminal"},
        {"powershell", "com.apple.Terminal"},
        {"terminal", "com.apple.Terminal"},
        {"control", "com.apple.systempreferences"},
        {"explorer", "com.apple.finder"},
        {"taskmgr", "com.apple.ActivityMonitor"},
        {"mspaint", "com.apple.Preview"},
        {"snippingtool", "com.apple.screenshot.launcher"},
        {"msinfo32", "com.apple.SystemProfiler"},
        {"eventvwr", "com.apple.Console"},
        {"diskmgmt.msc", "com.apple.DiskUtility"},
        {"ncpa.cpl", "x-apple.systempreferences:com.apple.Network-Settings.extension"},
        {"appwiz.cpl", "file:///Applications/"},
    };
    return aliases;
}

const std::set<std::string, std::less<>>& RunAliases::tlds() {
    static const std::set<std::string, std::less<>> labels{
        "com", "org", "net",  "io", "app", "dev", "co", "uk", "gov", "edu", "ai",
        "me",  "tv",  "info", "eu", "de",  "fr",  "es", "it", "nl",  "ie",
    };
    return labels;
}

RunTarget resolveRun(std::string_view text, const RunWorld& world) {
    const std::string_view trimmed = text::trimmed(text);
    if (trimmed.empty())
        return runtarget::Empty{};

    // The whole text is the key, so a command name with an argument is no alias.
    const auto& aliases = RunAliases::table();
    if (auto alias = aliases.find(text::lowercased(trimmed)); alias != aliases.end()) {
        const std::string& target = alias->second;
        if (target.find(':') != std::string::npos) {
            if (auto url = Url::parse(target))
                return runtarget::Open{*url};
        }
        if (const Url* app = appNamed(world, text::lowercased(target)))
            return runtarget::App{*app};
        // An alias whose app is not installed is tried as ordinary text.
    }

    if (auto scheme = runScheme(trimmed); scheme && world.handlesScheme(*scheme)) {
        if (auto url = Url::parse(trimmed))
            return runtarget::Open{*url};
    }

    if (auto target = pathOrApp(trimmed, world))
        return *target;

    if (auto args = splitArguments(trimmed, world.home)) {
        // One word that differs from the text was quoted or escaped: a path
        // with spaces, say, which is opened rather than run.
        if (args->size() == 1 && !text::sameText(args->front(), trimmed)) {
            if (auto target = pathOrApp(args->front(), world))
                return *target;
        }
        if (!args->empty()) {
            if (auto executable = commandPath(args->front(), world.isExecutable)) {
                args->erase(args->begin());
                return runtarget::Command{std::move(*executable), std::move(*args)};
            }
        }
    }

    if (auto url = webAddress(trimmed))
        return runtarget::Open{*url};

    return runtarget::NotFound{std::string(trimmed)};
}

std::optional<std::string> runScheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAsciiLetter(text.front()))
        return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    for (const char c : scheme) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '.' && c != '-')
            return std::nullopt;
    }
    // A ":" carrying a combining mark is another character; the scheme would
    // then have to run past it, through a character that no scheme holds.
    if (!text::isCharacterBoundary(text, colon + 1))
        return std::nullopt;
    return text::lowercased(scheme);
}

std::optional<std::string> expandRunPath(std::string_view path, std::string_view home) {
    const std::string parent = parentFolder(home);
    const std::pair<std::string_view, std::string_view> prefixes[] = {
        {"~", home}, {"..", parent}, {".", home}};
    for (const auto& [prefix, replacement] : prefixes) {
        if (path == prefix)
            return std::string(replacement);
        if (path.starts_with(prefix) && path.substr(prefix.size()).starts_with('/') &&
            text::isCharacterBoundary(path, prefix.size() + 1))
            return std::string(replacement) + std::string(path.substr(prefix.size()));
    }
    if (path.starts_with('/'))
        return std::string(path);
    return std::nullopt;
}

std::optional<RunTarget> pathOrApp(std::string_view text, const RunWorld& world) {
    if (auto path = expandRunPath(text, world.home); path && world.exists(*path)) {
        if (world.isExecutable(*path))
            return runtarget::Command{*path, {}};
        return runtarget::Open{Url::fileURL(*path, path->ends_with('/'))};
    }
    std::string name = text::lowercased(text);
    if (name.ends_with(".app"))
        name.resize(name.size() - 4);
    if (const Url* app = appNamed(world, name))
        return runtarget::App{*app};
    return std::nullopt;
}

std::optional<std::string> commandPath(std::string_view name, const RunWorld::Test& isExecutable) {
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    if (name.find('/') == std::string_view::npos) {
        for (const std::string_view folder : RunAliases::commandDirs) {
            std::string candidate = std::string(folder) + "/" + std::string(name);
            if (isExecutable(candidate))
                return candidate;
        }
        return std::nullopt;
    }
    // A relative path with a "/" is refused: there is no working folder.
    if (name.starts_with('/') && isExecutable(std::string(name)))
        return std::string(name);
    return std::nullopt;
}

std::optional<Url> webAddress(std::string_view text) {
    if (text::containsWhiteSpace(text))
        return std::nullopt;
    const std::string lower = text::lowercased(text);
    const std::string_view host = std::string_view(lower).substr(0, lower.find_first_of("/:?#"));

    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        const std::size_t dot = host.find('.', start);
        labels.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (labels.size() < 2)
        return std::nullopt;
    for (const std::string_view label : labels) {
        if (label.empty() || !std::all_of(label.begin(), label.end(), [](char c) {
                return isAsciiLetter(c) || isAsciiDigit(c) || c == '-';
            }))
            return std::nullopt;
    }
    if (!host.starts_with("www.") && !RunAliases::tlds().contains(labels.back()))
        return std::nullopt;
    return Url::parse("https://" + std::string(text));
}

std::optional<std::vector<std::string>> splitArguments(std::string_view line,
                                                       std::string_view home) {
    std::vector<std::string> words;
    std::string word;
    char quote = 0; // the quote that opened the current quoted run, or 0
    bool escaped = false;
    bool started = false; // the word exists, even if empty ("" is a word)
    bool tilde = false;   // the word began with an unquoted, unescaped "~"

    auto finish = [&] {
        if (tilde && (word == "~" || word.starts_with("~/")))
            word.replace(0, 1, home);
        words.push_back(std::move(word));
        word.clear();
        started = false;
        tilde = false;
    };

    // Characters as people see them: a quote or backslash carrying a
    // combining mark is an ordinary character, and "\r\n" is no separator.
    for (const std::string& c : text::characters(line)) {
        const char one = c.size() == 1 ? c[0] : 0;
        if (escaped) {
            if (quote && one != '"' && one != '\\')
                word += '\\';
            word += c;
            escaped = false;
        } else if (quote) {
            if (one == quote)
                quote = 0;
            else if (one == '\\' && quote == '"')
                escaped = true;
            else
                word += c;
        } else if (one == '\\') {
            escaped = true;
            started = true;
        } else if (one == '"' || one == '\'') {
            quote = one;
            started = true;
        } else if (one == ' ' || one == '\t' || one == '\n') {
            if (started)
                finish();
        } else {
            if (!started)
                tilde = one == '~';
            word += c;
            started = true;
        }
    }
    if (quote || escaped)
        return std::nullopt;
    if (started)
        finish();
    return words;
}

std::string browsedEntry(std::string_view path, std::string_view home) {
    std::string shown;
    if (!home.empty() && path == home)
        shown = "~";
    else if (!home.empty() && path.starts_with(home) && path.substr(home.size()).starts_with('/'))
        shown = "~" + std::string(path.substr(home.size()));
    else
        shown = std::string(path);
    if (shown.find_first_of(" \t'\"\\") == std::string::npos)
        return shown;
    std::string quoted = "\"";
    for (const char c : shown) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

std::vector<std::string> remembering(std::string_view entry,
                                     const std::vector<std::string>& history) {
    const std::string_view t = text::trimmed(entry);
    if (t.empty() || (t.size() > maxEntryLength && text::characterCount(t) > maxEntryLength))
        return history;
    std::vector<std::string> result{std::string(t)};
    for (const std::string& old : history) {
        if (result.size() == maxHistory)
            break;
        if (!text::equalIgnoringCase(old, t))
            result.push_back(old);
    }
    return result;
}

std::vector<std::string> runCompletions(std::string_view text,
                                        const std::vector<std::string>& history,
                                        std::string_view home, const RunListing& listing) {
    std::vector<std::string> result;
    std::vector<std::string> seen; // lowercase forms of `result`, composed
    auto offer = [&](std::string candidate) {
        std::string key = text::composed(text::lowercased(candidate));
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            return;
        seen.push_back(std::move(key));
        result.push_back(std::move(candidate));
    };

    const std::string lower = text::lowercased(text);
    for (const std::string& entry : history) {
        if (result.size() == maxCompletions)
            return result;
        if (lowercaseBegins(entry, lower))
            offer(entry);
    }
    if (result.size() == maxCompletions)
        return result;

    const std::optional<std::size_t> slash = lastCharacter(text, '/');
    if (!slash)
        return result;
    const std::string_view dirPart = text.substr(0, *slash + 1);
    const std::string namePart = text::lowercased(text.substr(*slash + 1));
    const std::optional<std::string> dir = expandRunPath(dirPart, home);
    if (!dir)
        return result;

    // Hidden entries appear only once the user types the dot.
    const bool showHidden = namePart.starts_with('.');
    std::vector<std::string> matches;
    for (std::string& name : listing(*dir)) {
        if ((showHidden || !name.starts_with('.')) && lowercaseBegins(name, namePart))
            matches.push_back(std::move(name));
    }

    // Only the first few in Finder's order are wanted, so a large folder is
    // never sorted whole: each round picks the next few that could still fill
    // the list (fewer are kept when some turn out to be duplicates).
    auto before = [](const std::string& a, const std::string& b) {
        return text::finderOrder(a, b) < 0;
    };
    for (auto next = matches.begin(); next != matches.end() && result.size() < maxCompletions;) {
        const auto wanted = static_cast<std::ptrdiff_t>(maxCompletions - result.size());
        const auto end = next + std::min(wanted, matches.end() - next);
        std::partial_sort(next, end, matches.end(), before);
        for (; next != end; ++next)
            offer(std::string(dirPart) + *next);
    }
    return result;
}

} // namespace dovrane
