/*
 * Lays out and paints the setup window's content from the model it was last given. A new model
 * takes the old child widgets away and builds one row widget per step and two footer buttons,
 * going down the view with a running y. The places of the bar, the card and the dividers are noted
 * on the way, and the view's own painting draws from them. Rows measure their text when they are
 * made and paint it later at the stored offsets, so measuring and painting must use the same
 * fonts, widths and paddings. Button clicks leave through onAction.
 */
#include "app/views/SetupView.h"

#include "ui/Palettes.h"
#include "ui/PushButton.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace dovrane::app {

namespace {

using ui::Weight;

constexpr double side = 24; // padding left and right
// 520 - 2 * 24 = 472. Rows, progress bar and card all have this width.
constexpr double cardWidth = SetupView::width - 2 * side;
constexpr double rowPadding = 14; // a row's padding left and right
constexpr double badgeSize = 22;
// 14 + 22 + 12 = 48, so title, sentence, path and the step's buttons share one left edge to the
// right of the badge.
constexpr double textLeft = rowPadding + badgeSize + 12;

const QColor primary(0, 0, 0);
QColor primaryAt(double opacity) {
    QColor c = primary;
    c.setAlphaF(opacity);
    return c;
}
const QColor secondary(0, 0, 0, 128);

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

/// The height of `text` wrapped at `width` in `font`.
double wrappedHeight(const QString& text, const QFont& font, double width) {
    // The height of 1e6 leaves the width as the one limit, so the result is the full height of the
    // wrapped text.
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text)
        .height();
}

// Used for measuring as well as painting; a semibold title can wrap sooner than a regular one, so
// both must pass the same `current`.
QFont titleFont(bool current) {
    return ui::systemFont(13, current ? Weight::semibold : Weight::regular);
}

/// One step: badge, title, the detail while current, the trailing button
/// and the status text. One accessibility element.
class StepRowView : public QWidget {
public:
    // Settles the whole geometry once: first from the right edge leftwards to find what width the
    // text has left, then from the top down for the height. With neither status nor trailing
    // button, right is 472 - 14 = 458 and the text gets 458 - 8 - 48 = 402.
    StepRowView(const ui::Palette& palette, const SetupRow& row,
                const std::function<void(SetupAction)>& act, QWidget* parent)
        : QWidget(parent)
        , palette_(palette)
        , row_(row) {
        setAccessibleName(q(row.accessibilityLabel()));
        setAccessibleDescription(q(row.accessibilityValue()));

        const bool current = row.current();
        const double padY = current ? 12 : 10;
        double right = cardWidth - rowPadding;
        if (row.status) {
            statusWidth_ = QFontMetricsF(ui::systemFont(11)).horizontalAdvance(q(*row.status));
            right -= statusWidth_ + 12;
        }
        if (row.trailing) {
            auto* button =
                new ui::PushButton(palette_, row.trailing->title, row.trailing->prominent, this);
            // The button keeps its own copy of `act` and of the action, so it does not depend on
            // the constructor's arguments once they are gone.
            button->onClick = [act, a = row.trailing->action] { act(a); };
            right -= button->width();
            trailing_ = button;
            // From here on `right` lies 12 left of the trailing button, which is why the button is
            // later moved to right + 12.
            right -= 12;
        }
        // The floor of 40 keeps the wrapping width positive when a long status and a wide button
        // use up the row.
        textWidth_ = std::max(40.0, right - 8 - textLeft);

        titleHeight_ = std::max(16.0, wrappedHeight(q(row.title), titleFont(current), textWidth_));
        double y = padY + titleHeight_;
        // With a title 16 high, the sentence starts at 12 + 16 + 4 = 32. If it is 32 high, the
        // path starts at 68; a path 14 high then puts the buttons at 82 + 6 = 88.
        if (current) {
            y += 4;
            sentenceTop_ = y;
            y += wrappedHeight(q(row.sentence), ui::systemFont(13), textWidth_);
            pathTop_ = y + 4;
            y = pathTop_ + wrappedHeight(q(row.path), ui::systemFont(11), textWidth_);
            y += 6;
            double x = textLeft;
            for (const SetupButton& b : row.buttons) {
                auto* button = new ui::PushButton(palette_, b.title, b.prominent, this);
                button->onClick = [act, a = b.action] { act(a); };
                button->move(static_cast<int>(x), static_cast<int>(y));
                x += button->width() + 8;
            }
            // The buttons' 22 are counted even when the row has none, so a current row keeps that
            // space.
            y += 22;
        }
        // The badge sets the least height: a one-line row that is not current has y = 10 + 16 =
        // 26, but 10 + 22 = 32 wins, and the row becomes 42 high.
        height_ = std::max(y, padY + badgeSize) + padY;
        setFixedSize(static_cast<int>(cardWidth), static_cast<int>(std::ceil(height_)));
        if (trailing_) {
            // Centred in the row, or at the top while current.
            const double top = current ? padY : (height_ - trailing_->height()) / 2;
            trailing_->move(static_cast<int>(right + 12), static_cast<int>(top));
        }
    }

protected:
    // Repeats the constructor's choice of padding, 12 or 10. The two must change together, or the
    // badge and title drift away from the measured sentence and path.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool current = row_.current();
        const double padY = current ? 12 : 10;
        // Items align to the top while current, to the centre otherwise.
        const double top = current ? padY : (height() - badgeSize) / 2;

