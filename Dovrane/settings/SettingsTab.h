#pragma once

// The settings window's pages, in sidebar order, with their titles, the
// symbols and tints of their tiles. A tab's raw value is its case name;
// making a tab from a string matches exactly, case included.

#include "DovraneKit/RawEnum.h"

#include <array>
#include <optional>
#include <string_view>

namespace dovrane::settings {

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

} // namespace dovrane::settings

template <>
struct dovrane::RawNames<dovrane::settings::SettingsTab> {
    static constexpr std::array names{"general"sv, "taskbar"sv, "keyboard"sv,    "switcher"sv,
                                      "windows"sv, "extras"sv,  "quitOnClose"sv, "menuBar"sv};
    static constexpr settings::SettingsTab last = settings::SettingsTab::menuBar;
};

namespace dovrane::settings {

/// The tab whose case name is `raw` exactly; none for any other string.
constexpr std::optional<SettingsTab> settingsTab(std::string_view raw) {
    return fromRaw<SettingsTab>(raw);
}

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

} // namespace dovrane::settings
