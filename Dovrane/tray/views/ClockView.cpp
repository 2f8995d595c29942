/*
 * Keeps one line of clock text current and opens the calendar from it. refreshAt writes the text
 * and arms a one-shot timer that calls refreshAt again, so each minute schedules the next until
 * the generation number moves on. The system notices taken in start go through reformat, which
 * rebuilds the formatters before the text. The tokens double as the started flag: without them
 * reformat leaves text and timer alone.
 */
#include "tray/views/ClockView.h"

#include "tray/views/Anchor.h"
#include "tray/views/CalendarFlyout.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace dovrane::tray {

ClockView::ClockView(ui::Toolkit& toolkit, TrayMac& mac, QWidget* parent)
    : ui::TrayItem(toolkit, parent)
    , mac_(mac)
    , desktop_(toolkit.desktop) {
    textColour = toolkit.palette.clockText;
    buildFormatters();
    calendar_ = std::make_unique<CalendarFlyout>(new CalendarView(toolkit.palette, mac), toolkit);
    calendar_->onOpenChange = [this] { setOpen(calendar_->isOpen()); };
    onClick = [this] { toggleCalendar(); };
}

ClockView::~ClockView() {
    invalidateTimer();
}

const char* ClockView::timeTemplate(std::optional<bool> use24Hour) {
    return !use24Hour ? "jmm" : *use24Hour ? "HHmm" : "hmm";
}

void ClockView::buildFormatters() {
    const std::string locale = mac_.localeIdentifier();
    const std::string zone = mac_.timeZoneIdentifier();
    day_.emplace("EEEd", locale, zone);
    time_.emplace(timeTemplate(use24Hour_), locale, zone);
    date_.emplace("ddMMyyyy", locale, zone);
    ++builds_;
}

void ClockView::configure(ClockStyle style, std::optional<bool> use24Hour, bool calendarOnClick) {
    calendarOnClick_ = calendarOnClick;
    if (!calendarOnClick)
        calendar_->close();
    // Handed over before the early return below, which skips the costlier rebuild when neither
    // style nor hour setting changed.
    calendar_->view().use24Hour = use24Hour;
    if (style == style_ && use24Hour == use24Hour_)
        return;
    style_ = style;
    // Both fields must be stored before reformat, which reads them while building the formatters
    // and the text.
    use24Hour_ = use24Hour;
    reformat();
}

void ClockView::start() {
    // A second start would register every notice twice.
    if (!tokens_.empty())
        return;
    refresh();
    for (const Change change : {Change::wake, Change::clock, Change::timeZone, Change::locale})
        tokens_.push_back(mac_.observe(change, [weak = QPointer<ClockView>(this)] {
            if (weak)
                weak->reformat();
        }));
}

void ClockView::stop() {
    invalidateTimer();
    tokens_.clear();
    calendar_->close();
}

void ClockView::reformat() {
    buildFormatters();
    if (!tokens_.empty())
        refresh();
}

void ClockView::invalidateTimer() {
    // A timer already handed to the desktop is not cancelled; it still fires, finds another number
    // and does nothing.
    ++timerGeneration_;
    timerFireDate_.reset();
}

void ClockView::refresh() {
    refreshAt(mac_.currentDate());
}

void ClockView::refreshAt(double now) {
    switch (style_) {
    case ClockStyle::dayAndTime:
        setText(QString::fromStdString(day_->format(now) + ", " + time_->format(now)));
        break;
    case ClockStyle::timeOnly:
        setText(QString::fromStdString(time_->format(now)));
        break;
    case ClockStyle::timeAndDate:
        setText(QString::fromStdString(time_->format(now) + " " + date_->format(now)));
        break;
    }

    // The next whole minute. The reference date lies a whole number of
    // minutes from 1970, so minutes since 1970 give the same boundaries.
    invalidateTimer();
    // At 125.5 this gives 180, a wait of 54.5 seconds; at exactly 120 it also gives 180, a full
    // minute.
    const double fireDate = std::floor(now / 60) * 60 + 60;
    timerFireDate_ = fireDate;
    // If the timer for 180 runs at 179.99, the text is made for 180 and the next firing is 240; if
    // it runs at 200, the real time counts.
    desktop_.after(fireDate - now,
                   [weak = QPointer<ClockView>(this), generation = timerGeneration_, fireDate] {
                       // A timer may run a hair early (rounding, a coarse
                       // system timer): it stands for its fire date.
                       if (weak && weak->timerGeneration_ == generation)
                           weak->refreshAt(std::max(weak->mac_.currentDate(), fireDate));
                   });
}

void ClockView::toggleCalendar() {
    if (!calendarOnClick_)
        return;
    calendar_->toggle(screenAnchor(*this, rect()), true);
}

} // namespace dovrane::tray
