/*
 * Draws a rounded text box around a real QLineEdit and works out where that line edit sits. The
 * constructor settles the colours and the optional symbol once, resizeEvent places the text by the
 * symbol's width and the reserved trailing space, and paintEvent draws the box beneath it. The
 * palette is held by reference, so it has to outlive the widget.
 */
#include "start/views/SearchField.h"

#include "ui/Panel.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace dovrane::start {

SearchField::SearchField(const ui::Palette& palette, const QString& placeholder,
                         std::optional<std::string> symbol, double trailing, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , text_(new QLineEdit(this))
    , trailing_(trailing) {
    if (symbol)
        glass_ = ui::symbolImage(*symbol, 14, palette.text);
    text_->setFrame(false);
    text_->setAttribute(Qt::WA_MacShowFocusRect, false);
    text_->setFont(palette.font(13, ui::Weight::regular));
    QPalette colours = text_->palette();
    // The line edit paints no background of its own, so the rounded fill from paintEvent shows
    // through it.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Text, palette.textStrong);
    colours.setColor(QPalette::PlaceholderText, palette.textDim);
    colours.setColor(QPalette::Highlight, palette.accentColour());
    colours.setColor(QPalette::HighlightedText, Qt::white);
    text_->setPalette(colours);
    text_->setAutoFillBackground(false);
    text_->setPlaceholderText(placeholder);
}

bool SearchField::isEditing() const {
    // In a window that is not a ui::Panel the cast gives null and the field counts as not being
    // edited.
    const auto* panel = qobject_cast<const ui::Panel*>(window());
    return panel && panel->isKeyWindow() && panel->focusWidget() == text_;
}

void SearchField::resizeEvent(QResizeEvent*) {
    // The image's width is in pixels; the ratio turns it into points. 10 points go before the
    // symbol and 8 after it.
    const double left = glass_ ? glass_->width() / glass_->devicePixelRatio() + 8 + 10 : 10;
    // Centred one point above the middle (AppKit's y up): Qt's y is one
    // point less than the unflipped placement gives.
    const double y = height() - ((height() - 17) * 0.5 + 1) - 17;
    text_->setGeometry(int(left), int(std::round(y)), int(width() - left - 10 - trailing_), 17);
}

void SearchField::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath outline;
    outline.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), palette_.radius, palette_.radius);
    g.fillPath(outline, palette_.field);
    g.setPen(QPen(palette_.fieldBorder, 1));
    g.drawPath(outline);
    if (isEditing()) {
        g.save();
        // The clip keeps the line's square ends inside the rounded corners.
        QPainterPath clip;
        clip.addRoundedRect(bounds, palette_.radius, palette_.radius);
        g.setClipPath(clip);
        g.fillRect(QRectF(0, bounds.height() - 2, bounds.width(), 2), palette_.accentColour());
        g.restore();
    }
    if (glass_) {
        const QSizeF size = glass_->size() / glass_->devicePixelRatio();
        const double y = std::round(bounds.height() / 2 - size.height() / 2);
        g.drawImage(QRectF(QPointF(10, y), size), *glass_);
    }
}

} // namespace dovrane::start
