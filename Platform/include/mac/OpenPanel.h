#pragma once

// `NSOpenPanel`, run modally: the app's main loop turns while it is up, and
// the user's choice comes back. On the simulated Mac the panel waits for
// `simmac open-panel` to choose paths or cancel it.
//
// Main thread only.

#include <optional>
#include <string>
#include <vector>

namespace mac {

struct NSOpenPanel {
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool treatsFilePackagesAsDirectories = false;
    bool allowsMultipleSelection = false;
    /// The folder it starts in.
    std::string directory;
    /// The confirming button's title.
    std::string prompt;
};

/// `runModal()`: the chosen paths on OK, none on Cancel (or when no panel
/// could be shown).
std::optional<std::vector<std::string>> runOpenPanel(const NSOpenPanel& panel);

} // namespace mac
