#pragma once

// The clock in every bar's notification area: one line with the time and
// optionally the day or the date, in the region's own patterns, that changes
// exactly when the minute changes (one one-shot timer per minute, re-armed
// from the Mac's clock at every refresh) and follows a wake from sleep and
// changes of the clock, the time zone and the region format. A click opens
// or closes the calendar flyout, which the clock owns.
//
// Main thread only.

#include "DovraneKit/DateFormatting.h"
#include "DovraneKit/TaskbarPrefs.h"
#include "tray/Tray.h"
#include "ui/Desktop.h"
#include "ui/TrayItem.h"

#include <memory>
#include <optional>
#include <vector>

namespace dovrane::tray {

class CalendarFlyout;

class ClockView : public ui::TrayItem {
    Q_OBJECT

public:
    ClockView(ui::Toolkit& toolkit, TrayMac& mac, QWidget* parent = nullptr);
    ~ClockView() override;

    /// The clock's settings, handed in whenever the bar applies settings.
    void configure(ClockStyle style, std::optional<bool> use24Hour, bool calendarOnClick);
    void start() override;
    void stop() override;
    /// Rebuilds the formatters for the current region, time zone and hour
    /// setting; refreshes the text while started.
    void reformat();
    /// Sets the text and arms the timer for the next whole minute.
    void refresh();
    void toggleCalendar();

    CalendarFlyout& calendar() const { return *calendar_; }
    bool isStarted() const { return !tokens_.empty(); }
    ClockStyle style() const { return style_; }
    /// When the minute timer fires (Mac's clock, seconds since 1970).
    std::optional<double> timerFireDate() const { return timerFireDate_; }
    /// How often the formatters were built.
    int formatterBuilds() const { return builds_; }

    /// The time template for an hour setting: "jmm", "HHmm" or "hmm".
    static const char* timeTemplate(std::optional<bool> use24Hour);

private:
    void buildFormatters();
    void refreshAt(double now);
    void invalidateTimer();

    TrayMac& mac_;
    ui::Desktop& desktop_;
    std::optional<DateFormatter> day_;
    std::optional<DateFormatter> time_;
    std::optional<DateFormatter> date_;
    ClockStyle style_ = ClockStyle::dayAndTime;
    std::optional<bool> use24Hour_;
    bool calendarOnClick_ = true;
    /// The pending timer is the one armed with this number.
    std::uint64_t timerGeneration_ = 0;
    std::optional<double> timerFireDate_;
    std::vector<Registration> tokens_;
    std::unique_ptr<CalendarFlyout> calendar_;
    int builds_ = 0;
};

} // namespace dovrane::tray
