/*
 * Lays out and paints one item as an optional image followed by optional text over a background
 * that reflects pointer and open state. Setters that change the content end in `relayout`, which
 * refreshes the size hint and repaints the item and its parent. `intrinsicWidth` and `paintEvent`
 * use the same margins and gap, so they must change together.
 */
#include "ui/TrayItem.h"

#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace dovrane::ui {

// Text colour and font are copied from the palette here, so a later palette change doesn't reach
// them by itself, unlike the background, which is read at paint time.
TrayItem::TrayItem(Toolkit& toolkit, QWidget* parent)
    : Control(Release::whenInside, parent)
    , textColour(toolkit.palette.text)
    , font(toolkit.palette.fontName ? toolkit.palette.font(13, Weight::regular)
                                    : systemFont(13, Weight::regular, true))
    , toolkit_(toolkit) {
    resize(0, 0);
}

void TrayItem::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    relayout();
}

void TrayItem::setOpen(bool open) {
    if (open == isOpen_)
        return;
    isOpen_ = open;
    update();
}

void TrayItem::setSymbol(const std::string& name) {
    if (symbolName_ == name)
        return;
    symbolName_ = name;
    // Tint and pixel scale are fixed at this moment. The name is kept even when no image comes
    // back.
    image_ = symbolImage(name, 14, look().text, devicePixelRatioF());
    relayout();
}

void TrayItem::setImage(std::optional<QImage> image) {
    // Forgetting the name lets a later `setSymbol` with the same name take effect again.
    symbolName_.reset();
    image_ = std::move(image);
    relayout();
}

void TrayItem::relayout() {
    updateGeometry();
    update();
    // Called by name, so a parent class that declares its own `update` slot gets that one.
    if (parentWidget())
        QMetaObject::invokeMethod(parentWidget(), "update");
}

double TrayItem::intrinsicWidth() const {
    const double textWidth =
        text_.isEmpty() ? 0 : std::ceil(QFontMetricsF(font).horizontalAdvance(text_));
    const double imageWidth = image_ ? image_->deviceIndependentSize().width() : 0;
    // 8 at either end, plus 4 between image and text when both are there: 30 of text and a 14 wide
    // image give 64.
    return textWidth + imageWidth + 16 + (textWidth > 0 && imageWidth > 0 ? 4 : 0);
}

QSize TrayItem::sizeHint() const {
    return {static_cast<int>(std::ceil(intrinsicWidth())), -1};
}

void TrayItem::drawBackground(Canvas& c, bool hovered, bool open, const Rect& rect) {
    const Palette& p = look();
    std::optional<QColor> colour;
    // Pressed shows only while the pointer is over the item, and outranks open.
    if (hovered && pressing())
        colour = p.btnPressed;
    else if (open || hovered)
        colour = p.btnHover;
    if (!colour)
        return;
    bool glass = false;
    for (const QWidget* w = parentWidget(); w && !glass; w = w->parentWidget())
        glass = w->property(glassProperty).toBool();
    // A face without an overlay keeps the palette's colour.
    if (glass)
        if (const auto overlay = hoverColour(p, *colour))
            colour = overlay;
    c.painter.save();
    c.painter.setRenderHint(QPainter::Antialiasing, p.radius > 0);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(*colour);
    c.painter.drawRoundedRect(c.toQt(rect), p.radius, p.radius);
    c.painter.restore();
}

void TrayItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Canvas c{painter, double(height())};
    const Rect r{0, 4, double(width()), height() - 7.0};
    drawBackground(c, hovering(), isOpen_, r);
    double x = 8;
    if (image_) {
        const QSizeF size = image_->deviceIndependentSize();
        const double y = std::round(r.midY() - size.height() / 2);
        painter.drawImage(c.toQt({8, y, size.width(), size.height()}), *image_);
        x = 8 + size.width() + 4;
    }
    if (!text_.isEmpty()) {
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(textColour);
        painter.drawText(
            c.toQt({x, r.midY() - metrics.height() / 2,
                    std::ceil(metrics.horizontalAdvance(text_)) + 1, metrics.height()}),
            Qt::AlignLeft | Qt::AlignVCenter, text_);
    }
}

} // namespace dovrane::ui
