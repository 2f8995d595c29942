/*
 * Runs a single Finder command in a child osascript and hands back what it printed; callers escape
 * a path first, then join it into the command.
 */
#include "FinderScript.h"

#include "mac/Process.h"

#include <QString>

namespace dovrane::keys {

std::string scriptLiteral(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else
            escaped += c;
    }
    return escaped;
}

std::optional<std::string> finderScript(const std::string& script) {
    mac::LaunchSpec launch("/usr/bin/osascript",
                           {"-e", "tell application \"Finder\" to " + script});
    launch.standardOutput = mac::stream::Capture{};
    launch.standardError = mac::stream::NullDevice{};
    const mac::ProcessResult result = mac::run(launch);
    if (!result.succeeded())
        return std::nullopt;
    // Invalid UTF-8 becomes replacement characters rather than failing.
    const QString text = QString::fromUtf8(result.standardOutput.data(),
                                           static_cast<qsizetype>(result.standardOutput.size()));
    // An empty string means the command succeeded but printed nothing, unlike nullopt.
    return text.trimmed().toStdString();
}

} // namespace dovrane::keys