        // Fades the badge and the title alone; the opacity goes back to 1 before the detail and
        // the status are drawn.
        p.setOpacity(row_.opacity());
        const QRectF badge(rowPadding, top, badgeSize, badgeSize);
        if (row_.state == SetupStep::done) {
            // checkmark.circle.fill: a green disc with a white tick.
            const QRectF disc = QRectF(badge.center() - QPointF(10, 10), QSizeF(20, 20));
            p.setPen(Qt::NoPen);
            p.setBrush(palette_.window.done);
            p.drawEllipse(disc);
            QPainterPath tick;
            tick.moveTo(disc.left() + 5.5, disc.center().y() + 0.5);
            tick.lineTo(disc.left() + 8.6, disc.center().y() + 3.6);
            tick.lineTo(disc.right() - 5, disc.top() + 6.2);
            p.setPen(QPen(palette_.window.doneTick, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            const QColor colour = current ? ui::systemAccent() : secondary;
            QPen pen(colour, 1.5);
            // Qt counts dash lengths in pen widths, so 2 / 1.5 with a pen of 1.5 gives dashes and
            // gaps of 2.
            if (row_.dashedBadge())
                pen.setDashPattern({2 / 1.5, 2 / 1.5});
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Drawn in by half the pen's width, so the outer edge of the stroke meets the badge's
            // square instead of passing it.
            p.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
            p.setFont(ui::systemFont(12, Weight::bold));
            p.drawText(badge, Qt::AlignCenter, q(row_.number));
        }
        p.setPen(primaryAt(0.85));
        p.setFont(titleFont(current));
        const double titleTop = current ? padY + 2 : (height() - titleHeight_) / 2;
        p.drawText(QRectF(textLeft, titleTop, textWidth_, titleHeight_),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, q(row_.title));
        p.setOpacity(1);

        if (current) {
            p.setPen(secondary);
            p.setFont(ui::systemFont(13));
            // 1000 is just ample room below; the text ends where the constructor measured it,
            // because font and width are the same.
            p.drawText(QRectF(textLeft, sentenceTop_, textWidth_, 1000),
                       Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, q(row_.sentence));
            p.setFont(ui::systemFont(11));
            p.drawText(QRectF(textLeft, pathTop_, textWidth_, 1000),
                       Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, q(row_.path));
        }
        if (row_.status) {
            p.setPen(secondary);
            p.setFont(ui::systemFont(11));
            const double statusTop = current ? padY + 2 : (height() - 16) / 2;
            // One point wider on each side than the measured text, which leaves room for rounding.
            p.drawText(
                QRectF(cardWidth - rowPadding - statusWidth_ - 1, statusTop, statusWidth_ + 2, 16),
                Qt::AlignRight | Qt::AlignVCenter, q(*row_.status));
        }
    }

private:
    const ui::Palette& palette_;
    // A copy, so the row can still paint after the view's model has been replaced.
    SetupRow row_;
    ui::PushButton* trailing_ = nullptr;
    double statusWidth_ = 0, textWidth_ = 0, titleHeight_ = 16, height_ = 0, sentenceTop_ = 0,
           pathTop_ = 0;
};

} // namespace

SetupView::SetupView(const ui::Palette& palette, QWidget* parent)
    : QWidget(parent)
    , palette_(palette) {
    // Lets the view take the keyboard focus by Tab or by a click; key presses go to the widget
    // with the focus, and Return is handled here.
    setFocusPolicy(Qt::StrongFocus);
}

