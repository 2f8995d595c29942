#pragma once

// The texts that describe a keyboard rule on the settings pages: what its
// output does, in which apps it applies, its whole one-line text, and
// whether it matches a search. App names come from the workspace through
// `AppNames`, so the texts follow what is installed when they are made.
//
// Main thread only; every text is built afresh on each call.

#include "DovraneKit/KeyRule.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dovrane::keyboard {

/// The display name the workspace gives the app with a bundle identifier,
/// none when no app has it.
using AppNames = std::function<std::optional<std::string>(std::string_view bundleID)>;

/// An app's name on the pages: its display name without any ".app", else
/// the identifier itself.
std::string appNameOf(std::string_view bundleID, const AppNames& names);

/// What the output does: key names joined with "+", "Open " and the app,
/// "Run “…”", or the action's title.
std::string outputText(const KeyRule::Output& output, const AppNames& names);

/// One app condition as a name: the app of an exact pattern, else the
/// pattern read as a prefix ("^com\.jetbrains\." reads "com.jetbrains.*").
std::string appName(std::string_view pattern, const AppNames& names);

/// "only in …" and "not in …", joined with " · "; none without conditions.
std::optional<std::string> conditionText(const KeyRule& rule, const AppNames& names);

/// The shortcut, " → ", the output, and " · " with the conditions.
std::string ruleLine(const KeyRule& rule, bool pcStyle, const AppNames& names);

/// A rule is built in when it is one of the built-in Windows shortcuts,
/// whatever its stored source says: a rule of the user's never is.
bool isBuiltInRule(const KeyRule& rule);

/// Whether the rule's title, shortcut (in PC names when `pcNames`), output
/// or group title contains the query, trimmed of spaces and tabs, ignoring
/// case. A blank query matches every rule; conditions are not searched.
bool ruleMatches(const KeyRule& rule, std::string_view query, bool pcNames, const AppNames& names);

} // namespace dovrane::keyboard
