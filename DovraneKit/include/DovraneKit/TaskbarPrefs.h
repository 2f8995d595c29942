#pragma once

// The taskbar's settings inside the settings document (member "taskbar").
// A plain value: the main app's settings store owns the live copy, the bars
// get copies. Read tolerantly, field by field; written whole.

#include "DovraneKit/Json.h"
#include "DovraneKit/RawEnum.h"
#include "DovraneKit/TaskbarGrouping.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane {

/// Which displays get a bar.
DOVRANE_RAW_ENUM(BarDisplays,
                 all, ///< a bar on every display
                 main ///< one bar, on the main display
);

/// The screen edge of the bar.
DOVRANE_RAW_ENUM(BarPosition, bottom, top);

DOVRANE_RAW_ENUM(ClockStyle, dayAndTime, timeOnly, timeAndDate);

/// The four looks; the main app keeps one palette for each.
DOVRANE_RAW_ENUM(BarTheme, windows10, windows7, xp, classic);

/// On which bars a window gets a button.
DOVRANE_RAW_ENUM(ButtonsOn,
                 all,              ///< every bar lists every window
                 mainAndWhereOpen, ///< the main display's bar lists all, the others their own
                 whereOpen         ///< each bar lists the windows on its own display
);

/// The settings picker's one choice over `theme` and `glass`. Not stored.
DOVRANE_RAW_ENUM(ThemeChoice, windows10, windows10Glass, windows7, xp, classic);

std::string_view title(ThemeChoice choice);

/// Lengths are in points.
struct TaskbarPrefs {
    /// Bundle identifiers of apps that never get a task button.
    std::vector<std::string> excluded;
    /// Bundle identifiers of apps that stay on the bar, in bar order.
    std::vector<std::string> pinned;
    double height = 32.0;
    CombineMode combine = CombineMode::never;
    /// When off, the user's own Dock setting comes back.
    bool hideDock = true;
    /// Windows that would sit under the bar are moved or shortened.
    bool keepWindowsClear = true;
    BarDisplays displays = BarDisplays::all;
    BarPosition position = BarPosition::bottom;
    bool showLabels = true;
    /// Taken as stored: nothing checks that it is below the maximum.
    double minButtonWidth = 96.0;
    double maxButtonWidth = 180.0;
    bool smallIcons = false;
    bool badges = true;
    bool startButton = true;
    /// The Win key opens the Start menu (through the keyboard module).
    bool winKeyStart = true;
    bool showDesktopButton = true;
    /// Hovering the show-desktop button for half a second peeks at the desktop.
    bool peek = true;
    /// The tray item of hidden apps (running apps that are `excluded`).
    bool trayApps = true;
    bool battery = true;
    bool sound = true;
    bool bluetooth = true;
    bool clock = true;
    bool calendarOnClick = true;
    ClockStyle clockStyle = ClockStyle::dayAndTime;
    /// None: the system's setting decides. Written only when it holds a value.
    std::optional<bool> use24Hour;
    bool glass = false;
    bool autoHide = false;
    ButtonsOn buttonsOn = ButtonsOn::whereOpen;
    /// A button right of the clock that opens Notification Centre.
    bool notifications = false;
    /// File-system paths of the Quick Launch launchers, in bar order.
    std::vector<std::string> quickLaunch;
    BarTheme theme = BarTheme::windows10;

    /// `theme` and `glass` as one choice; glass counts only for windows10.
    ThemeChoice themeChoice() const;
    /// Sets both fields: windows7 always turns glass on, xp and classic off.
    void setThemeChoice(ThemeChoice choice);

    friend bool operator==(const TaskbarPrefs&, const TaskbarPrefs&) = default;
};

/// The display filter of one bar: none lists the windows of every display,
/// a value only those on that display. `isMain` is true for the bar of the
/// first display in the main app's list.
std::optional<std::uint32_t> listedDisplay(std::uint32_t display, const TaskbarPrefs& bar,
                                           bool isMain);

template <>
struct Codec<TaskbarPrefs> {
    static TaskbarPrefs decode(const Json& j);
    static Json encode(const TaskbarPrefs& p);
    static void write(JsonWriter& w, const TaskbarPrefs& p);
};

} // namespace dovrane
