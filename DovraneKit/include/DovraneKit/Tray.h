#pragma once

// What the tray's items draw, derived from plain system facts: the hidden
// apps, the sound, battery and Bluetooth symbols, Dock badges, and the
// calendar flyout's month grid and weekday header. Symbol names are those of
// the platform's built-in symbol set.

#include "DovraneKit/Calendar.h"
#include "DovraneKit/TaskbarPrefs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane {

/// One running app as the tray sees it.
struct RunningAppInfo {
    std::int32_t pid = 0;
    std::string bundleID;
    std::string name; ///< display name
    friend bool operator==(const RunningAppInfo&, const RunningAppInfo&) = default;
};

/// One cell of the month grid.
struct CalendarDay {
    int day = 1;   ///< the day of its month, from 1
    int month = 0; ///< -1 the month before, 0 the month shown, 1 the month after
    friend bool operator==(const CalendarDay&, const CalendarDay&) = default;
};

/// The running apps the user hid from the taskbar (`prefs.excluded`), in
/// that list's order, one per identifier (its first instance), never Finder.
std::vector<RunningAppInfo> trayApps(const std::vector<RunningAppInfo>& running,
                                     const TaskbarPrefs& prefs);

/// The sound item's symbol for an output `level` from 0 to 1.
std::string_view volumeSymbol(float level, bool muted);

/// The battery item's symbol for a charge in percent.
std::string_view batterySymbol(int percent, bool charging);

/// A Bluetooth device's symbol from the major and minor device class of its
/// Class of Device (the minor class as its six bits, shifted down).
std::string_view bluetoothSymbol(std::uint32_t major, std::uint32_t minor);

/// A task button's badge from its app's Dock badge: nothing for no or empty
/// text; the empty string (a dot without text) for a lone bullet "•".
std::optional<std::string> dockBadge(const std::optional<std::string>& text);

/// Six weeks of seven days around the month holding `date`, starting on the
/// calendar's first weekday; empty when the calendar cannot answer.
std::vector<CalendarDay> monthGrid(Date date, const Calendar& calendar);

/// The grid's column titles, two characters each ("Mo"), starting on the
/// calendar's first weekday.
std::vector<std::string> weekdayLabels(const Calendar& calendar);

} // namespace dovrane
