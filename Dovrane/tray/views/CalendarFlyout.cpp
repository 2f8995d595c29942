/*
 * Shows a clock, the date and a month grid, and keeps the clock running while the flyout is open.
 * CalendarView paints the date, heading and grid and leaves the clock to a label; now_ is the
 * present, month_ the month on show. CalendarFlyout drives it: opening refreshes the view and
 * starts a chain of one-shot timers, each passing the time on and arming the next, and closing
 * breaks the chain. Times are seconds since 1970, converted to Date for calendar arithmetic.
 */
#include "tray/views/CalendarFlyout.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace dovrane::tray {

using ui::Palette;

namespace {

// Date counts milliseconds, so 1.5 seconds become 1500.
Date dateOf(double secondsSince1970) {
    return Date(std::chrono::milliseconds(std::llround(secondsSince1970 * 1000)));
}

double lineHeight(const QFont& font) {
    const QFontMetricsF m(font);
    return std::ceil(m.ascent() + m.descent());
}

/// A text in a rectangle, cut at the tail when it does not fit.
void drawTailTruncated(QPainter& p, const QString& text, const QFont& font, const QColor& colour,
                       const QRectF& rect, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(font);
    p.setPen(colour);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, int(align), shown);
}

ui::FlyoutButton* arrowButton(const Palette& palette, const char* symbol, const QString& tooltip,
                              QWidget* parent) {
    // The empty handler is a placeholder; the CalendarView constructor sets onClick afterwards.
    auto* button = new ui::FlyoutButton(
        palette, ui::symbolImage(symbol, 14, palette.text), QString(), tooltip, [] {}, parent);
    return button;
}

} // namespace

CalendarView::CalendarView(const Palette& palette, TrayMac& mac, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , mac_(mac)
    , now_(mac.currentDate())
    , clock_(new QLabel(this))
    , month_(dateOf(now_))
    , previous_(arrowButton(palette, "chevron.left", tr("Previous month"), this))
    , next_(arrowButton(palette, "chevron.right", tr("Next month"), this)) {
    // Without tracking, Qt sends moves only while a button is held, and the hover would not follow
    // the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    QWidget::resize(300, 369);
    clock_->setFont(ui::style::bigClockFont());
    QPalette colours = clock_->palette();
    colours.setColor(QPalette::WindowText, palette.textStrong);
    clock_->setPalette(colours);
    clock_->setGeometry(int(pad), int(timeTop), int(width() - 2 * pad), int(timeHeight));
    clock_->setTextInteractionFlags(Qt::NoTextInteraction);
    next_->setGeometry(int(width() - pad - 28), 87, 28, 28);
    previous_->setGeometry(next_->x() - 28, 87, 28, 28);
    previous_->onClick = [weak = QPointer<CalendarView>(this)] {
        if (weak)
            weak->shiftMonth(-1);
    };
    next_->onClick = [weak = QPointer<CalendarView>(this)] {
        if (weak)
            weak->shiftMonth(1);
    };
    refresh();
}

CalendarView::~CalendarView() = default;

// Calendar and formatters are built anew, so a changed locale, time zone or hour setting takes
// effect here. The view also returns to the present month.
void CalendarView::refresh() {
    const std::string locale = mac_.localeIdentifier();
    const std::string zone = mac_.timeZoneIdentifier();
    calendar_ = icuCalendar(locale, zone);
    // In ICU skeletons j takes the locale's own hour cycle, HH asks for 24 hours and h for 12.
    // With use24Hour true the skeleton is HHmmss.
    const char* hour = !use24Hour ? "j" : *use24Hour ? "HH" : "h";
    time_.emplace(std::string(hour) + "mmss", locale, zone);
    date_.emplace("EEEEdMMMMyyyy", locale, zone);
    title_.emplace("MMMMyyyy", locale, zone);
    // now_ has to be set before updateClock, which formats it and compares it with the old value.
    const double previous = std::exchange(now_, mac_.currentDate());
    updateClock(previous);
    month_ = dateOf(now_);
    monthChanged();
}

void CalendarView::updateClock(double previous) {
    clock_->setText(QString::fromStdString(time_ ? time_->format(now_) : std::string()));
    // The date line and the mark on today change only with the day, so an ordinary tick touches
    // just the label. With no calendar to compare days, the view is repainted every time.
    if (!calendar_ || !calendar_->sameDay(dateOf(previous), dateOf(now_)))
        update();
}

void CalendarView::shiftMonth(int months) {
    // When the shift yields no date, month_ stays as it was.
    if (calendar_)
        if (const auto shifted = calendar_->addingMonths(month_, months))
            month_ = *shifted;
    monthChanged();
}

void CalendarView::monthChanged() {
    // AppKit cross-fades the layer here; widgets have no layer transitions.
    update();
}

QString CalendarView::dateText() const {
    return QString::fromStdString(date_ ? date_->format(now_) : std::string());
}

std::vector<CalendarDay> CalendarView::grid() const {
    return calendar_ ? monthGrid(month_, *calendar_) : std::vector<CalendarDay>{};
}

std::optional<int> CalendarView::todayCell() const {
    if (!calendar_ || calendar_->startOfMonth(month_) != calendar_->startOfMonth(dateOf(now_)))
        return std::nullopt;
    const int today = calendar_->dayOfMonth(dateOf(now_));
    const auto cells = grid();
    // Neighbouring months repeat day numbers: with today the 30th, a leading 30 of the month
    // before must not match, hence the test for month 0.
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].month == 0 && cells[i].day == today)
            return int(i);
    return std::nullopt;
}

