/*
 * Paints the shapes that views share from a palette, taking rectangles with y up and passing them
 * through the `Canvas` on their way to the painter. The larger drawings are built from smaller
 * ones: the classic Start button and button faces end in bevel frames, and the Start styles that
 * draw here place the same arch glyph. Gradients are laid out in Qt's coordinates, so a rectangle
 * goes through `toQt` before `downward` sees it. Pens, clips and render hints are set between a
 * save and its restore, so the caller's painter state survives, and nothing is remembered between
 * calls.
 */
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QWidget>
#include <cmath>

namespace dovrane::ui {

namespace {

/// A gradient at −90°: the first colour at the rectangle's top.
QLinearGradient downward(const QRectF& qt, const std::vector<QColor>& colours) {
    QLinearGradient g(qt.topLeft(), qt.bottomLeft());
    // Spreads the stops evenly: three colours land at 0, 0.5 and 1. A single colour is put at 0,
    // since the division would otherwise be 0 by 0.
    for (std::size_t i = 0; i < colours.size(); ++i)
        g.setColorAt(colours.size() == 1 ? 0 : double(i) / double(colours.size() - 1), colours[i]);
    return g;
}

/// The system highlight blend: towards white by `level`.
QColor highlighted(const QColor& c, double level) {
    // Moves a channel by the given share of its distance to white: 0.5 at level 0.12 becomes 0.5 +
    // 0.5 × 0.12 = 0.56. Alpha stays as it was.
    return QColor::fromRgbF(c.redF() + (1 - c.redF()) * level,
                            c.greenF() + (1 - c.greenF()) * level,
                            c.blueF() + (1 - c.blueF()) * level, c.alphaF());
}

} // namespace

// A null view is accepted and ignored. `update` queues the paint instead of painting at once, so
// several calls in a row can end in one paint.
void fadeRedraw(QWidget* view) {
    if (view)
        view->update();
}

// The order matters to `hoverColour`, which takes the first match: if a palette gives two faces
// the same colour, the earlier pair decides the overlay.
std::vector<std::pair<QColor, QColor>> hoverColours(const Palette& p) {
    const auto overlay = [&](double alpha) {
        return withAlpha(p.glassOverlay, alpha * p.glassBoost);
    };
    return {{p.btn, overlay(0.07)},
            {p.btnHover, overlay(0.11)},
            {p.btnPressed, overlay(0.04)},
            {p.btnActive, overlay(0.16)},
            {p.btnActiveHover, overlay(0.2)}};
}

// Matches by exact colour, alpha included, so a face that was blended or faded after leaving the
// palette finds no overlay.
std::optional<QColor> hoverColour(const Palette& p, const QColor& face) {
    for (const auto& [from, to] : hoverColours(p))
        if (from == face)
            return to;
    return std::nullopt;
}

// Stretches the image to the rectangle without keeping its proportions, so a picture that isn't
// square is distorted in a square `rect`.
void drawCircularImage(Canvas& c, const QImage& image, const Rect& rect) {
    const QRectF r = c.toQt(rect);
    c.painter.save();
    c.painter.setRenderHint(QPainter::Antialiasing);
    c.painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath oval;
    oval.addEllipse(r);
    c.painter.setClipPath(oval);
    c.painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    c.painter.drawImage(r, image);
    // Drops the clip before the ring is drawn; under it, the ring's outer edge would be cut by the
    // same oval.
    c.painter.restore();
    c.painter.save();
    c.painter.setRenderHint(QPainter::Antialiasing);
    c.painter.setPen(QPen(style::pictureRing(), 1));
    c.painter.setBrush(Qt::NoBrush);
    // A one-unit pen straddles its path, so insetting by half a unit keeps the whole ring inside
    // `r`.
    c.painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    c.painter.restore();
}

// `first` goes along the top and left, `second` along the bottom and right. As `second` is painted
// later, it also takes the two shared corners, bottom left and top right, so swapping the order
// changes the look.
void drawBevelFrame(Canvas& c, const QColor& first, const QColor& second, const Rect& r) {
    c.fill({r.minX(), r.maxY() - 1, r.width(), 1}, first);
    c.fill({r.minX(), r.minY(), 1, r.height()}, first);
    c.fill({r.minX(), r.minY(), r.width(), 1}, second);
    c.fill({r.maxX() - 1, r.minY(), 1, r.height()}, second);
}

// The sides rise to half a width below the top and a half circle closes them: at 12 by 14 they are
// 8 high under an arc of radius 6. The height must be at least half the width, or the sides would
// run downward.
QPainterPath archPath(const Rect& r) {
    const double w = r.width();
    QPainterPath path;
    path.moveTo(r.minX(), r.minY());
    path.lineTo(r.minX(), r.maxY() - w / 2);
    // Over the top from 180° to 0°. Qt measures angles with y down, so in
    // these unflipped coordinates an angle a of the plane is −a for Qt.
    path.arcTo(QRectF(r.minX(), r.maxY() - w, w, w), 180, 180);
    path.lineTo(r.maxX(), r.minY());
    path.closeSubpath();
    return path;
}

void drawStartGlyph(Canvas& c, const QColor& colour, const Rect& r) {
    QPainterPath path = archPath(r);
    path.addPath(
        archPath({r.midX() - 0.22 * r.width(), r.minY(), 0.44 * r.width(), 0.62 * r.height()}));
    // Points inside both arches count as outside under the odd-even rule, which leaves the doorway
    // open. Both arches run in the same direction, so a winding fill would paint it over.
    path.setFillRule(Qt::OddEvenFill);
    c.painter.save();
    c.painter.setRenderHint(QPainter::Antialiasing);
    c.painter.fillPath(c.flip().map(path), colour);
    c.painter.restore();
}

// Two nested one-unit frames, the inner one inset by 1 on all sides. Raised and sunken differ in
// which colours take the top and left, so the light seems to come from the top left in both.
void drawClassicBevel(Canvas& c, const Palette& p, bool sunken, const Rect& r) {
    const Palette::Edges& e = p.edges;
    const Rect inner{r.minX() + 1, r.minY() + 1, r.width() - 2, r.height() - 2};
    if (sunken) {
        drawBevelFrame(c, e.shadow, e.light, r);
        drawBevelFrame(c, e.darkShadow, e.face, inner);
    } else {
        drawBevelFrame(c, e.face, e.darkShadow, r);
        drawBevelFrame(c, e.light, e.shadow, inner);
    }
}

// Without a colour nothing is drawn, not even the bevel or the border. A bevel takes precedence
// over `btnBorder`, so a palette with both shows the bevel alone.
void drawButtonFace(Canvas& c, const Palette& p, const std::optional<QColor>& colour, bool sunken,
                    const Rect& r) {
    if (!colour)
        return;
    c.painter.save();
    // Square faces are filled without smoothing, which keeps their edges crisp; rounded corners
    // need it.
    c.painter.setRenderHint(QPainter::Antialiasing, p.radius > 0);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(*colour);
    c.painter.drawRoundedRect(c.toQt(r), p.radius, p.radius);
    if (p.bevel) {
        // This early exit needs its own restore to balance the save above, and it puts the
        // caller's pen, brush and hints back before the bevel is drawn.
        c.painter.restore();
        drawClassicBevel(c, p, sunken, r);
        return;
    }
    if (p.btnBorder) {
        c.painter.setPen(QPen(*p.btnBorder, 1));
        c.painter.setBrush(Qt::NoBrush);
        c.painter.drawRoundedRect(c.toQt(r).adjusted(0.5, 0.5, -0.5, -0.5), p.radius, p.radius);
    }
    c.painter.restore();
}

void drawBarBackground(Canvas& c, const Palette& p, const Rect& r) {
    if (!p.barGradient)
        c.fill(r, p.bar);
    else
        c.painter.fillRect(c.toQt(r), downward(c.toQt(r), *p.barGradient));
}

// The well runs from `trayX` to the right end of the bar. Vertical positions are counted from 0
// and not from `bar.minY()`, so the bar is expected to start at 0.
void drawTrayWell(Canvas& c, const Palette& p, double trayX, const Rect& bar) {
    switch (p.trayWell) {
    case Palette::TrayWell::none:
        return;
    case Palette::TrayWell::xp: {
        const Rect well{trayX, 0, bar.maxX() - trayX, bar.height() - 1};
        c.painter.fillRect(c.toQt(well), downward(c.toQt(well), p.trayWellFill));
        c.fill({well.minX(), well.minY(), 1, well.height()}, p.trayWellShade);
        c.fill({well.minX() + 1, well.minY(), 1, well.height()}, p.trayWellLight);
        return;
    }
    case Palette::TrayWell::sunken: {
        // Leaves 3 below, 4 above and 2 at the right: in a bar 30 high the well spans y 3 to 26.
        const Rect well{trayX, 3, bar.maxX() - 2 - trayX, bar.height() - 7};
        drawBevelFrame(c, p.edges.shadow, p.edges.light, well);
        drawBevelFrame(c, p.edges.darkShadow, p.edges.face,
                       {well.minX() + 1, well.minY() + 1, well.width() - 2, well.height() - 2});
        return;
    }
    }
}

// `rect` is the button's full area, and each drawn style insets its own shape from it. The avatar
// style draws nothing here.
void drawStartButton(Canvas& c, const Palette& p, bool hovering, bool pressed, const Rect& rect) {
    const Palette::StartColours& colours = p.startColours;
    QPainter& painter = c.painter;
    switch (p.start) {
    case Palette::Start::avatar:
        return;
    case Palette::Start::orb: {
        const Point centre{rect.midX(), rect.midY()};
        // Sits half a unit below the middle: in a rectangle 41 high starting at 0, the middle is
        // 20.5 and the orb spans 5 to 35, on whole units.
        const Rect orb{centre.x - 15, centre.y - 15.5, 30, 30};
        std::vector<QColor> fills = colours.rest;
        // A pressed orb keeps its resting colours even under the pointer. The highlight works on a
        // copy, so the palette is untouched.
        if (hovering && !pressed)
            for (QColor& colour : fills)
                colour = highlighted(colour, 0.12);
        const QRectF q = c.toQt(orb);
        // The glow's centre lies above the orb's by 0.45 × 15 = 6.75; y grows downward here, hence
        // the minus. Beyond the radius of 15 the last colour carries on, which darkens or lightens
        // the lower rim. The style needs at least three colours in `rest`.
        QRadialGradient fill(QPointF(q.center().x(), q.center().y() - 0.45 * q.height() / 2),
                             q.width() / 2);
        fill.setColorAt(0, fills[0]);
        fill.setColorAt(0.5, fills[1]);
        fill.setColorAt(1, fills[2]);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(q);
        // Covers part of the upper half, from the middle to 13 above it, which stops 2 short of
        // the orb's top.
        const QRectF gloss = c.toQt({orb.minX() + 4, orb.midY(), 22, 13});
        painter.setBrush(downward(gloss, colours.gloss));
        painter.drawEllipse(gloss);
        painter.setPen(QPen(colours.rim, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(q.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
        drawStartGlyph(c, colours.glyph, {orb.midX() - 6, orb.midY() - 7, 12, 14});
        return;
    }
    case Palette::Start::xp: {
        const Rect r{rect.minX(), rect.minY(), rect.width(), rect.height() - 1};
        // Square at the left and rounded at the right with radius 12, traced from the bottom left.
        // The height must be at least 24 for the two corner arcs not to overlap.
        QPainterPath outline;
        outline.moveTo(r.minX(), r.minY());
        outline.lineTo(r.maxX() - 12, r.minY());
        // Angles negated for Qt, as in archPath.
        outline.arcTo(QRectF(r.maxX() - 24, r.minY(), 24, 24), -270, -90);
        outline.lineTo(r.maxX(), r.maxY() - 12);
        outline.arcTo(QRectF(r.maxX() - 24, r.maxY() - 24, 24, 24), 0, -90);
        outline.lineTo(r.minX(), r.maxY());
        outline.closeSubpath();
        // Pressed is tested first, so it wins while the pointer is also over the button.
        const std::vector<QColor>& fills = pressed    ? colours.pressed
                                           : hovering ? colours.hover
                                                      : colours.rest;
        const QPainterPath shape = c.flip().map(outline);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, downward(c.toQt(r), fills));
        painter.restore();
        drawStartGlyph(c, colours.glyph, {r.minX() + 12, r.midY() - 8, 14, 16});
        QFont font("Trebuchet MS");
        if (QFontDatabase::hasFamily("Trebuchet MS")) {
            font.setPixelSize(18);
            font.setBold(true);
            font.setItalic(true);
        } else {
            font = systemFont(17, Weight::bold);
            font.setItalic(true);
        }
        const QFontMetricsF metrics(font);
        const Rect text{r.minX() + 34, r.midY() - metrics.height() / 2,
                        metrics.horizontalAdvance("start") + 2, metrics.height()};
        painter.save();
        painter.setFont(font);
        painter.setPen(colours.labelShadow);
        // The shadow goes first so the label covers it. The offset is applied after `toQt`, so it
        // points right and down.
        painter.drawText(c.toQt(text).translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, "start");
        painter.setPen(colours.label);
        painter.drawText(c.toQt(text), Qt::AlignLeft | Qt::AlignVCenter, "start");
        painter.restore();
        return;
    }
    case Palette::Start::classic: {
        const Rect r{rect.minX() + 2, rect.minY() + 4, rect.width() - 4, rect.height() - 9};
        c.fill(r, p.bar);
        drawClassicBevel(c, p, pressed, r);
        // Moves glyph and label together by 1 to the right and 1 down when pressed; with y up,
        // down means subtracting.
        const double shift = pressed ? 1 : 0;
        drawStartGlyph(c, colours.glyph, {r.minX() + 6 + shift, r.midY() - 7 - shift, 13, 14});
        const QFont font = p.font(13, Weight::bold);
        const QFontMetricsF metrics(font);
        const Rect text{r.minX() + 25 + shift, r.midY() - metrics.height() / 2 - shift,
                        metrics.horizontalAdvance("Start") + 2, metrics.height()};
        painter.save();
        painter.setFont(font);
        painter.setPen(colours.label);
        painter.drawText(c.toQt(text), Qt::AlignLeft | Qt::AlignVCenter, "Start");
        painter.restore();
        return;
    }
    }
}

} // namespace dovrane::ui
