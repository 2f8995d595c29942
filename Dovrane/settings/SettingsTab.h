#pragma once

// The settings window's pages, in sidebar order, with their titles and
// the symbols of their tiles.

#include <array>
#include <string_view>

namespace dovrane::app {

enum class SettingsTab {
    general,
    taskbar,
    keyboard,
    switcher,
    windows,
    extras,
    quitOnClose,
    menuBar
};

inline constexpr std::array<SettingsTab, 8> allSettingsTabs{
    SettingsTab::general, SettingsTab::taskbar, SettingsTab::keyboard,    SettingsTab::switcher,
    SettingsTab::windows, SettingsTab::extras,  SettingsTab::quitOnClose, SettingsTab::menuBar};

constexpr std::string_view settingsTabTitle(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return "General";
    case SettingsTab::taskbar:
        return "Taskbar";
    case SettingsTab::keyboard:
        return "Keyboard";
    case SettingsTab::switcher:
        return "Switcher";
    case SettingsTab::windows:
        return "Windows";
    case SettingsTab::extras:
        return "Extras";
    case SettingsTab::quitOnClose:
        return "Quit on close";
    case SettingsTab::menuBar:
        return "Menu bar";
    }
    return "";
}

/// The system symbol of the tab's tile.
constexpr std::string_view settingsTabSymbol(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return "gearshape";
    case SettingsTab::taskbar:
        return "menubar.dock.rectangle";
    case SettingsTab::keyboard:
        return "keyboard";
    case SettingsTab::switcher:
        return "rectangle.on.rectangle";
    case SettingsTab::windows:
        return "macwindow.on.rectangle";
    case SettingsTab::extras:
        return "command";
    case SettingsTab::quitOnClose:
        return "xmark.app";
    case SettingsTab::menuBar:
        return "menubar.rectangle";
    }
    return "";
}

} // namespace dovrane::app
