#pragma once

// Two records of on/off switches inside the settings document: the window
// features ("windows") and the extra Windows shortcuts ("extras"). Plain
// values, read tolerantly (a switch that is not a bool keeps its default),
// written whole.

#include "DovraneKit/Json.h"

#include <optional>

namespace dovrane {

struct WindowsPrefs {
    // Keyboard features: they act only through the keyboard helper's rules.
    /// Win+arrow snapping, Win+Shift+arrows to the next display or full height.
    bool winArrows = true;
    /// Win+Left or Win+Right past the screen edge carries on to the next display.
    bool cycleDisplays = true;
    /// Win+M minimises every window, Win+Shift+M brings them back.
    bool minimiseAll = true;
    /// Win+Home minimises the other windows, and again brings them back.
    bool minimiseOthers = true;
    /// Alt+Space opens the window menu.
    bool windowMenu = true;

    // Mouse and system features, applied by the main app's window module.
    /// Dragging a title bar to a screen edge snaps, in place of macOS tiling.
    bool dragSnap = true;
    /// Shaking a window by its title bar minimises the others.
    bool shake = false;
    /// A plain click on the green title-bar button maximises.
    bool greenButton = true;
    /// Double-clicking a title bar maximises, or restores a maximised window.
    bool doubleClick = true;
    /// A window macOS fills stops at the taskbar.
    bool fitFill = true;
    /// Pointer acceleration off.
    bool linearPointer = false;

    friend bool operator==(const WindowsPrefs&, const WindowsPrefs&) = default;
};

struct ExtrasPrefs {
    /// Win+R opens the Run box (off: Spotlight).
    bool runBox = true;
    /// Win+X opens the power-user menu.
    bool powerMenu = true;
    /// Win+. opens the Character Viewer.
    bool emoji = true;
    /// A lone Alt tap opens the frontmost app's menus.
    bool altMenuBar = true;
    /// PrtScn, Win+PrtScn and Alt+PrtScn take screenshots.
    bool printScreen = true;
    /// Win+Tab opens Mission Control.
    bool taskView = false;
    /// Win+I opens System Settings.
    bool settingsKey = true;
    /// Win+S opens Spotlight.
    bool searchKey = true;
    /// Win+V opens the clipboard history (off: Win+V pastes).
    bool clipboardKey = true;
    /// Win+Ctrl+D, Win+Ctrl+F4 and Win+Ctrl+arrows manage desktops.
    bool desktops = true;

    friend bool operator==(const ExtrasPrefs&, const ExtrasPrefs&) = default;
};

/// Whether the pointer-acceleration setting must be written: the wanted
/// state when it differs from the state last applied, none when they agree.
std::optional<bool> linearPointerWrite(bool wanted, bool applied);

template <>
struct Codec<WindowsPrefs> {
    static WindowsPrefs decode(const Json& j);
    static Json encode(const WindowsPrefs& p);
    static void write(JsonWriter& w, const WindowsPrefs& p);
};

template <>
struct Codec<ExtrasPrefs> {
    static ExtrasPrefs decode(const Json& j);
    static Json encode(const ExtrasPrefs& p);
    static void write(JsonWriter& w, const ExtrasPrefs& p);
};

} // namespace dovrane
