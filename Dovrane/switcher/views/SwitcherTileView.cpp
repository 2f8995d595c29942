/*
 * Paints one window as a tile and turns mouse events into calls on its owner's callbacks. The
 * owner supplies the model, picture, selection and hover state, and paintEvent reads them afresh
 * at each redraw. Picture and selection are plain fields, so a change to them shows only once the
 * owner asks for a redraw; the model and hover setters ask for one themselves. Positions are
 * worked out with y up, and the canvas turns them into Qt's y-down coordinates just before
 * drawing.
 */
#include "switcher/views/SwitcherTileView.h"

#include "ui/Palettes.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace dovrane::switcher {

namespace {

QPainterPath roundedPath(const QRectF& r, double radius) {
    QPainterPath path;
    // A theme radius of 0 makes the hairline ask for -0.5, which becomes a square corner here.
    const double rr = std::max(0.0, radius);
    path.addRoundedRect(r, rr, rr);
    return path;
}

// The pen is centred on the path, half its width to each side, so callers inset the rectangle to
// keep the line within bounds.
void strokeRounded(QPainter& p, const QRectF& r, double radius, double width,
                   const QColor& colour) {
    p.save();
    p.setPen(QPen(colour, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedPath(r, radius));
    p.restore();
}

/// A soft shadow under a square, falling one point down.
void tileIconShadow(QPainter& p, const ui::Palette& palette, const QRectF& r) {
    p.save();
    p.setPen(Qt::NoPen);
    constexpr int layers = 4;
    // grow runs 4, 3, 2, 1, so the layers reach 2, 1.5, 1 and 0.5 points past the square on each
    // side. They overlap towards the middle and thin out at the rim, which gives the soft edge.
    for (int i = layers; i >= 1; --i) {
        const double grow = 4.0 * i / layers;
        QColor shadow = palette.shadow;
        // Replaces the palette colour's own alpha: each of the four layers gets 31 of 255.
        shadow.setAlpha(static_cast<int>(255 * 0.5 / layers));
        p.setBrush(shadow);
        p.drawRoundedRect(r.translated(0, 1).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                          r.width() * 0.22 + grow / 2, r.width() * 0.22 + grow / 2);
    }
    p.restore();
}

} // namespace

SwitcherTileView::SwitcherTileView(const ui::Palette& palette, Model model, QWidget* parent)
    : QWidget(parent)
    , palette_(palette)
    , model_(std::move(model)) {
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(true);
    setAccessibleName(accessibilityText());
}

// Leaves the thumbnail, selection and hover alone; an owner that reuses the tile for another
// window resets those itself.
void SwitcherTileView::setModel(Model model) {
    model_ = std::move(model);
    setAccessibleName(accessibilityText());
    update();
}

void SwitcherTileView::setHovered(bool hovered) {
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setVisible(hovered_);
    ui::fadeRedraw(this);
}

QString SwitcherTileView::accessibilityText() const {
    return model_.status ? model_.title + QStringLiteral(", ") + *model_.status : model_.title;
}

void SwitcherTileView::paintEvent(QPaintEvent*) {
    const ui::Palette& palette = palette_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    ui::Canvas c{p, double(height())};
    const Rect b{0, 0, double(width()), double(height())};
    // Leaves 8 points free at the left, right and top, and 36 at the bottom for the title.
    const Rect area{8, 36, b.width() - chromeWidth, b.height() - chromeHeight};

    // 1. Background.
    if (isSelected) {
        const QColor selection = palette.accentColour();
        QColor fill = selection;
        fill.setAlphaF(0.22f);
        p.fillPath(roundedPath(c.toQt(b), 12), fill);
        strokeRounded(p, c.toQt(b).adjusted(2, 2, -2, -2), 10, 2, selection);
    } else if (hovered_) {
        p.fillPath(roundedPath(c.toQt(b), 12), palette.rowHover);
    }

    // 2-4. Picture, or placeholder.
    const double opacity = model_.status ? 0.5 : 1.0;
    const double radius = palette.radius;
    Rect content = area;
    const bool usable =
        thumbnail && !thumbnail->isNull() && thumbnail->width() > 0 && thumbnail->height() > 0;
    if (usable) {
        const double tw = thumbnail->width() / thumbnail->devicePixelRatio();
        const double th = thumbnail->height() / thumbnail->devicePixelRatio();
        // The smaller ratio fits the whole picture and keeps its shape. In an area of 200 by 120,
        // a picture of 800 by 600 points gets 0.2 and is drawn at 160 by 120. Small pictures are
        // enlarged too.
        const double s = std::min(area.width() / tw, area.height() / th);
        const double w = std::round(tw * s);
        const double h = std::round(th * s);
        content = {std::round(area.midX() - w / 2), std::round(area.midY() - h / 2), w, h};
        const QRectF q = c.toQt(content);
        p.save();
        p.setClipPath(roundedPath(q, radius));
        p.setOpacity(opacity);
        p.drawImage(q, *thumbnail);
        // Drops the clip and the opacity, so the hairline and the icon are drawn whole and
        // undimmed.
        p.restore();
        strokeRounded(p, q.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, 1,
                      ui::style::whiteHairline());
        if (model_.icon) {
            // A fifth of the area's height, held between 24 and 40: a height of 150 gives 30, 100
            // gives 24 and 250 gives 40.
            const double side = std::min(40.0, std::max(24.0, std::round(area.height() * 0.2)));
            const QRectF icon = c.toQt({content.minX() + 4, content.minY() + 4, side, side});
            tileIconShadow(p, palette, icon);
            p.drawImage(icon, *model_.icon);
        }
    } else {
        const QRectF q = c.toQt(area);
        p.save();
        p.setClipPath(roundedPath(q, radius));
        p.fillRect(q, palette.tilePlaceholder);
        p.restore();
        strokeRounded(p, q.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, 1,
                      ui::style::whiteHairline());
        if (model_.icon) {
            const double side = std::round(std::min(96.0, area.height() * 0.5));
            const Rect icon{std::round(area.midX() - side / 2), std::round(area.midY() - side / 2),
                            side, side};
            p.save();
            p.setOpacity(opacity);
            p.drawImage(c.toQt(icon), *model_.icon);
            p.restore();
        }
    }

    // 5. Status badge, 6 pt in from the top right of the content.
    if (model_.status) {
        const QFont& font = ui::style::captionFont();
        const QFontMetricsF metrics(font);
        const double tw = metrics.horizontalAdvance(*model_.status);
        const double th = metrics.height();
        // The right and top edges lie 6 points inside the content, and the text has 4 points on
        // each side: text 40 wide gives a badge 48 wide.
        const Rect badge{content.maxX() - 6 - tw - 8, content.maxY() - 22, tw + 8, 16};
        p.fillPath(roundedPath(c.toQt(badge), radius), palette.statusBadge);
        p.setFont(font);
        p.setPen(palette.textStrong);
        p.drawText(c.toQt({badge.midX() - tw / 2, badge.midY() - th / 2, tw + 1, th}),
                   Qt::AlignLeft | Qt::AlignVCenter, *model_.status);
    }

    // 6. Title on one line, cut at its tail.
    const QFont font =
        isSelected ? palette.font(13, palette.bevel ? ui::Weight::bold : ui::Weight::semibold)
                   : palette.font(13, ui::Weight::regular);
    // Selection wins over status, so a selected minimised window keeps the strong colour.
    const QColor colour = isSelected      ? palette.textStrong
                          : model_.status ? palette.textDim
                                          : palette.text;
    const QFontMetricsF metrics(font);
    const double h = std::ceil(metrics.ascent() + metrics.descent());
    // Ends 8 points before the tile's edge, less the owner's reserve: a tile 216 wide with 24
    // reserved leaves 174. The same width cuts the title below.
    const double lineWidth = std::max(0.0, b.maxX() - 8 - labelTrailing - 10);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(c.toQt({10, 18 - h / 2, lineWidth, h}), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(model_.title, Qt::ElideRight, lineWidth));
}

void SwitcherTileView::enterEvent(QEnterEvent*) {
    onHover();
}

void SwitcherTileView::leaveEvent(QEvent*) {
    onExit();
}

// Repeats the hover at every move, so the owner's handler must bear being called many times for
// one tile.
void SwitcherTileView::mouseMoveEvent(QMouseEvent*) {
    onHover();
}

void SwitcherTileView::mousePressEvent(QMouseEvent* event) {
    // Swallowed: the tile acts on the release.
    event->accept();
}

void SwitcherTileView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Qt sends the release to the widget that took the press, even when the pointer has left it;
    // the bounds test lets the user cancel a click by dragging off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        onClick();
}

} // namespace dovrane::switcher
