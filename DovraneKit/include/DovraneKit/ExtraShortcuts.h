#pragma once

// The extras module's shortcuts: Windows keys that need more than a key
// translation (Run box, power-user menu, emoji, Task View, Print Screen,
// Settings, Search, clipboard history, desktops), each behind its own
// ExtrasPrefs switch, and the lone-Alt menu bar. Pure; the keyboard helper
// calls these again whenever the settings, the frontmost app or the main
// app's running state change.

#include "DovraneKit/KeyRule.h"
#include "DovraneKit/KeyboardPrefs.h"
#include "DovraneKit/WindowsPrefs.h"

#include <optional>
#include <string_view>
#include <vector>

namespace dovrane {

/// The rules of the switched-on extras, in table order; none without
/// `extras`. The Run box, power-user menu and adding or closing a desktop
/// also need the main app running (`appRunning`).
std::vector<KeyRule> extrasKeyRules(const std::optional<ExtrasPrefs>& extras, bool appRunning);

/// Whether a lone Alt tap should open the menu bar now: the switch is on,
/// the layout is PC-style and the frontmost app is not switched off.
bool altMenuOn(const KeyboardPrefs& prefs, const std::optional<ExtrasPrefs>& extras,
               std::optional<std::string_view> frontmost);

/// The last check before acting on a lone Alt tap (times in seconds): no key
/// went down after the press and no mouse button is held.
bool loneAltStands(double sincePress, double sinceLastKeyDown, bool buttonDown);

} // namespace dovrane
