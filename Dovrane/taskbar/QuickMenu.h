#pragma once

// The two quick menus' items and what choosing one does: the menu of the
// app's icon in the menu bar and the taskbar's right-click menu are both
// built from the library's entries by `items`, and every item they show
// comes back to `run`. Switching the app or a module on or off is a
// settings change; the module reconciliation then decides what runs.
//
// Main thread only.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/Prefs.h"
#include "DovraneKit/QuickMenus.h"
#include "DovraneKit/Scheduling.h"
#include "settings/SettingsNav.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::taskbar {

/// One menu item as a menu shows it; a separator has no title.
struct QuickMenuItem {
    bool separator = false;
    std::string title{};
    /// Pressed with Command; empty for none.
    std::string keyEquivalent{};
    bool checked = false;
    bool enabled = true;
    /// What choosing it does; the item carries it back to `run`.
    std::optional<QuickAction> action{};
    friend bool operator==(const QuickMenuItem&, const QuickMenuItem&) = default;
};

class QuickMenu {
public:
    struct Outside {
        std::function<const Prefs&()> prefs;
        /// Saves a changed settings record (the settings store's `set`).
        std::function<void(Prefs)> setPrefs;
        /// Shows the settings window, on `tab` when given.
        std::function<void(std::optional<settings::SettingsTab> tab)> showSettings;
        std::function<void()> showSetup;
        /// Terminates the app.
        std::function<void()> quit;
        /// The taskbar's Show desktop.
        std::function<void()> toggleDesktop;
        /// A Boolean of the app's standard defaults; absent reads false.
        std::function<bool(std::string_view key)> readBool;
        std::function<void(std::string_view key, bool value)> writeBool;
        /// Screen frames, the main screen first, and the pointer, in screen space.
        std::function<std::vector<Rect>()> screens;
        std::function<Point()> pointer;
        /// Shows the hint that says how to bring the taskbar back, on a screen.
        std::function<void(const Rect& screen)> showHideHint;
    };

    QuickMenu(Scheduler& scheduler, Outside outside);

    static std::string title(const QuickAction& action);
    static std::string keyEquivalent(const QuickAction& action);
    /// One item per entry, in order.
    static std::vector<QuickMenuItem> items(const std::vector<QuickEntry>& entries);

    /// Performs a chosen item's action.
    void run(const QuickAction& action);
    /// Turns the taskbar off after the current turn of the main loop, so
    /// the menu that asked for it has closed.
    void hideTaskbar();
    void hideTaskbarNow();

private:
    Scheduler& scheduler_;
    Outside outside_;
};

} // namespace dovrane::taskbar
