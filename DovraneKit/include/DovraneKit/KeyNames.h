#pragma once

// The words under which keys, modifiers and strokes are read and shown: the
// key names of Karabiner-Elements' "key_code" values, the display text of a
// key, and the shortcut texts of strokes and rules.
//
// The name tables are built once, on first use, and read-only afterwards:
// every function may be called from any thread.

#include "DovraneKit/Keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::KeyNames {

/// The display text of a key: a PC name where the key has one ("Enter",
/// "Esc", "Menu"), the key name in words otherwise ("Page Up", "F5"), and
/// "Key " with the code for a code without a name.
std::string name(std::uint16_t code);

/// The code of a Karabiner-Elements key name; exact and case-sensitive.
std::optional<std::uint16_t> code(std::string_view keyName);

/// A rule modifier's name, in the Mac style ("Cmd") or after the PC key
/// that sends it under the PC-style layout ("Ctrl").
std::string_view name(ModReq modifier, bool pcStyle);

/// The key-cap words of a stroke: Control, Option, Shift, Cmd as held
/// (either side), then the key. Independent of the layout.
std::vector<std::string> keys(const KeyStroke& stroke);

/// `keys` joined with "+".
std::string text(const KeyStroke& stroke);

} // namespace dovrane::KeyNames
