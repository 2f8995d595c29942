#pragma once

// Taking over the window shortcuts of Rectangle, an outside window manager,
// from its defaults domain "com.knollsoft.Rectangle". Rectangle is only
// read, never changed.

#include "DovraneKit/KeyRule.h"
#include "DovraneKit/PropertyList.h"

#include <optional>
#include <string>
#include <vector>

namespace dovrane {

struct RectangleImport {
    /// One rule per imported shortcut, source "rectangle", in the order of
    /// Rectangle's actions.
    std::vector<KeyRule> rules;
    /// For `WindowsPrefs.cycleDisplays`, from Rectangle's repeat behaviour;
    /// nothing when its setting gives none.
    std::optional<bool> cycleDisplays;
    /// What was left out, as texts for the user.
    std::vector<std::string> skipped;

    friend bool operator==(const RectangleImport&, const RectangleImport&) = default;
};

/// Converts Rectangle's settings. Shortcuts the user set replace
/// Rectangle's built-in ones; built-in ones are used for the rest. Pure;
/// cannot fail.
RectangleImport rectangleImport(const PlistMap& settings);

} // namespace dovrane