void SetupView::setModel(const SetupModel& model) {
    model_ = model;
    layOut();
    update();
}

void SetupView::layOut() {
    // A click in one of these children can lead to a new model while its handler is still running,
    // so the children are deleted later, from the event loop. They are hidden at once, since old
    // and new would otherwise show together until then. Direct children are enough: a row takes
    // its own buttons with it.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->deleteLater(), child->hide();
    dividers_.clear();

    // These steps mirror the fixed rectangles in paintEvent: heading from 6 to 34, progress text
    // from 38 to 54. The bar then lies from 60 to 64 and the card starts at 80.
    double y = 6 + 28; // padding and the heading
    y += 4 + 16;       // the progress text
    bar_ = QRectF(side, y + 6, cardWidth, 4);
    y = bar_.bottom() + 16;

    const double cardTop = y;
    for (std::size_t i = 0; i < model_.rows.size(); ++i) {
        // A divider takes one point between two rows, so there is none above the first or below
        // the last.
        if (i > 0) {
            dividers_.push_back(y);
            y += 1;
        }
        // The row's buttons copy onAction as it is now. It must therefore be set before setModel;
        // a handler set later reaches these buttons with the next model.
        auto* row = new StepRowView(palette_, model_.rows[i], onAction, this);
        row->move(static_cast<int>(side), static_cast<int>(y));
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        row->show();
        y += row->height();
    }
    card_ = QRectF(side, cardTop, cardWidth, y - cardTop);

    y += 18;
    auto* settings = new ui::PushButton(palette_, model_.openSettings.title, false, this);
    // Unlike the rows' buttons, the footer's read onAction and the model at the click.
    settings->onClick = [this] { onAction(model_.openSettings.action); };
    settings->move(static_cast<int>(side), static_cast<int>(y));
    settings->show();
    auto* finish = new ui::PushButton(palette_, model_.finish.title, model_.finishIsDefault, this);
    finish->onClick = [this] { onAction(model_.finish.action); };
    finish->move(static_cast<int>(width - side - finish->width()), static_cast<int>(y));
    finish->show();
    y += 22 + 20;

    height_ = static_cast<int>(std::ceil(y));
    // `width` is the class's constant 520, which hides QWidget::width(). height_ is stored first
    // because sizeHint() answers with it.
    setFixedSize(width, height_);
    updateGeometry();
}

// Return and Enter press the finish button while the model makes it the default. Other keys, and
// these two otherwise, go to the base class, which lets the parent have them.
void SetupView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        model_.finishIsDefault) {
        onAction(model_.finish.action);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SetupView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(primaryAt(0.85));
    p.setFont(ui::systemFont(22, Weight::semibold));
    p.drawText(QRectF(side, 6, cardWidth, 28), Qt::AlignLeft | Qt::AlignVCenter, q(model_.heading));
    p.setPen(secondary);
    p.setFont(ui::systemFont(13));
    p.drawText(QRectF(side, 6 + 28 + 4, cardWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
               q(model_.progressText));

    // One capsule per needed step, filled up to the steps done.
    const int needed = model_.progress.needed;
    // Keeps a model without needed steps from dividing by zero.
    if (needed > 0) {
        // The gaps of 4 come off first: four steps give (472 - 12) / 4 = 115 each, starting at 0,
        // 119, 238 and 357, so the last one ends at the bar's right edge.
        const double w = (bar_.width() - 4.0 * (needed - 1)) / needed;
        p.setPen(Qt::NoPen);
        for (int i = 0; i < needed; ++i) {
            p.setBrush(i < model_.progress.done ? ui::systemAccent() : primaryAt(0.12));
            p.drawRoundedRect(QRectF(bar_.left() + i * (w + 4), bar_.top(), w, bar_.height()), 2,
                              2);
        }
    }

    // The card is painted here, beneath the rows: Qt paints children after their parent, and the
    // rows fill no background of their own.
    p.setBrush(primaryAt(0.04));
    p.setPen(QPen(primaryAt(0.07), 1));
    p.drawRoundedRect(card_.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(QPen(primaryAt(0.1), 1));
    // The half point centres the one-point line in the space the layout left for it. The line
    // starts at the badge's left edge and runs to the card's right edge.
    for (double y : dividers_)
        p.drawLine(QPointF(card_.left() + rowPadding, y + 0.5), QPointF(card_.right(), y + 0.5));
}

} // namespace dovrane::app