QRectF CalendarView::cellRect(int index) const {
    const double cw = cellWidth();
    return {pad + (index % 7) * cw, 141 + (index / 7) * row, cw, row};
}

void CalendarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = palette_;

    // Date line, centred on 56.
    const QFont dateFont = palette.font(13, ui::Weight::regular);
    const double dateLine = lineHeight(dateFont);
    drawTailTruncated(p, dateText(), dateFont, palette.text,
                      QRectF(pad + 2, 56 - dateLine / 2, width() - 2 * pad - 2, dateLine));

    // Rule.
    p.fillRect(QRectF(pad, ruleY, width() - 2 * pad, 1), palette.barEdge);

    // Month heading, centred on 101, ending at the previous button.
    const QFont& titleFont = ui::style::titleFont();
    const double titleLine = lineHeight(titleFont);
    // The formatter takes seconds, while month_ holds milliseconds.
    const double monthSeconds = double(month_.time_since_epoch().count()) / 1000;
    drawTailTruncated(p,
                      QString::fromStdString(title_ ? title_->format(monthSeconds) : std::string()),
                      titleFont, palette.textStrong,
                      QRectF(pad + 2, 101 - titleLine / 2, previous_->x() - pad - 2, titleLine));

    const double cw = cellWidth();
    if (calendar_) {
        const auto labels = weekdayLabels(*calendar_);
        for (std::size_t i = 0; i < labels.size(); ++i)
            drawTailTruncated(p, QString::fromStdString(labels[i]), ui::style::captionFont(),
                              palette.textDim, QRectF(pad + double(i) * cw, 117, cw, weekdays),
                              Qt::AlignCenter);
    }

    const auto cells = grid();
    const auto today = todayCell();
    for (int i = 0; i < int(cells.size()); ++i) {
        const QRectF cell = cellRect(i);
        // Rounded to whole coordinates to keep the edges sharp: a centre at 160.4 starts the mark
        // at 145.
        const QRectF mark(std::round(cell.center().x() - 15), std::round(cell.center().y() - 15),
                          30, 30);
        const bool inMonth = cells[std::size_t(i)].month == 0;
        QColor colour = inMonth ? palette.text : palette.textDim;
        const QFont* font = &ui::style::digitFont();
        std::optional<QColor> fill;
        // Today takes precedence over the hover, so pointing at it changes nothing.
        if (today == i) {
            fill = palette.accentColour();
            colour = palette.textStrong;
            font = &ui::style::digitBoldFont();
        } else if (hovered_ == i) {
            fill = palette.rowHover;
        }
        if (fill) {
            p.setPen(Qt::NoPen);
            p.setBrush(*fill);
            p.drawRoundedRect(mark, palette.radius, palette.radius);
        }
        p.setFont(*font);
        p.setPen(colour);
        p.drawText(cell, Qt::AlignCenter, QString::number(cells[std::size_t(i)].day));
    }
}

void CalendarView::setHovered(std::optional<int> cell) {
    if (cell == hovered_)
        return;
    const auto old = std::exchange(hovered_, cell);
    // Only the cell left and the cell entered are repainted, each widened to whole pixels to cover
    // its fractional edges.
    for (const auto index : {old, cell})
        if (index)
            update(cellRect(*index).toAlignedRect());
}

void CalendarView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    std::optional<int> cell;
    // Six weeks of seven. QRectF counts its edges as inside, so a point on a shared edge goes to
    // the lower index, which is found first.
    for (int i = 0; i < 42 && !cell; ++i)
        if (cellRect(i).contains(at))
            cell = i;
    setHovered(cell);
}

void CalendarView::leaveEvent(QEvent*) {
    setHovered(std::nullopt);
}

CalendarFlyout::CalendarFlyout(CalendarView* view, ui::Toolkit& toolkit)
    : ui::Flyout(view, toolkit)
    , view_(view) {}

CalendarFlyout::~CalendarFlyout() {
    ++tickGeneration_;
}

void CalendarFlyout::willOpen() {
    view_->refresh();
    // Ticks fall on whole seconds: opened at 100.4, the first is due at 101.
    armTick(std::floor(view_->mac().currentDate()) + 1);
}

void CalendarFlyout::didClose() {
    ticking_ = false;
    // The pending timer is not cancelled; raising the generation makes it do nothing when it
    // fires, so closing and reopening quickly does not leave two chains running.
    ++tickGeneration_;
}

void CalendarFlyout::armTick(double fireDate) {
    ticking_ = true;
    // Each arming outdates the one before, so at most one pending timer counts.
    const std::uint64_t generation = ++tickGeneration_;
    const double delay = std::max(0.0, fireDate - view_->mac().currentDate());
    desktop().after(delay, [weak = QPointer<CalendarFlyout>(this), generation, fireDate] {
        if (!weak || weak->tickGeneration_ != generation)
            return;
        // A timer stands for its fire date, even run a hair early.
        const double now = std::max(weak->view_->mac().currentDate(), fireDate);
        // Due at 101 but run at 100.999, now is 101; with the raw time the clock would show second
        // 100 again.
        weak->tickAt(now);
        // Every whole second, as a repeating timer from the first one fires;
        // after a jump of the clock, from the next whole second.
        weak->armTick(std::max(fireDate + 1, std::floor(now) + 1));
    });
}

// Brings the clock to the present time and leaves the timer chain as it is.
void CalendarFlyout::tick() {
    tickAt(view_->mac().currentDate());
}

void CalendarFlyout::tickAt(double now) {
    // Read before setNow replaces it, because updateClock needs the old time to notice a change of
    // day.
    const double previous = view_->now();
    view_->setNow(now);
    view_->updateClock(previous);
}

} // namespace dovrane::tray
