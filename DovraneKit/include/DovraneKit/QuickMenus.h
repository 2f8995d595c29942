#pragma once

// The two quick menus: the menu of the main app's status item and the
// taskbar's right-click menu. Their content is a pure function of the
// settings; the main app titles each action, builds the menu from the
// entries and carries out what is chosen. Any thread.

#include "DovraneKit/Prefs.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dovrane {

/// The app that is frontmost when the menu opens.
struct FrontApp {
    /// Its bundle identifier.
    std::string id;
    /// Its display name.
    std::string name;
    friend bool operator==(const FrontApp&, const FrontApp&) = default;
};

namespace quickaction {
/// Switch the Windows shortcuts off or on in one app ("Windows shortcuts
/// in " and its name): its all-off override.
struct App {
    std::string id;
    std::string name;
    friend bool operator==(const App&, const App&) = default;
};
// Pause and resume every module at once.
struct Pause {
    friend bool operator==(Pause, Pause) = default;
};
struct Resume {
    friend bool operator==(Resume, Resume) = default;
};
// Switch one module in `Prefs::enabled`.
struct Taskbar {
    friend bool operator==(Taskbar, Taskbar) = default;
};
struct Keyboard {
    friend bool operator==(Keyboard, Keyboard) = default;
};
struct QuitOnClose {
    friend bool operator==(QuitOnClose, QuitOnClose) = default;
};
struct Switcher {
    friend bool operator==(Switcher, Switcher) = default;
};
struct Windows {
    friend bool operator==(Windows, Windows) = default;
};
struct Extras {
    friend bool operator==(Extras, Extras) = default;
};
struct MenuBar {
    friend bool operator==(MenuBar, MenuBar) = default;
};
// Windows and the app itself.
struct Settings {
    friend bool operator==(Settings, Settings) = default;
};
struct Setup {
    friend bool operator==(Setup, Setup) = default;
};
struct Quit {
    friend bool operator==(Quit, Quit) = default;
};
// The taskbar's own menu.
struct TaskbarSettings {
    friend bool operator==(TaskbarSettings, TaskbarSettings) = default;
};
struct KeyboardSettings {
    friend bool operator==(KeyboardSettings, KeyboardSettings) = default;
};
struct ShowDesktop {
    friend bool operator==(ShowDesktop, ShowDesktop) = default;
};
struct TurnOffKeyboard {
    friend bool operator==(TurnOffKeyboard, TurnOffKeyboard) = default;
};
struct HideTaskbar {
    friend bool operator==(HideTaskbar, HideTaskbar) = default;
};
} // namespace quickaction

/// What a quick menu item does.
using QuickAction =
    std::variant<quickaction::App, quickaction::Pause, quickaction::Resume, quickaction::Taskbar,
                 quickaction::Keyboard, quickaction::QuitOnClose, quickaction::Switcher,
                 quickaction::Windows, quickaction::Extras, quickaction::MenuBar,
                 quickaction::Settings, quickaction::Setup, quickaction::Quit,
                 quickaction::TaskbarSettings, quickaction::KeyboardSettings,
                 quickaction::ShowDesktop, quickaction::TurnOffKeyboard, quickaction::HideTaskbar>;

namespace quickentry {
/// An item: its action, whether it shows a check mark, whether it can be
/// chosen.
struct Item {
    QuickAction action;
    bool checked = false;
    bool enabled = true;
    friend bool operator==(const Item&, const Item&) = default;
};
struct Separator {
    friend bool operator==(Separator, Separator) = default;
};
} // namespace quickentry

/// One line of a quick menu.
using QuickEntry = std::variant<quickentry::Item, quickentry::Separator>;

/// The status item's menu: pause or resume; the modules with their check
/// marks (and, with the keyboard module on, the Windows shortcuts of the
/// frontmost app unless that is the main app itself), which cannot be chosen
/// while paused; Settings and Setup; Quit.
std::vector<QuickEntry> menuBarEntries(const Prefs& prefs,
                                       const std::optional<FrontApp>& frontmost);

/// The taskbar's right-click menu: its settings, the keyboard's settings,
/// Show desktop, then turning off the keyboard module (while it is on) and
/// hiding the taskbar.
std::vector<QuickEntry> barMenuEntries(const Prefs& prefs);

} // namespace dovrane
