/*
 * Draws a title centred on a rounded face whose fixed size follows the title's width, taking the
 * pressed state from `Control` and its colours afresh at each paint.
 */
#include "ui/PushButton.h"

#include "ui/Palettes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace dovrane::ui {

// Only a reference to `palette` is kept, so it must outlive the button.
PushButton::PushButton(const Palette& palette, const std::string& title, bool prominent,
                       QWidget* parent)
    : Control(Release::whenInside, parent)
    , palette_(palette)
    , title_(title)
    , prominent_(prominent) {
    setFixedSize(sizeHint());
}

void PushButton::setTitle(const std::string& title) {
    title_ = title;
    setFixedSize(sizeHint());
    update();
}

QSize PushButton::sizeHint() const {
    const double text =
        QFontMetricsF(systemFont(13)).horizontalAdvance(QString::fromStdString(title_));
    // Rounded up so the title is not cut: a text 41.2 wide gives 42 + 24 = 66, about 12 on either
    // side.
    return {static_cast<int>(std::ceil(text)) + 24, 22};
}

void PushButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-point insets centre the thin edge on a pixel row; the bottom gives up one point more,
    // so a height of 22 leaves a face of 20.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    const QColor accent = systemAccent();
    const auto& window = palette_.window;
    if (prominent_) {
        p.setPen(Qt::NoPen);
        p.setBrush(pressing() ? accent.darker(115) : accent);
        p.drawRoundedRect(face, 5, 5);
        p.setPen(window.defaultText);
    } else {
        p.setPen(QPen(window.buttonEdge, 0.5));
        p.setBrush(pressing() ? window.buttonPressed : window.button);
        p.drawRoundedRect(face, 5, 5);
        p.setPen(window.buttonText);
    }
    p.setFont(systemFont(13));
    p.drawText(face, Qt::AlignCenter, QString::fromStdString(title_));
}

} // namespace dovrane::ui
