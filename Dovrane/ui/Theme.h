#pragma once

// The drawing helpers that turn a palette into pixels where more
// than one view draws the same shape: button faces, classic bevels, the bar's
// background, the notification-area well, the Start button's styles and
// circular pictures.
//
// Views draw as AppKit views do, in unflipped coordinates (y up, maxY the top
// edge), so the numbers of the looks hold as they are; a `Canvas` carries a
// Qt painter and the view's height and turns those rectangles into Qt's.

#include "DovraneKit/Geometry.h"
#include "ui/Palettes.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace dovrane::ui {

/// A painter over a view of `height` points whose coordinates are not
/// flipped.
struct Canvas {
    QPainter& painter;
    double height;

    /// A rectangle of the view's unflipped coordinates in Qt's.
    QRectF toQt(const Rect& r) const {
        return {r.minX(), height - r.maxY(), r.width(), r.height()};
    }
    /// Unflipped coordinates to Qt's, for paths.
    QTransform flip() const { return QTransform(1, 0, 0, -1, 0, height); }
    void fill(const Rect& r, const QColor& colour) { painter.fillRect(toQt(r), colour); }
};

/// Cross-fades the view's next drawing (0.08 s); here a redraw.
void fadeRedraw(QWidget* view);

/// The white overlays a view on the glass bar draws in place of the
/// palette's button faces: `btn`, `btnHover`, `btnPressed`, `btnActive`,
/// `btnActiveHover`, each to white at its alpha times `glassBoost`.
std::vector<std::pair<QColor, QColor>> hoverColours(const Palette& palette);
/// The overlay of one face colour in `hoverColours`, none when it has none.
std::optional<QColor> hoverColour(const Palette& palette, const QColor& face);

void drawCircularImage(Canvas& c, const QImage& image, const Rect& rect);
void drawBevelFrame(Canvas& c, const QColor& first, const QColor& second, const Rect& rect);
/// A flat-bottomed arch whose top is a half circle, in unflipped coordinates.
QPainterPath archPath(const Rect& rect);
void drawClassicBevel(Canvas& c, const Palette& palette, bool sunken, const Rect& rect);
void drawButtonFace(Canvas& c, const Palette& palette, const std::optional<QColor>& colour,
                    bool sunken, const Rect& rect);
void drawBarBackground(Canvas& c, const Palette& palette, const Rect& rect);
void drawTrayWell(Canvas& c, const Palette& palette, double trayX, const Rect& barRect);
void drawStartGlyph(Canvas& c, const QColor& colour, const Rect& rect);
void drawStartButton(Canvas& c, const Palette& palette, bool hovering, bool pressed,
                     const Rect& rect);

} // namespace dovrane::ui
