#pragma once

// The built-in Windows shortcuts and the rule set they make with the user's,
// the window and the extra rules for the frontmost app (which of those apply
// is `rulesInForce`'s to say). Priority is list order (the first rule that fits a key-down
// decides): the user's rules, then the window shortcuts, the extra shortcuts, and the built-in
// table last.
//
// With the PC-style layout a PC's Ctrl key reaches the system as Command,
// Win as Control and Alt as Option; rule ids name the keys as printed on a
// PC keyboard. Everything here is pure and callable from any thread; the
// tables are built once, on first use.

#include "DovraneKit/AppRules.h"
#include "DovraneKit/KeyRule.h"
#include "DovraneKit/KeyboardPrefs.h"
#include "DovraneKit/WindowsPrefs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane {

namespace WindowsDefaults {
/// The 54 built-in rules, in priority order.
const std::vector<KeyRule>& rules();
/// Ids of the Finder rules that stand down while a text field has the focus.
const std::set<std::string, std::less<>>& notWhileTyping();
/// Right Control works as Command like the left one, except in Chrome.
const std::vector<ModifierRemap>& modifierRemaps();
} // namespace WindowsDefaults

/// The exception that holds for the frontmost app: the main app itself is
/// always all off; an app with an entry in `appOverrides` gets it; any other
/// app, or none known, gets no exception.
AppKeyOverride frontAppOverride(const KeyboardPrefs& prefs,
                                std::optional<std::string_view> frontmost);

/// The rules in force, highest priority first. `windows` is absent when the
/// window shortcuts are not wanted (then user rules with a window output go
/// too); `extras` comes from `extrasKeyRules`; `typing` says a text field in
/// Finder has the focus. The settings' disabled ids and groups filter the
/// user and built-in rules only: the window and extra rules have their own
/// switches.
std::vector<KeyRule> effectiveRules(const KeyboardPrefs& prefs,
                                    const std::optional<WindowsPrefs>& windows,
                                    const std::vector<KeyRule>& extras,
                                    std::optional<std::string_view> frontmost, bool typing);

/// The modifier remaps in force: the user's, then with the PC-style layout
/// the built-in one. Each remap's own `notIn` is applied by AppRules.
std::vector<ModifierRemap> effectiveRemaps(const KeyboardPrefs& prefs,
                                           std::optional<std::string_view> frontmost);

/// The router's rule set for the frontmost app, from `effectiveRules` and
/// `effectiveRemaps`; `rulesInForce` decides what goes in.
AppRules buildAppRules(const KeyboardPrefs& prefs, const std::optional<WindowsPrefs>& windows,
                       const std::vector<KeyRule>& extras,
                       const std::optional<std::string>& frontmost, bool typing);

/// macOS symbolic hot-key identifiers.
using HotKeySet = std::set<std::int32_t>;

/// The symbolic hot keys that clash with Win+arrow (Mission Control and
/// desktop switching on Control+arrows): switched off while those
/// shortcuts are active.
const HotKeySet& symbolicHotKeys();

/// `symbolicHotKeys` with the PC-style layout and Win+arrows on; else empty.
HotKeySet symbolicHotKeysToDisable(const KeyboardPrefs& prefs,
                                   const std::optional<WindowsPrefs>& windows);

/// The hot keys recorded as switched off, if recorded during this boot; a
/// record from another boot counts for nothing. Identifiers outside the
/// 32-bit range cannot be hot keys and are dropped.
HotKeySet recordedHotKeys(const std::optional<std::vector<std::int64_t>>& ids,
                          std::optional<std::int64_t> boot, std::int64_t currentBoot);

struct HotKeyChanges {
    /// Wanted off and on now: switch off.
    HotKeySet disable;
    /// Recorded as switched off but no longer wanted off: switch back on.
    HotKeySet enable;
    /// What is switched off by the keyboard helper afterwards.
    HotKeySet record;
    friend bool operator==(const HotKeyChanges&, const HotKeyChanges&) = default;
};

HotKeyChanges hotKeyChanges(const HotKeySet& off, const HotKeySet& recorded,
                            const std::function<bool(std::int32_t)>& isOn);

} // namespace dovrane
