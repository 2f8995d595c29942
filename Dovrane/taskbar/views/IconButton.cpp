/*
 * Paints the bar's image buttons in layers: `paintEvent` picks one face colour from the press,
 * open and hover states, draws the face, and passes its area to `drawContent`. The overflow button
 * overrides that last step to set its count beside the image. `fittingWidth` measures the same
 * text in the same font as that drawing, so the width it reports suits what is painted later.
 */
#include "taskbar/views/IconButton.h"

#include "ui/Symbols.h"
#include "ui/TrayItem.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace dovrane::taskbar {

using ui::Palette;

bool insideGlass(const QWidget* view) {
    // The search starts at the parent, so the property on the view itself does not count. A null
    // view gives false.
    for (const QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w->property(ui::glassProperty).toBool())
            return true;
    return false;
}

IconButton::IconButton(const Palette& palette, std::optional<QImage> image, const QString& label,
                       bool circular, QWidget* parent)
    : Control(Release::whenInside, parent)
    , image(std::move(image))
    , circular(circular)
    , palette_(palette) {
    setAccessibleName(label);
    setToolTip(label);
    // Starts without any area; whoever lays the button out gives it its size.
    resize(0, 0);
}

void IconButton::setOpen(bool open) {
    if (open == isOpen_)
        return;
    isOpen_ = open;
    update();
}

void IconButton::enterEvent(QEnterEvent* event) {
    Control::enterEvent(event);
    onHover(true);
}

void IconButton::leaveEvent(QEvent* event) {
    Control::leaveEvent(event);
    onHover(false);
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ui::Canvas c{painter, double(height())};
    const Palette& p = palette_;
    const Rect bounds{0, 0, double(width()), double(height())};
    // Start styles other than the avatar are drawn whole by the theme, without `image`. The avatar
    // goes on to the ordinary face with a disc on it.
    if (circular && p.start != Palette::Start::avatar) {
        ui::drawStartButton(c, p, hovering(), pressing() || isOpen_, bounds);
        return;
    }
    const Rect face{0, 4, bounds.width(), bounds.height() - 7};
    // Pressed wins over open, open over hover, and hover over rest. A button without a resting
    // face gets just the hover colour when open.
    std::optional<QColor> colour;
    if (pressing())
        colour = p.btnPressed;
    else if (isOpen_)
        colour = rest ? p.btnPressed : p.btnHover;
    else if (hovering())
        colour = p.btnHover;
    else
        colour = rest;
    // The overlay replaces the colour only if the palette supplies one.
    if (colour && insideGlass(this))
        if (const auto overlay = ui::hoverColour(p, *colour))
            colour = overlay;
    ui::drawButtonFace(c, p, colour, pressing() || isOpen_, face);
    drawContent(c, face);
}

void IconButton::drawContent(ui::Canvas& c, const Rect& rect) {
    if (!image)
        return;
    if (circular) {
        const Rect disc{roundPoint(rect.midX() - 11), roundPoint(rect.midY() - 11), 22, 22};
        ui::drawCircularImage(c, *image, disc);
        return;
    }
    // The size in points, not pixels: an image of 32 pixels at a ratio of 2 takes up 16.
    const QSizeF size = image->deviceIndependentSize();
    const Rect r{roundPoint(rect.midX() - size.width() / 2),
                 roundPoint(rect.midY() - size.height() / 2), size.width(), size.height()};
    c.painter.drawImage(c.toQt(r), *image);
}

OverflowButton::OverflowButton(const Palette& palette, QWidget* parent)
    : IconButton(palette, ui::symbolImage("chevron.up", 14, palette.text), QString(), false,
                 parent) {
    rest = palette.btn;
    onPressPassedOn = nullptr;
}

void OverflowButton::setCount(int count) {
    if (count == count_)
        return;
    count_ = count;
    const QString label = tr("%1 more").arg(count);
    setAccessibleName(label);
    setToolTip(label);
    update();
}

double OverflowButton::fittingWidth(std::size_t n) const {
    auto it = advances_.find(n);
    // Clearing invalidates `it`, which does no harm as the insertion below assigns it anew.
    if (it == advances_.end()) {
        // Counts come and go with the windows: the few of now are kept.
        if (advances_.size() >= 256)
            advances_.clear();
        it = advances_
                 .emplace(n, QFontMetricsF(ui::style::overflowFont())
                                 .horizontalAdvance("+" + QString::number(qulonglong(n))))
                 .first;
    }
    // An advance of 16.4 and an image 14 wide give 50.4, rounded up to 51. Of the 20 added, 4 is
    // the gap between image and text, which leaves about 8 on each side.
    return std::ceil(it->second + (image ? image->deviceIndependentSize().width() : 0) + 20);
}

void OverflowButton::drawContent(ui::Canvas& c, const Rect& rect) {
    const QString text = "+" + QString::number(count_);
    const QFontMetricsF metrics(ui::style::overflowFont());
    const double tw = metrics.horizontalAdvance(text), th = metrics.height();
    const QSizeF is = image ? image->deviceIndependentSize() : QSizeF(0, 0);
    // Centres image, gap and text as one block: 14 + 4 + 16 is 34, so around a middle of 25 it
    // starts at 8.
    const double x = roundPoint(rect.midX() - (tw + 4 + is.width()) / 2);
    if (image)
        c.painter.drawImage(
            c.toQt({x, roundPoint(rect.midY() - is.height() / 2), is.width(), is.height()}),
            *image);
    c.painter.setFont(ui::style::overflowFont());
    c.painter.setPen(look().text);
    // Rounding up and adding 1 keeps a fractional advance from clipping the last digit.
    c.painter.drawText(c.toQt({x + is.width() + 4, rect.midY() - th / 2, std::ceil(tw) + 1, th}),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace dovrane::taskbar
