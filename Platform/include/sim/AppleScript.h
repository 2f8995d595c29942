#pragma once

// The AppleScript the `osascript` stand-in understands: the Finder commands
// the programs send, each one "tell application \"Finder\" to " and one of
//
//   update (target of Finder window 1)
//   update (POSIX file "<path>" as alias)
//   set selection to {(POSIX file "<path>" as alias)}
//   set target of Finder window 1 to (POSIX file "<path>" as alias)
//   return POSIX path of (target of Finder window 1 as alias)
//
// where <path> is an AppleScript string literal (\\ and \" escaped). Anything
// else is a syntax error, as a script osascript could not compile.

#include "DovraneKit/Json.h"

#include <functional>
#include <string>

namespace sim {

/// What osascript prints and returns.
struct ScriptResult {
    int status = 0;
    std::string output; ///< the result, with a line feed, on standard output
    std::string error;  ///< the error line, on standard error
    friend bool operator==(const ScriptResult&, const ScriptResult&) = default;
};

/// Calls one verb of the world ("finder.target", ...).
using WorldCall = std::function<dovrane::Json(const std::string& verb, const dovrane::Json& args)>;

/// Runs one script against the world's Finder.
ScriptResult runAppleScript(const std::string& source, const WorldCall& world);

} // namespace sim
