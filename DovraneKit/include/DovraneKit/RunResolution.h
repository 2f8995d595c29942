#pragma once

// What the Run box does with typed text: an app, a document or folder, a web
// address, a command with its arguments, or nothing (`resolveRun`); plus the
// shell-like splitting of a command line, the history of what worked and the
// completions under the field.
//
// Everything here is pure: questions about the machine go through the
// closures of `RunWorld`, which the caller supplies, and the caller carries
// out the `RunTarget`. Any thread may call; the closures must allow that.

#include "DovraneKit/Url.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovrane {

namespace runtarget {
/// Launch, or bring forward, the app whose bundle this is.
struct App {
    Url url;
    friend bool operator==(const App&, const App&) = default;
};
/// Open with the system's default handler: a web page, a settings pane, a
/// file or a folder.
struct Open {
    Url url;
    friend bool operator==(const Open&, const Open&) = default;
};
/// Start `executable` (an absolute path) with `arguments`. It is started
/// directly, never through a shell: the arguments stay the separate words
/// they were split into and are never joined back into a command line.
struct Command {
    std::string executable;
    std::vector<std::string> arguments;
    friend bool operator==(const Command&, const Command&) = default;
};
/// Nothing matched; `text` is the trimmed text, for the message.
struct NotFound {
    std::string text;
    friend bool operator==(const NotFound&, const NotFound&) = default;
};
/// The text was empty or white space only; nothing to do.
struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
};
} // namespace runtarget

/// What the typed text resolved to.
using RunTarget = std::variant<runtarget::App, runtarget::Open, runtarget::Command,
                               runtarget::NotFound, runtarget::Empty>;

/// What `resolveRun` may ask of the machine. The caller builds it (and may
/// keep it across calls); the closures are called on the resolving thread,
/// whichever that is.
struct RunWorld {
    /// A question about an absolute path, or about a URL scheme.
    using Test = std::function<bool(const std::string&)>;

    RunWorld(std::string home, std::map<std::string, Url, std::less<>> apps, Test exists,
             Test isExecutable, Test handlesScheme)
        : home(std::move(home))
        , apps(std::move(apps))
        , exists(std::move(exists))
        , isExecutable(std::move(isExecutable))
        , handlesScheme(std::move(handlesScheme)) {}

    /// The user's home folder, absolute, without a trailing "/".
    std::string home;
    /// Installed apps' bundle URLs, keyed both by lowercased display name
    /// (without ".app") and by lowercased bundle identifier.
    std::map<std::string, Url, std::less<>> apps;
    /// Whether a file or folder exists at an absolute path.
    Test exists;
    /// Whether an absolute path names a file the user may execute (a folder
    /// never counts).
    Test isExecutable;
    /// Whether some app opens URLs of this scheme (lower case, no ":").
    Test handlesScheme;
};

/// The Windows names the Run box knows, and where it looks for commands.
struct RunAliases {
    /// Lowercase Windows command name → a bundle identifier, or a URL when
    /// the value contains ":".
    static const std::map<std::string, std::string, std::less<>>& table();
    /// The last labels that make a dotted name a web address.
    static const std::set<std::string, std::less<>>& tlds();
    /// The folders searched for a bare command name, in order.
    static constexpr std::array<std::string_view, 6> commandDirs{
        "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"};
};

/// What `text` means, tried in this order: empty; a Windows alias; a URL
/// whose scheme some app handles; the whole text as a path or an app name; a
/// command line (a quoted path or app, else a command with arguments); a web
/// address; else not found.
RunTarget resolveRun(std::string_view text, const RunWorld& world);

/// The words of a command line, split as a shell would split them without
/// expanding anything but a leading "~" or "~/": quotes group, a backslash
/// escapes, spaces, tabs and line feeds separate. Nothing when a quote is
/// left open or the text ends in a lone backslash.
std::optional<std::vector<std::string>> splitArguments(std::string_view line,
                                                       std::string_view home);

/// The history (newest first) after `entry` ran successfully: the trimmed
/// entry first, without older entries equal to it ignoring case, at most 26.
/// An entry that is empty when trimmed or longer than 300 characters leaves
/// the history as it was.
std::vector<std::string> remembering(std::string_view entry,
                                     const std::vector<std::string>& history);

/// What the field shows for a path chosen with Browse: the home folder as
/// "~" (and as the start of a path inside it), quoted when the path holds a
/// space, a tab, a quote or a backslash, with `"` and `\` escaped inside the
/// quotes, so that `splitArguments` gives the path back as one word.
std::string browsedEntry(std::string_view path, std::string_view home);

/// Lists a folder: given an absolute folder path ending in "/", the names of
/// its entries (none for a folder that is missing or unreadable).
using RunListing = std::function<std::vector<std::string>(const std::string&)>;

/// At most 8 completions of `text`: matching history entries in history
/// order, then, when the text holds a "/", the matching entries of the folder
/// it names in Finder's order. `listing` is called at most once.
std::vector<std::string> runCompletions(std::string_view text,
                                        const std::vector<std::string>& history,
                                        std::string_view home, const RunListing& listing);

// The steps of `resolveRun`, each usable on its own.

/// The scheme of `text` by the rule of RFC 3986, in lower case: what comes
/// before the first ":", when it is an ASCII letter followed by ASCII
/// letters, digits, "+", "." and "-".
std::optional<std::string> runScheme(std::string_view text);

/// `path` made absolute: "~" and "." stand for the home folder, ".." for its
/// parent, alone or before a "/"; an absolute path stays; anything else is
/// nothing (relative names never resolve against a working folder).
std::optional<std::string> expandRunPath(std::string_view path, std::string_view home);

/// `text` as an existing path (a command when executable, else opened), or
/// as the name of an installed app, with or without ".app".
std::optional<RunTarget> pathOrApp(std::string_view text, const RunWorld& world);

/// The executable a command name stands for: a bare name is looked up in
/// `RunAliases::commandDirs`; a name with a "/" must be an absolute path.
std::optional<std::string> commandPath(std::string_view name, const RunWorld::Test& isExecutable);

/// "https://" and `text` as typed, when `text` is a dotted host name (with
/// an optional port, path, query or fragment) that begins "www." or ends in
/// a label of `RunAliases::tlds`.
std::optional<Url> webAddress(std::string_view text);

} // namespace dovrane
