/*
 * Answers a fixed set of one-line AppleScript commands to Finder and System Events, matched by
 * their text with no general parser. Power commands go to the world as `systemEvents.tell`. Finder
 * commands that carry a path first check it on the real file system, then go to the world through
 * the `finder.*` calls. Each outcome, syntax errors included, comes back as a status, output and
 * error text.
 */
#include "sim/AppleScript.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace sim {

using dovrane::Json;

namespace {

// Spacing and case must match exactly. The trailing space belongs to the prefix, so what remains
// starts at the command itself.
constexpr std::string_view tellFinder = "tell application \"Finder\" to ";
constexpr std::string_view tellSystemEvents = "tell application \"System Events\" to ";

/// Reads an AppleScript string literal whose opening quote has been read;
/// `rest` moves past the closing quote.
std::optional<std::string> literal(std::string_view& rest) {
    // Collects the unescaped text. From `a\"b" as alias)` it returns `a"b` and leaves ` as alias)`
    // in `rest`; on failure `rest` is not moved.
    std::string text;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '"') {
            rest.remove_prefix(i + 1);
            return text;
        }
        if (c == '\\') {
            // A backslash at the very end has nothing to escape, and stopping here keeps the next
            // read within the text.
            if (++i == rest.size())
                return std::nullopt;
            switch (rest[i]) {
            case '\\':
            case '"':
                text += rest[i];
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            // An escape not listed above refuses the whole literal; it is not kept as written.
            default:
                return std::nullopt;
            }
            continue;
        }
        text += c;
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}

/// `prefix` "<path>" `suffix`, exactly: the path.
std::optional<std::string> pathBetween(std::string_view command, std::string_view prefix,
                                       std::string_view suffix) {
    // `prefix` has to end with the opening quote, because `literal` starts just after it.
    if (!command.starts_with(prefix))
        return std::nullopt;
    command.remove_prefix(prefix.size());
    auto path = literal(command);
    // The suffix must be all that is left, so extra text after the command refuses it. An empty
    // path passes here and is turned down later by `exists`.
    if (!path || command != suffix)
        return std::nullopt;
    return path;
}

// For a missing /x the error text is "execution error: File /x wasn’t found. (-43)" and a line
// feed.
ScriptResult scriptFailure(const std::string& message, int number) {
    return {1, "", "execution error: " + message + " (" + std::to_string(number) + ")\n"};
}

/// How AppleScript shows a Finder item: `folder Docs of folder ann of ...`.
std::string itemText(const std::filesystem::path& path) {
    // Callers check that the path exists first; one that did not would be shown as a document
    // file.
    std::string text = std::filesystem::is_directory(path) ? "folder " : "document file ";
    text += path.filename().string();
    // Climbs until only the root is left, which has no relative part: /Users/ann/a.txt gives
    // "document file a.txt of folder ann of folder Users of startup disk".
    for (std::filesystem::path p = path.parent_path(); p.has_relative_path(); p = p.parent_path())
        text += " of folder " + p.filename().string();
    return text + " of startup disk";
}

/// The world's answer, or the error it gave.
std::optional<std::string> worldError(const Json& answer) {
    // An answer that is no object, or has no "error" member, counts as success.
    if (answer.is_object() && answer.contains("error"))
        return answer.at("error").get<std::string>();
    return std::nullopt;
}

} // namespace

ScriptResult runAppleScript(const std::string& source, const WorldCall& world) {
    std::string_view command(source);
    if (command.starts_with(tellSystemEvents)) {
        // The session's power commands: recorded, answered with the status
        // the world was told to give.
        const std::string verb(command.substr(tellSystemEvents.size()));
        // Only these four verbs reach the world; the comparison covers the whole remainder, so
        // "sleep now" is a syntax error.
        if (verb != "log out" && verb != "sleep" && verb != "restart" && verb != "shut down")
            return {1, "", "syntax error: Expected end of line but found identifier. (-2741)\n"};
        const Json answer = world("systemEvents.tell", Json{{"verb", verb}});
        // An answer without a status means success. A status other than 0 is returned as it is,
        // not turned into 1.
        const int status = answer.is_object() ? answer.value("status", 0) : 0;
        if (status != 0)
            return {status, "",
                    "execution error: System Events got an error: Can’t " + verb + ". (-1708)\n"};
        return {};
    }
    if (!command.starts_with(tellFinder))
        return {1, "", "syntax error: A identifier can’t go after this identifier. (-2740)\n"};
    command.remove_prefix(tellFinder.size());

    // Asks the world anew on each call. Any error it reports gives no folder, which the commands
    // below present as a missing window.
    const auto frontFolder = [&]() -> std::optional<std::string> {
        const Json answer = world("finder.target", Json::object());
        if (worldError(answer))
            return std::nullopt;
        return answer.value("folder", "");
    };
    const auto noWindow = [] {
        return scriptFailure("Finder got an error: Can’t get Finder window 1. Invalid index.",
                             -1719);
    };
    const auto missing = [](const std::string& path) {
        return scriptFailure("File " + path + " wasn’t found.", -43);
    };
    // The overload with an error code returns false where the other would throw, so a path that
    // cannot be examined counts as missing.
    const auto exists = [](const std::string& path) {
        std::error_code error;
        return !path.empty() && std::filesystem::exists(path, error);
    };

    if (command == "update (target of Finder window 1)") {
        const auto folder = frontFolder();
        if (!folder)
            return noWindow();
        world("finder.update", Json{{"path", *folder}});
        return {};
    }
    // The root already ends with a slash and stays "/", while /tmp becomes "/tmp/".
    if (command == "return POSIX path of (target of Finder window 1 as alias)") {
        const auto folder = frontFolder();
        if (!folder)
            return noWindow();
        // A folder's POSIX path ends with a slash.
        return {0, *folder + (folder->ends_with('/') ? "" : "/") + "\n", ""};
    }
    if (const auto path = pathBetween(command, "update (POSIX file \"", " as alias)")) {
        // A path that does not exist is refused without asking the world; an error from the world
        // gives the same message.
        if (!exists(*path) || worldError(world("finder.update", Json{{"path", *path}})))
            return missing(*path);
        return {};
    }
    if (const auto path = pathBetween(command, "set selection to {(POSIX file \"", " as alias)}")) {
        if (!exists(*path))
            return missing(*path);
        if (const auto error = worldError(world("finder.select", Json{{"paths", {*path}}})))
            return scriptFailure("Finder got an error: " + *error + ".", -10000);
        return {0, itemText(*path) + "\n", ""};
    }
    if (const auto path =
            pathBetween(command, "set target of Finder window 1 to (POSIX file \"", " as alias)")) {
        if (!exists(*path))
            return missing(*path);
        // The folder itself is not needed, only whether there is a window to point elsewhere. As
        // this comes after the path check, a missing path is reported ahead of a missing window.
        if (!frontFolder())
            return noWindow();
        if (const auto error = worldError(world("finder.setTarget", Json{{"folder", *path}})))
            return scriptFailure("Finder got an error: " + *error + ".", -10000);
        return {0, itemText(*path) + "\n", ""};
    }
    // Finder commands of no known form end here, as do those whose path literal `pathBetween`
    // could not read.
    return {1, "", "syntax error: Expected end of line but found unknown token. (-2741)\n"};
}

} // namespace sim
