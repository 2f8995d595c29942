#pragma once

// Adding a converted Karabiner-Elements profile to the keyboard settings:
// the PC-style layout or the profile's own swaps, then the rules and remaps
// that the settings do not already have. The settings page runs it on a
// copy to preview the import and keeps the copy when the user confirms.

#include "DovraneKit/KarabinerImport.h"
#include "DovraneKit/KeyboardPrefs.h"

#include <optional>
#include <string>
#include <vector>

namespace dovrane::KarabinerImport {

/// What one merge did.
struct Summary {
    /// Rules added to `userRules`.
    int added = 0;
    /// Rules left out because a built-in rule is the same.
    int builtIn = 0;
    /// Rules left out because a rule already in `userRules` is the same.
    int alreadyAdded = 0;
    /// Remaps added to `remaps`.
    int remapsAdded = 0;
    /// The layout the import switched to (only ever `pcStyle`).
    std::optional<KeyboardLayout> layout;
    /// The import stored the profile's own modifier swaps.
    bool customSwaps = false;
    std::vector<std::string> replaced;
    std::vector<std::string> skipped;
    /// The rules added, with their final ids and titles, in order.
    std::vector<KeyRule> addedRules;

    /// The summary the user reads; no lines when there is nothing to say.
    std::vector<std::string> lines() const;

    friend bool operator==(const Summary&, const Summary&) = default;
};

/// Adds `result` to `keyboard`, which it changes in place, and says what it
/// did. Rules added get the id "karabiner-" and a fresh UUID. Never fails;
/// an empty result changes nothing.
Summary merge(const Result& result, KeyboardPrefs& keyboard);

} // namespace dovrane::KarabinerImport
