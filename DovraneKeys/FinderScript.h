#pragma once

// The helper's one way of running an AppleScript in Finder: `osascript` with
// "tell application \"Finder\" to " and one command. Paths go into a script
// only as string literals escaped by `scriptLiteral`, so that no name can
// end the literal and add a command of its own.

#include <optional>
#include <string>
#include <string_view>

namespace dovrane::keys {

/// `text` made safe inside an AppleScript string literal: every backslash
/// doubled first, then every double quote preceded by a backslash.
std::string scriptLiteral(std::string_view text);

/// Runs one Finder command and gives back its output, trimmed; nothing when
/// osascript could not start or failed. Blocks until osascript exits: call
/// it off the main thread except in the command-line modes.
std::optional<std::string> finderScript(const std::string& script);

} // namespace dovrane::keys
