#pragma once

// What the Keyboard page and its sheets reach beyond the settings record
// and the pages' workspace: the keyboard module's flags and the app's
// Accessibility trust (for the status line), Karabiner-Elements' settings
// file and the Finder rows' tools. The root fills it over the Mac
// (desktop/SettingsWiring); tests fill their own.
//
// Main thread only.

#include "DovraneKit/KarabinerImport.h"
#include "DovraneKit/WindowsPrefs.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::settings {

/// The Finder rows' state in macOS (`settings::FinderExtras`): asked for
/// when the rows are first shown, and what each switch made of it. The
/// answers come a moment later, off the main thread.
struct FinderRowsState {
    std::function<bool()> newMenu;
    std::function<bool()> extensions;
    /// Elects or ignores the extension and reads back its state.
    std::function<void(bool)> setNewMenu;
    /// Writes Finder's setting and restarts Finder.
    std::function<void(bool)> setExtensions;
    /// The handler runs whenever an answer changed the two states; the
    /// last one given is kept.
    std::function<void(std::function<void()> handler)> onChange = [](std::function<void()>) {};
};

struct KeyboardServices {
    /// The app's own Accessibility trust and the keyboard module's flags.
    std::function<bool()> trusted;
    std::function<bool()> running;
    std::function<bool()> needsApproval;
    std::function<bool()> helperTrusted;
    /// `handler` runs after any of the four changed, until the answer is
    /// released.
    std::function<std::shared_ptr<void>(std::function<void()> handler)> observe;

    /// The whole of "~/.config/karabiner/karabiner.json"; none when it
    /// cannot be read.
    std::function<std::optional<std::string>()> karabinerSettings;
    /// What the importer asks of the Mac for "open -a" commands.
    KarabinerImport::AppBundles appBundles;

    /// The Finder rows' state, asked of macOS once per call.
    std::function<FinderRowsState()> finder;
};

} // namespace dovrane::settings
