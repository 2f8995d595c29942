/*
 * Maps taskbar preferences to and from a single theme choice, decides which display's windows a
 * bar lists, and converts the preferences to and from JSON. The theme choice is not stored:
 * themeChoice derives it from theme and glass, and setThemeChoice writes both back. For output,
 * members names the fields once, and encode and write pass it different receivers. decode keeps a
 * list of its own, so a new field has to be added in both places.
 */
#include "DovraneKit/TaskbarPrefs.h"

namespace dovrane {

std::string_view title(ThemeChoice choice) {
    static constexpr auto titles = std::to_array<std::string_view>(
        {"Windows 10", "Windows 10 glass", "Windows 7", "Windows XP", "Windows Classic"});
    return byCase(titles, choice);
}

// Only windows10 looks at glass; for the other themes the flag has no effect on the choice.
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
    // Reached only when theme holds a value outside its named cases.
    return ThemeChoice::windows10;
}

// Sets theme and glass together, so that themeChoice afterwards returns the same choice.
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
        // themeChoice ignores this for windows7, but a later change of theme alone to windows10
        // would then read as windows10Glass.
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

// An empty result means no filter: taskbarButtons then lists the windows of every display. A
// display id limits the bar to windows on that display.
std::optional<std::uint32_t> listedDisplay(std::uint32_t display, const TaskbarPrefs& bar,
                                           bool isMain) {
    // A single bar lists every window, whatever buttonsOn says.
    if (bar.displays == BarDisplays::main)
        return std::nullopt;
    switch (bar.buttonsOn) {
    case ButtonsOn::all:
        return std::nullopt;
    case ButtonsOn::mainAndWhereOpen:
        // The main bar lists all windows, while any other bar lists just those on its own display.
        return isMain ? std::nullopt : std::optional(display);
    case ButtonsOn::whereOpen:
        return display;
    }
    return display;
}

TaskbarPrefs Codec<TaskbarPrefs>::decode(const Json& j) {
    TolerantReader r(j, "TaskbarPrefs");
    // Starts from the defaults of TaskbarPrefs, and the calls below read into it field by field.
    TaskbarPrefs p;
    // The names must match those in members letter for letter, or a saved value would not be found
    // again. The order of these calls differs from the stored one.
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

namespace {

// In the stored order (by name), listed once for the tree and the text alike.
template <class Members>
void members(Members& out, const TaskbarPrefs& p) {
    // Keep the names in alphabetical order when adding one, since both forms of output take their
    // order from here.
    out("autoHide", p.autoHide);
    out("badges", p.badges);
    out("battery", p.battery);
    out("bluetooth", p.bluetooth);
    out("buttonsOn", p.buttonsOn);
    out("calendarOnClick", p.calendarOnClick);
    out("clock", p.clock);
    out("clockStyle", p.clockStyle);
    out("combine", p.combine);
    out("displays", p.displays);
    out("excluded", p.excluded);
    out("glass", p.glass);
    out("height", p.height);
    out("hideDock", p.hideDock);
    out("keepWindowsClear", p.keepWindowsClear);
    out("maxButtonWidth", p.maxButtonWidth);
    out("minButtonWidth", p.minButtonWidth);
    out("notifications", p.notifications);
    out("peek", p.peek);
    out("pinned", p.pinned);
    out("position", p.position);
    out("quickLaunch", p.quickLaunch);
    out("showDesktopButton", p.showDesktopButton);
    out("showLabels", p.showLabels);
    out("smallIcons", p.smallIcons);
    out("sound", p.sound);
    out("startButton", p.startButton);
    out("theme", p.theme);
    out("trayApps", p.trayApps);
    // Left out when unset, so that no choice stays distinct from a stored true or false.
    if (p.use24Hour)
        out("use24Hour", *p.use24Hour);
    out("winKeyStart", p.winKeyStart);
}

} // namespace

Json Codec<TaskbarPrefs>::encode(const TaskbarPrefs& p) {
    // The generic lambda lets members work with whatever receiver the caller supplies; write does
    // the same with its own.
    return buildObject([&](auto& out) { members(out, p); });
}

void Codec<TaskbarPrefs>::write(JsonWriter& w, const TaskbarPrefs& p) {
    w.object([&](auto& out) { members(out, p); });
}

} // namespace dovrane
