#include "DovraneKit/TaskbarPrefs.h"

namespace dovrane {

std::string_view title(ThemeChoice choice) {
    static constexpr std::array<std::string_view, caseCount<ThemeChoice>()> titles{
        "Windows 10", "Windows 10 glass", "Windows 7", "Windows XP", "Windows Classic"};
    return titles[static_cast<std::size_t>(choice)];
}

ThemeChoice TaskbarPrefs::themeChoice() const {
    switch (theme) {
    case BarTheme::windows10:
        return glass ? ThemeChoice::windows10Glass : ThemeChoice::windows10;
    case BarTheme::windows7:
        return ThemeChoice::windows7;
    case BarTheme::xp:
        return ThemeChoice::xp;
    case BarTheme::classic:
        return ThemeChoice::classic;
    }
    return ThemeChoice::windows10;
}

void TaskbarPrefs::setThemeChoice(ThemeChoice choice) {
    switch (choice) {
    case ThemeChoice::windows10:
        theme = BarTheme::windows10;
        glass = false;
        break;
    case ThemeChoice::windows10Glass:
        theme = BarTheme::windows10;
        glass = true;
        break;
    case ThemeChoice::windows7:
        theme = BarTheme::windows7;
        glass = true;
        break;
    case ThemeChoice::xp:
        theme = BarTheme::xp;
        glass = false;
        break;
    case ThemeChoice::classic:
        theme = BarTheme::classic;
        glass = false;
        break;
    }
}

std::optional<std::uint32_t> listedDisplay(std::uint32_t display, const TaskbarPrefs& bar,
                                           bool isMain) {
    // A single bar lists every window, whatever buttonsOn says.
    if (bar.displays == BarDisplays::main)
        return std::nullopt;
    switch (bar.buttonsOn) {
    case ButtonsOn::all:
        return std::nullopt;
    case ButtonsOn::mainAndWhereOpen:
        return isMain ? std::nullopt : std::optional(display);
    case ButtonsOn::whereOpen:
        return display;
    }
    return display;
}

TaskbarPrefs Codec<TaskbarPrefs>::decode(const Json& j) {
    TolerantReader r(j, "TaskbarPrefs");
    TaskbarPrefs p;
    r.field("excluded", p.excluded);
    r.field("pinned", p.pinned);
    r.field("height", p.height);
    r.field("combine", p.combine);
    r.field("hideDock", p.hideDock);
    r.field("keepWindowsClear", p.keepWindowsClear);
    r.field("displays", p.displays);
    r.field("position", p.position);
    r.field("showLabels", p.showLabels);
    r.field("minButtonWidth", p.minButtonWidth);
    r.field("maxButtonWidth", p.maxButtonWidth);
    r.field("smallIcons", p.smallIcons);
    r.field("badges", p.badges);
    r.field("startButton", p.startButton);
    r.field("winKeyStart", p.winKeyStart);
    r.field("showDesktopButton", p.showDesktopButton);
    r.field("peek", p.peek);
    r.field("trayApps", p.trayApps);
    r.field("battery", p.battery);
    r.field("sound", p.sound);
    r.field("bluetooth", p.bluetooth);
    r.field("clock", p.clock);
    r.field("calendarOnClick", p.calendarOnClick);
    r.field("clockStyle", p.clockStyle);
    r.field("use24Hour", p.use24Hour);
    r.field("glass", p.glass);
    r.field("autoHide", p.autoHide);
    r.field("buttonsOn", p.buttonsOn);
    r.field("notifications", p.notifications);
    r.field("quickLaunch", p.quickLaunch);
    r.field("theme", p.theme);
    return p;
}

Json Codec<TaskbarPrefs>::encode(const TaskbarPrefs& p) {
    Json j = Json::object();
    j.emplace("excluded", dovrane::encode(p.excluded));
    j.emplace("pinned", dovrane::encode(p.pinned));
    j.emplace("height", p.height);
    j.emplace("combine", dovrane::encode(p.combine));
    j.emplace("hideDock", p.hideDock);
    j.emplace("keepWindowsClear", p.keepWindowsClear);
    j.emplace("displays", dovrane::encode(p.displays));
    j.emplace("position", dovrane::encode(p.position));
    j.emplace("showLabels", p.showLabels);
    j.emplace("minButtonWidth", p.minButtonWidth);
    j.emplace("maxButtonWidth", p.maxButtonWidth);
    j.emplace("smallIcons", p.smallIcons);
    j.emplace("badges", p.badges);
    j.emplace("startButton", p.startButton);
    j.emplace("winKeyStart", p.winKeyStart);
    j.emplace("showDesktopButton", p.showDesktopButton);
    j.emplace("peek", p.peek);
    j.emplace("trayApps", p.trayApps);
    j.emplace("battery", p.battery);
    j.emplace("sound", p.sound);
    j.emplace("bluetooth", p.bluetooth);
    j.emplace("clock", p.clock);
    j.emplace("calendarOnClick", p.calendarOnClick);
    j.emplace("clockStyle", dovrane::encode(p.clockStyle));
    j.emplace("glass", p.glass);
    j.emplace("autoHide", p.autoHide);
    j.emplace("buttonsOn", dovrane::encode(p.buttonsOn));
    j.emplace("notifications", p.notifications);
    j.emplace("quickLaunch", dovrane::encode(p.quickLaunch));
    j.emplace("theme", dovrane::encode(p.theme));
    if (p.use24Hour)
        j["use24Hour"] = *p.use24Hour;
    return j;
}

} // namespace dovrane
