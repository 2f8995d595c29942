#pragma once

// What the key router works with at each moment, decided in one place. The
// keyboard helper turns each reading of the settings into `KeySettings`,
// keeps the facts of the moment as the system's notices bring them, and
// asks `rulesInForce` again whenever either changes; the key engine swaps
// the answer into its router at once.
//
// Pure and callable from any thread.

#include "DovraneKit/AppRules.h"
#include "DovraneKit/EnumSet.h"
#include "DovraneKit/KeyboardPrefs.h"
#include "DovraneKit/Prefs.h"
#include "DovraneKit/WindowsDefaults.h"
#include "DovraneKit/WindowsPrefs.h"

#include <optional>
#include <string>

namespace dovrane {

/// The settings the router's rules come from, as the modules that run allow.
struct KeySettings {
    KeyboardPrefs keyboard;
    /// The switcher module runs.
    bool switcher = false;
    /// The window settings; none while the windows module does not run.
    std::optional<WindowsPrefs> windows;
    /// The extras settings; none while the extras module does not run.
    std::optional<ExtrasPrefs> extras;

    /// From the settings record and `running`, its `modulesToRun`.
    static KeySettings of(const Prefs& prefs, EnumSet<Module> running);

    friend bool operator==(const KeySettings&, const KeySettings&) = default;
};

/// The facts of the moment that the rules depend on.
struct KeyFacts {
    /// The frontmost app's bundle identifier; none when unknown.
    std::optional<std::string> frontmost;
    /// A text field has the focus in Finder.
    bool finderTyping = false;
    /// The main app runs: it carries out the window actions, the Start
    /// menu, the Run box, the power-user menu and new and closed desktops.
    bool appRunning = true;
    /// One of the main app's panels has the keyboard while another app
    /// stays in front: the keys are not that app's, and none of its own
    /// rules or exceptions apply.
    bool appKeyPanel = false;
};

/// Everything the router is set with.
struct RulesInForce {
    /// The rules and remaps of the frontmost app.
    AppRules app;
    /// A lone Win tap opens the Start menu; Win with a digit may focus a
    /// taskbar button.
    bool winKey = false;
    /// Win with a digit focuses a taskbar button.
    bool buttonKeys = false;
    /// Alt+Tab opens the switcher; unlike the rules it keeps working while
    /// the main app is frontmost.
    bool altTab = false;
    /// A lone Alt tap opens the menu bar.
    bool altMenu = false;
    /// The main app may capture the keyboard to move and size a window.
    bool capture = false;
};

/// The rules in force with `settings` and `facts`: with the PC-style layout
/// the user's rules, the window shortcuts and the extras (those the main app
/// carries out only while it runs), the built-in table and remaps, the lone
/// keys and Alt+Tab; with the Mac layout the user's rules and remaps alone.
/// The main app itself and an app switched off get no rule and no remap.
RulesInForce rulesInForce(const KeySettings& settings, const KeyFacts& facts);

/// The symbolic hot keys to keep switched off: those that clash with
/// Win+arrows while those are in force.
HotKeySet hotKeysInForce(const KeySettings& settings, bool appRunning);

} // namespace dovrane
