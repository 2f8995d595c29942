#pragma once

// The calendar flyout the clock opens: a large live clock with seconds, the
// full date, and six weeks of the month with the weekday names, today
// marked, a hover mark, and buttons to page through the months. Every
// opening starts again at the current month in the current region, time
// zone and calendar; while open, the clock ticks once a second, and only
// then.
//
// Top-down coordinates. Main thread only.

#include "DovraneKit/Calendar.h"
#include "DovraneKit/DateFormatting.h"
#include "DovraneKit/Tray.h"
#include "tray/Tray.h"
#include "ui/Flyout.h"
#include "ui/FlyoutControls.h"

#include <QLabel>
#include <memory>
#include <optional>

namespace dovrane::tray {

class CalendarView : public QWidget {
    Q_OBJECT

public:
    /// `palette` is the toolkit's, read as the view paints.
    CalendarView(const ui::Palette& palette, TrayMac& mac, QWidget* parent = nullptr);
    ~CalendarView() override;

    /// Absent: the region's hour cycle; set by the clock, taken at the next
    /// opening.
    std::optional<bool> use24Hour;

    /// The current region, zone and hour setting; the current time and
    /// month.
    void refresh();
    /// Sets the clock line; redraws everything when the day changed since
    /// `previous`.
    void updateClock(double previous);
    void shiftMonth(int months);
    void monthChanged();

    TrayMac& mac() const { return mac_; }
    double now() const { return now_; }
    void setNow(double now) { now_ = now; }
    Date month() const { return month_; }
    std::optional<int> hovered() const { return hovered_; }
    const QLabel& clockLabel() const { return *clock_; }
    /// The full date line as drawn.
    QString dateText() const;
    ui::FlyoutButton& previousButton() const { return *previous_; }
    ui::FlyoutButton& nextButton() const { return *next_; }
    const Calendar* calendar() const { return calendar_.get(); }
    /// The grid shown and the cell of today in it, when the month shown is
    /// the current one.
    std::vector<CalendarDay> grid() const;
    std::optional<int> todayCell() const;
    /// The rectangle of grid cell `index`.
    QRectF cellRect(int index) const;

    static constexpr double pad = 12;
    static constexpr double timeTop = 12;
    static constexpr double timeHeight = 34;
    static constexpr double dateTop = 48;
    static constexpr double dateHeight = 16;
    static constexpr double ruleY = 76;
    static constexpr double headerTop = 85;
    static constexpr double header = 32;
    static constexpr double weekdays = 24;
    static constexpr double row = 36;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const ui::Palette& palette_;
    void setHovered(std::optional<int> cell);
    double cellWidth() const { return (width() - 2 * pad) / 7; }

    TrayMac& mac_;
    double now_ = 0;
    QLabel* clock_;
    Date month_{};
    std::optional<int> hovered_;
    std::unique_ptr<Calendar> calendar_;
    std::optional<DateFormatter> time_;
    std::optional<DateFormatter> date_;
    std::optional<DateFormatter> title_;
    ui::FlyoutButton* previous_;
    ui::FlyoutButton* next_;
};

class CalendarFlyout : public ui::Flyout {
    Q_OBJECT

public:
    /// `view` becomes the content; the flyout owns it.
    CalendarFlyout(CalendarView* view, ui::Toolkit& toolkit);
    ~CalendarFlyout() override;

    CalendarView& view() const { return *view_; }
    /// The one-second timer runs.
    bool ticking() const { return ticking_; }
    void tick();

    void willOpen() override;
    void didClose() override;

private:
    /// The timer's next firing, at a moment of the Mac's clock.
    void armTick(double fireDate);
    void tickAt(double now);

    CalendarView* view_;
    bool ticking_ = false;
    std::uint64_t tickGeneration_ = 0;
};

} // namespace dovrane::tray
