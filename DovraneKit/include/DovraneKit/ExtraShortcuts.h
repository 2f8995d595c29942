#pragma once

// The extras module's shortcuts: Windows keys that need more than a key
// translation (Run box, power-user menu, emoji, Task View, Print Screen,
// Settings, Search, clipboard history, desktops), each behind its own
// ExtrasPrefs switch, and the last check of the lone-Alt menu bar. Pure;
// `rulesInForce` decides when the extras apply.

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

/// The last check before acting on a lone Alt tap (times in seconds): no key
/// went down after the press and no mouse button is held.
bool loneAltStands(double sincePress, double sinceLastKeyDown, bool buttonDown);

} // namespace dovrane
