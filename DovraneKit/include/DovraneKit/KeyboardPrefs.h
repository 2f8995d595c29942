#pragma once

// The keyboard's settings inside the settings document (member "keyboard"):
// the layout, what is switched off, the user's rules, per-app exceptions,
// modifier swaps and remaps. A plain value, read tolerantly field by field;
// the keyboard records inside it (rules, swaps, remaps) read strictly, and a
// list holding one record that fails to read falls back to empty as a whole.

#include "DovraneKit/Json.h"
#include "DovraneKit/KeyRule.h"
#include "DovraneKit/ModifierSwap.h"

#include <map>
#include <string>
#include <vector>

namespace dovrane {

/// The exception for one app.
struct AppKeyOverride {
    /// No rule and no modifier remap applies while this app is frontmost.
    bool allOff = false;
    /// Ids of rules switched off while this app is frontmost.
    std::vector<std::string> disabledRules;
    friend bool operator==(const AppKeyOverride&, const AppKeyOverride&) = default;
};

struct KeyboardPrefs {
    KeyboardLayout layout = KeyboardLayout::mac;
    /// Ids of rules switched off in every app.
    std::vector<std::string> disabledRules;
    /// Rule groups switched off in every app; duplicates are kept as stored.
    std::vector<KeyGroup> disabledGroups;
    /// The user's own rules, imported ones included.
    std::vector<KeyRule> userRules;
    /// Per-app exceptions by bundle identifier.
    std::map<std::string, AppKeyOverride> appOverrides;
    /// When not empty, these replace the layout's own swaps.
    std::vector<ModifierSwap> customSwaps;
    std::vector<ModifierRemap> remaps;

    /// The swaps in force: `customSwaps` when there are any, else the
    /// layout's.
    const std::vector<ModifierSwap>& swaps() const;

    /// A PC's keys in a PC's places: Ctrl reaches the system as Command, Win
    /// as Control and Alt as Option. Every Windows shortcut needs it.
    bool pcStyle() const { return layout == KeyboardLayout::pcStyle; }

    friend bool operator==(const KeyboardPrefs&, const KeyboardPrefs&) = default;
};

template <>
struct Codec<AppKeyOverride> {
    static AppKeyOverride decode(const Json& j);
    static Json encode(const AppKeyOverride& o);
    static void write(JsonWriter& w, const AppKeyOverride& o);
};

template <>
struct Codec<KeyboardPrefs> {
    static KeyboardPrefs decode(const Json& j);
    static Json encode(const KeyboardPrefs& p);
    static void write(JsonWriter& w, const KeyboardPrefs& p);
};

} // namespace dovrane
