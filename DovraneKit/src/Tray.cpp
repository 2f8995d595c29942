/*
 * Works out what a tray and its calendar show: the apps to list, symbol names for volume, battery
 * and Bluetooth devices, badge text, and the days and headings of a month. The functions keep no
 * state, so a result follows from the arguments alone. The month cells and the weekday headings
 * both start from the calendar's first weekday, so they line up only when built from the same
 * calendar.
 */
#include "DovraneKit/Tray.h"

#include "DovraneKit/Text.h"

#include <algorithm>
#include <set>

namespace dovrane {

std::vector<RunningAppInfo> trayApps(const std::vector<RunningAppInfo>& running,
                                     const TaskbarPrefs& prefs) {
    // Finder always has its own place in the Dock; it is never a tray app.
    std::set<std::string_view> handled{"com.apple.finder"};
    std::vector<RunningAppInfo> apps;
    // The result follows the order of this list, not of the running apps. A repeated id is
    // skipped, and so is an id with no running app.
    for (const std::string& id : prefs.excluded) {
        if (!handled.insert(id).second)
            continue;
        const auto it = std::find_if(running.begin(), running.end(),
                                     [&](const RunningAppInfo& a) { return a.bundleID == id; });
        if (it != running.end())
            apps.push_back(*it);
    }
    return apps;
}

std::string_view volumeSymbol(float level, bool muted) {
    if (muted || level <= 0.0f)
        return "speaker.slash.fill";
    if (level < 0.34f)
        return "speaker.wave.1.fill";
    if (level < 0.67f)
        return "speaker.wave.2.fill";
    return "speaker.wave.3.fill";
}

// Charging wins over the level. Otherwise the nearest quarter is shown: 88 gives 100, 87 gives 75,
// 13 gives 25 and 12 gives 0.
std::string_view batterySymbol(int percent, bool charging) {
    if (charging)
        return "battery.100percent.bolt";
    if (percent > 87)
        return "battery.100percent";
    if (percent > 62)
        return "battery.75percent";
    if (percent > 37)
        return "battery.50percent";
    if (percent >= 13)
        return "battery.25percent";
    return "battery.0percent";
}

std::string_view bluetoothSymbol(std::uint32_t major, std::uint32_t minor) {
    constexpr std::string_view generic = "dot.radiowaves.left.and.right";
    switch (major) {
    case 1: // computer
        return "laptopcomputer";
    case 2: // phone
        return "iphone";
    case 4: // audio and video: loudspeaker, hi-fi, car audio, else headphones
        if (minor == 5 || minor == 10)
            return "hifispeaker";
        if (minor == 8)
            return "car";
        return "headphones";
    case 5: // peripheral: the low four bits name a joystick or gamepad,
            // bits 4 and 5 say pointing device or keyboard
        if ((minor & 0x0F) == 1 || (minor & 0x0F) == 2)
            return "gamecontroller";
        // Only 0x20 alone is a pointing device; 0x10 and 0x30 both fall through to the keyboard.
        if ((minor & 0x30) == 0x20)
            return "computermouse";
        if ((minor & 0x30) != 0)
            return "keyboard";
        return generic;
    case 7: // wearable
        return "applewatch";
    default:
        return generic;
    }
}

std::optional<std::string> dockBadge(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    // A lone bullet becomes a present but empty string, which callers can tell apart from no
    // badge.
    if (*text == "\u2022")
        return std::string();
    return text;
}

std::vector<CalendarDay> monthGrid(Date date, const Calendar& calendar) {
    const std::optional<Date> start = calendar.startOfMonth(date);
    if (!start)
        return {};
    const std::optional<int> days = calendar.daysInMonth(*start);
    if (!days)
        return {};
    const std::optional<Date> before = calendar.monthBefore(*start);
    if (!before)
        return {};
    const std::optional<int> daysBefore = calendar.daysInMonth(*before);
    if (!daysBefore)
        return {};
    // Days of the previous month shown first. The extra +7 keeps it from going negative: weekday 1
    // with first weekday 2 gives -1, then 6. Even then 31 days need 37 cells, so 42 are enough.
    const int lead = ((calendar.weekday(*start) - calendar.firstWeekday()) % 7 + 7) % 7;
    std::vector<CalendarDay> cells;
    cells.reserve(42);
    for (int i = 0; i < 42; ++i) {
        // Day number counted from the 1st, so it is zero or less in the lead. With a lead of 6 and
        // 30 days before, cell 0 has d = -5 and shows 25.
        const int d = i - lead + 1;
        if (i < lead)
            cells.push_back({d + *daysBefore, -1});
        else if (d > *days)
            cells.push_back({d - *days, 1});
        else
            cells.push_back({d, 0});
    }
    return cells;
}

std::vector<std::string> weekdayLabels(const Calendar& calendar) {
    const auto names = calendar.shortStandaloneWeekdaySymbols();
    const int first = calendar.firstWeekday();
    std::vector<std::string> labels;
    labels.reserve(7);
    for (int k = 0; k < 7; ++k) {
        // Weekdays count from 1 and the names from 0: with first weekday 2, k = 0 reads index 1
        // and k = 6 wraps to index 0.
        const auto index = static_cast<std::size_t>(((first + k - 1) % 7 + 7) % 7);
        std::string label;
        const auto characters = text::characters(names[index]);
        for (std::size_t c = 0; c < characters.size() && c < 2; ++c)
            label += characters[c];
        labels.push_back(text::capitalized(label));
    }
    return labels;
}

} // namespace dovrane
