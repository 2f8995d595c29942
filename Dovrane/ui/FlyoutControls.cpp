/*
 * Paints the flyouts' row-and-button control, its round close variant and the separator line. The
 * setters store a state, skip a value equal to the present one and ask for a repaint; paintEvent
 * then works from the stored state. It draws the background through the virtual drawBackground,
 * lays the image out from the left and the caption from the right, and gives the title what is
 * left between them. Hovering and pressing come from Control and are read while painting.
 */
#include "ui/FlyoutControls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace dovrane::ui {

FlyoutButton::FlyoutButton(const Palette& palette, std::optional<QImage> image,
                           const QString& title, std::optional<QString> tooltip,
                           std::function<void()> onClick, QWidget* parent)
    : Control(Release::whilePressed, parent)
    , image(std::move(image))
    , titleColour(palette.text)
    , font(palette.font(13, Weight::regular))
    , palette_(palette) {
    title_ = title;
    this->onClick = std::move(onClick);
    setAccessibleName(tooltip.value_or(title));
    if (tooltip)
        setToolTip(*tooltip);
    // The button starts with no area, so nothing of it shows until it is given a size.
    resize(0, 0);
}

void FlyoutButton::setTitle(const QString& title) {
    if (title == title_)
        return;
    title_ = title;
    setAccessibleName(title);
    update();
}

void FlyoutButton::setCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

void FlyoutButton::setOpen(bool open) {
    if (open == isOpen_)
        return;
    isOpen_ = open;
    update();
}

void FlyoutButton::setSelected(bool selected) {
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    update();
}

// One fill is chosen by rank: a press beats selection, and selection beats open or hovered, which
// look alike. With none of these nothing is drawn and the parent shows through.
void FlyoutButton::drawBackground(Canvas& c) {
    const Palette& p = palette_;
    std::optional<QColor> colour;
    if (isSelected_)
        colour = pressing() ? p.btnPressed : p.rowSelected;
    else if (pressing())
        colour = p.btnPressed;
    else if (isOpen_ || hovering())
        colour = p.btnHover;
    if (!colour)
        return;
    // paintEvent goes on with the same painter, so the hint, pen and brush set here must not leak
    // into the image and texts.
    c.painter.save();
    c.painter.setRenderHint(QPainter::Antialiasing, p.radius > 0);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(*colour);
    c.painter.drawRoundedRect(QRectF(rect()), p.radius, p.radius);
    c.painter.restore();
}

void FlyoutButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Canvas c{painter, double(height())};
    const Palette& p = palette_;
    const Rect bounds{0, 0, double(width()), double(height())};
    drawBackground(c);
    double x = pad;
    if (image) {
        const QSizeF own = image->deviceIndependentSize();
        const QSizeF size = imageSize.value_or(own);
        // Without imageSize the slot is 18 wide whatever the image measures, so titles beside
        // small icons line up. With pad 8, a 16-wide image lands at 9 and the title starts at 8 +
        // 18 + 8 = 34. An untitled button centres the image on its whole width.
        const double slot = imageSize ? imageSize->width() : 18;
        const double ix = std::round(title_.isEmpty() ? bounds.midX() - size.width() / 2
                                                      : x + (slot - size.width()) / 2);
        const double iy = std::round(bounds.midY() - size.height() / 2);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(c.toQt({ix, iy, size.width(), size.height()}), *image);
        x += slot + 8;
    }
    // The free right edge, moved left as things are placed: 200 wide with pad 8 and no accessory
    // gives 192; a caption 30 wide then starts at 162 and leaves 154.
    double right = bounds.maxX() - pad - accessoryWidth;
    if (!caption_.isEmpty()) {
        const QFont captionFont = systemFont(11, Weight::medium);
        const QFontMetricsF metrics(captionFont);
        const double w = metrics.horizontalAdvance(caption_);
        painter.setFont(captionFont);
        painter.setPen(p.textDim);
        painter.drawText(
            c.toQt({right - w, bounds.midY() - metrics.height() / 2, w + 1, metrics.height()}),
            Qt::AlignLeft | Qt::AlignVCenter, caption_);
        right -= w + 8;
    }
    if (!title_.isEmpty()) {
        // Its room is taken before the title is measured, so a long title is elided rather than
        // pushing the image out.
        if (trailingImage)
            right -= trailingImage->deviceIndependentSize().width() + 4;
        const QFontMetricsF metrics(font);
        // Rounded up so a title that fits is not elided, and held at zero when the image and
        // caption leave no room.
        const double w =
            std::max(0.0, std::min(right - x, std::ceil(metrics.horizontalAdvance(title_))));
        const QColor colour = (hovering() || isSelected_) && !pressing() && p.rowHoverText
                                  ? *p.rowHoverText
                                  : titleColour;
        const double line = std::ceil(metrics.ascent() + metrics.descent());
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(c.toQt({x, bounds.midY() - line / 2, w, line}),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(title_, Qt::ElideRight, w));
        // Follows the end of the title, not the right edge of the button, and is drawn only beside
        // a title.
        if (trailingImage) {
            const QSizeF t = trailingImage->deviceIndependentSize();
            painter.drawImage(c.toQt({x + w + 4, std::round(bounds.midY() - t.height() / 2),
                                      t.width(), t.height()}),
                              *trailingImage);
        }
    }
}

// Replaces the base background, so being open or selected leaves no mark here, and a press shows
// only while the pointer is over the button.
void CloseButton::drawBackground(Canvas& c) {
    if (!hovering())
        return;
    const Palette& p = look();
    c.painter.save();
    c.painter.setRenderHint(QPainter::Antialiasing);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(pressing() ? p.btnPressed : p.closeHover);
    c.painter.drawEllipse(QRectF(rect()));
    c.painter.restore();
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette_.barEdge);
}

} // namespace dovrane::ui
