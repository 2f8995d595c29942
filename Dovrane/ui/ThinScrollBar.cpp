/*
 * Replaces the scroll bar's painting with a single rounded thumb, while the base class keeps the
 * range, the value and the dragging. `paintEvent` asks `thumb` for the shape and draws nothing
 * when it is empty.
 */
#include "ui/ThinScrollBar.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace dovrane::ui {

ThinScrollBar::ThinScrollBar(const Palette& palette, QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
    , palette_(palette) {
    // Makes Qt repaint as the pointer enters or leaves, which the stronger colour in `paintEvent`
    // depends on.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

QSize ThinScrollBar::sizeHint() const {
    return {thickness, QScrollBar::sizeHint().height()};
}

QRectF ThinScrollBar::thumb() const {
    if (maximum() <= minimum())
        return {};
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Where the style puts the thumb, which is where it takes a drag.
    const QRect placed =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // 6 points wide, centred, 2 points off the ends of its place.
    constexpr double across = 6;
    // A place 40 long at y 100 gives a thumb from 102, 36 long; a very short place still gives 6.
    return {(width() - across) / 2, placed.top() + 2.0, across,
            std::max(across, placed.height() - 4.0)};
}

void ThinScrollBar::paintEvent(QPaintEvent*) {
    const QRectF shown = thumb();
    if (shown.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour = palette_.textDim;
    colour.setAlphaF(colour.alphaF() * (underMouse() || isSliderDown() ? 0.75 : 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(shown, shown.width() / 2, shown.width() / 2);
}

} // namespace dovrane::ui
