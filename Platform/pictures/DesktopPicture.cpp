/*
 * Paints a picture of the simulated desktop from a JSON scene with QPainter. The way in is
 * screenshot: it has the programs write their panels' pictures into a temporary folder, waits for
 * the files, then fetches the scene and hands both to drawDesktop. That function paints in layers,
 * so order matters throughout: wallpaper, windows from back to front with the menu bar slipped in
 * between, and last Finder's context menu. Ordinary windows and app icons are made as separate
 * images by drawWindowPicture and drawAppIcon, which need no scene and can be called alone.
 * Missing scene values mostly fall back to defaults, while a missing display list, app list or
 * frame throws.
 */
#include "sim/DesktopPicture.h"

#include "sim/MenuMetrics.h"
#include "sim/wire/Wire.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace sim {

namespace {

using dovrane::Json;

// Frames of displays and windows are in one space shared by the displays; drawDesktop shifts the
// painter, so the values are used here as they come.
QRectF rectOf(const Json& j) {
    const dovrane::Rect r = dovrane::decode<dovrane::Rect>(j);
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

/// An app of the scene, as its icon is drawn.
AppIconFace faceOf(const Json& app) {
    // A key that is missing becomes an empty string. drawAppIcon copes with that: no icon leads to
    // a letter, no name to a bare tile.
    return {app.value("icon", ""), app.value("name", ""), app.value("bundleID", "")};
}

/// The system font: Inter, else what the machine has.
QFont systemFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setFamilies({"Inter", "Noto Sans", "DejaVu Sans"});
    // Pixel sizes are whole numbers, so a fraction is dropped: the letter on a 16 point icon asks
    // for 16 * 0.58 = 9.28 and gets 9.
    font.setPixelSize(static_cast<int>(pixels));
    font.setWeight(weight);
    return font;
}

/// An app's glyph from the icon theme, `height` points high at `scale`
/// pixels a point, in white; none when the theme has no such icon. Symbolic
/// icons are drawn in one colour, so their shape is taken and tinted.
std::optional<QImage> themeGlyph(const std::string& icon, double height, double scale) {
    // Remembers the file found for each name for as long as the process runs. A name without a
    // file is kept too, as an empty path, so the folder search is not repeated for it.
    static std::map<std::string, QString> files;
    std::string name = icon;
    // The suffix is nine characters long and is put back in the search below, so "folder" and
    // "folder-symbolic" share one entry and find the same file.
    if (name.ends_with("-symbolic"))
        name.resize(name.size() - 9);
    auto found = files.find(name);
    if (found == files.end()) {
        // The variable is read only for a name not yet in the map; changing it later does not
        // affect names already looked up.
        const QByteArray set = qgetenv("DOVRANE_ICON_THEME");
        const QString theme = set.isEmpty() ? QStringLiteral("/usr/share/icons/Adwaita")
                                            : QString::fromLocal8Bit(set);
        // The size folders below "scalable" are searched as well, and the first match is taken.
        QDirIterator it(theme + "/scalable", {QString::fromStdString(name) + "-symbolic.svg"},
                        QDir::Files, QDirIterator::Subdirectories);
        found = files.emplace(name, it.hasNext() ? it.next() : QString()).first;
    }
    if (found->second.isEmpty())
        return std::nullopt;
    QSvgRenderer svg(found->second);
    if (!svg.isValid())
        return std::nullopt;
    // A drawing without a size of its own counts as 16 by 16, which also keeps a zero height out
    // of the division below.
    const QSizeF natural = svg.defaultSize().isEmpty() ? QSizeF(16, 16) : QSizeF(svg.defaultSize());
    // The width follows the drawing's proportions, rounded to whole points. A square glyph 9.92
    // points high becomes 10 wide, and at scale 2 the image is 20 by 20 pixels, since both sides
    // are rounded up.
    const double width = std::round(natural.width() * height / natural.height());
    QImage image(static_cast<int>(std::ceil(width * scale)),
                 static_cast<int>(std::ceil(height * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter opens, so that everything below is given in points and not in pixels.
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, width, height));
    // SourceIn keeps the alpha already in the image and takes the colour from the fill, so the
    // white lands on the glyph alone, soft edges included. The glyph must be rendered before this.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, width, height), Qt::white);
    return image;
}

constexpr double titleBarHeight = 28;
// Shared by the window's clip, its border and the shadow behind it; they have to agree or the
// shadow shows a different corner.
constexpr double windowRadius = 10;

// Builds a soft edge from eight stacked rounded rectangles, each 2 points larger on every side
// than the one before. Their alpha falls from 9 to 2, and since they overlap it is darkest near
// the frame. The stack is moved down by 6, so it reaches 10 points above the frame and 22 below.
// The caller paints the window or card on top afterwards.
void drawShadow(QPainter& p, const QRectF& frame, double radius) {
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= 8; ++i) {
        const double grow = i * 2.0;
        p.setBrush(QColor(0, 0, 0, 10 - i));
        p.drawRoundedRect(frame.adjusted(-grow, -grow + 6, grow, grow + 6), radius + grow,
                          radius + grow);
    }
    p.restore();
}

void drawWallpaper(QPainter& p, const QRectF& area) {
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, QColor(31, 59, 115));
    sky.setColorAt(1, QColor(107, 78, 155));
    p.fillRect(area, sky);
    // The glow is centred at 70% of the width and 75% of the height. Its outer stop is the same
    // colour with no alpha, so past the radius the sky stays as it was.
    QRadialGradient glow(area.center() + QPointF(area.width() * 0.2, area.height() * 0.25),
                         area.width() * 0.6);
    glow.setColorAt(0, QColor(255, 170, 120, 90));
    glow.setColorAt(1, QColor(255, 170, 120, 0));
    p.fillRect(area, glow);
}

/// A status item's symbol, 16 pt wide, centred on `centre`. The symbols
/// the programs use are drawn as line art; others as the first letter of
/// their description.
void drawStatusSymbol(QPainter& p, QPointF centre, const std::string& symbol,
                      const std::string& description) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 30, 30);
    if (symbol == "chevron.left" || symbol == "chevron.right") {
        // Mirrors one shape for both directions: with 1 the tip lies 3 points left of the centre,
        // with -1 it lies 3 points right.
        const double d = symbol == "chevron.left" ? 1 : -1;
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(centre.x() + 3 * d, centre.y() - 6),
                                  QPointF(centre.x() - 3 * d, centre.y()),
                                  QPointF(centre.x() + 3 * d, centre.y() + 6)}));
    } else if (symbol.empty() && description.empty()) {
        // An item with nothing to draw (the spacer) leaves its room empty.
    } else if (symbol == "macwindow") {
        const QRectF window(centre.x() - 8, centre.y() - 6.5, 16, 13);
        p.setPen(QPen(ink, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(window, 2.5, 2.5);
        p.drawLine(QPointF(window.left(), window.top() + 3.5),
                   QPointF(window.right(), window.top() + 3.5));
    } else {
        // Whatever has a symbol or description but no line art ends here. With a symbol and no
        // description the tile is drawn without a letter.
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(centre.x() - 8, centre.y() - 8, 16, 16), 4, 4);
        p.setPen(Qt::white);
        p.setFont(systemFont(11, QFont::Bold));
        p.drawText(QRectF(centre.x() - 8, centre.y() - 8, 16, 16), Qt::AlignCenter,
                   QString::fromStdString(description).left(1).toUpper());
    }
    p.restore();
}

/// The menu bar's items where the window server laid them out: the
/// programs' symbols, the clock as its time, other extras as a tile.
void drawStatusItems(QPainter& p, const QRectF& bar, const Json& items) {
    for (const Json& item : items) {
        // The x is not added to the bar's left edge, so it must be in the same shared space as the
        // display's frame.
        const QRectF slot(item.value("x", 0.0), bar.top(), item.value("width", 0.0), bar.height());
        // An item without a width has no room in the bar and is passed over.
        if (slot.width() <= 0)
            continue;
        const std::string name = item.value("name", "");
        if (name == "com.apple.menuextra.clock") {
            p.setPen(QColor(30, 30, 30));
            p.setFont(systemFont(13));
            // The time is fixed text, so pictures of the same scene do not differ by the moment
            // they were taken.
            p.drawText(slot, Qt::AlignCenter, QStringLiteral("Thu 09:41"));
        } else if (item.value("extra", false)) {
            // Passes no symbol and the last part of the dotted name, so "com.example.battery"
            // gives a tile with B. In a name without a dot rfind returns npos, and npos + 1 wraps
            // to 0, which keeps the whole name.
            drawStatusSymbol(p, slot.center(), "", name.substr(name.rfind('.') + 1));
        } else {
            drawStatusSymbol(p, slot.center(), item.value("symbol", ""),
                             item.value("description", ""));
        }
    }
}

void drawMenuBar(QPainter& p, const QRectF& bar, const Json& scene, bool opaque) {
    // When not opaque, the bar lets through whatever was painted before it, so it has to come
    // after the wallpaper and the windows below it.
    p.fillRect(bar, opaque ? QColor(246, 246, 246) : QColor(255, 255, 255, 200));
    // The bottom of a QRectF is top plus height, so one less is the bar's last row.
    p.fillRect(QRectF(bar.left(), bar.bottom() - 1, bar.width(), 1), QColor(0, 0, 0, 40));
    // The Apple menu: a small dark apple.
    const double cy = bar.center().y();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QRectF(bar.left() + 16, cy - 5, 11, 11));
    p.drawEllipse(QRectF(bar.left() + 21, cy - 10, 4, 5));
    p.restore();

    // Drawn before the frontmost app is looked up, because the function returns early when there
    // is none and the items should still show.
    drawStatusItems(p, bar, scene.value("statusItems", Json::array()));

    const long long front = scene.value("frontmost", 0LL);
    // Points into the scene, not at a copy. If several apps carry the frontmost pid, the last one
    // wins.
    const Json* app = nullptr;
    const Json& apps = scene.at("apps");
    for (const Json& a : apps)
        if (a.value("pid", 0LL) == front)
            app = &a;
    if (!app)
        return;
    double x = bar.left() + 42;
    // Draws one title at x and moves x past it, so the calls must come in the order of the menus.
    // A title 30 points wide at 42 puts the next one at 42 + 30 + 20 = 92.
    const auto item = [&](const std::string& text, bool bold) {
        const QFont font = systemFont(13, bold ? QFont::Bold : QFont::Normal);
        p.setFont(font);
        p.setPen(QColor(25, 25, 25));
        const QString s = QString::fromStdString(text);
        const double w = QFontMetricsF(font).horizontalAdvance(s);
        p.drawText(QRectF(x, bar.top(), w + 1, bar.height()), Qt::AlignVCenter | Qt::AlignLeft, s);
        x += w + 20;
    };
    item(app->value("name", ""), true);
    const Json menus = app->value("menus", Json::array());
    // The first two are the Apple menu and the app's own, drawn above.
    for (std::size_t i = 2; i < menus.size(); ++i)
        item(menus[i].get<std::string>(), false);
}

} // namespace

// The image measures side times scale in pixels but is painted in points: side 16 at scale 2 gives
// 32 by 32 pixels that still count as 16 by 16 points.
QImage drawAppIcon(const AppIconFace& app, double side, double scale) {
    QImage image(static_cast<int>(side * scale), static_cast<int>(side * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue comes from a hash of the bundle ID while saturation and value are fixed, so an app's
    // tile has the same colour wherever it is drawn in a run.
    const QColor tile =
        QColor::fromHsv(int(qHash(QString::fromStdString(app.bundleID)) % 360), 150, 200);
    QLinearGradient fill(0, 0, 0, side);
    fill.setColorAt(0, tile.lighter(115));
    fill.setColorAt(1, tile.darker(115));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), side * 0.22, side * 0.22);
    // Both an app that names no icon and a name the theme lacks give an empty optional, and both
    // go on to the letter.
    if (const std::optional<QImage> glyph =
            app.icon.empty() ? std::nullopt : themeGlyph(app.icon, side * 0.62, scale)) {
        // The size in points, not pixels, is needed for centring: a glyph of 20 pixels at scale 2
        // is 10 points wide and starts at (16 - 10) / 2 = 3 on a 16 point tile.
        const QSizeF size = glyph->deviceIndependentSize();
        p.drawImage(QRectF((side - size.width()) / 2, (side - size.height()) / 2, size.width(),
                           size.height()),
                    *glyph);
    } else {
        QFont font = systemFont(side * 0.58, QFont::DemiBold);
        font.setHintingPreference(QFont::PreferNoHinting);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter,
                   QString::fromStdString(app.name).left(1).toUpper());
    }
    return image;
}

QImage drawWindowPicture(const std::string& title, const AppIconFace& app, int width, int height,
                         bool active) {
    // A QImage with a zero side is null and cannot be painted on, so each side is at least one
    // pixel.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(0, 0, width, height);
    QPainterPath outline;
    outline.addRoundedRect(all, windowRadius, windowRadius);
    // All that follows up to setClipping(false) is cut to the rounded outline; the corners outside
    // it stay transparent, so the desktop shows through them.
    p.setClipPath(outline);
    p.fillRect(all, Qt::white);

    // Title bar
    const QRectF bar(0, 0, width, titleBarHeight);
    QLinearGradient barFill(bar.topLeft(), bar.bottomLeft());
    barFill.setColorAt(0, active ? QColor(236, 236, 236) : QColor(246, 246, 246));
    barFill.setColorAt(1, active ? QColor(226, 226, 226) : QColor(240, 240, 240));
    p.fillRect(bar, barFill);
    p.fillRect(QRectF(0, titleBarHeight - 1, width, 1), QColor(0, 0, 0, 30));
    const QColor lights[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
    // The centres lie at 14, 34 and 54, so the last button ends at 60, clear of the icon, which
    // starts at 80 or further right.
    for (int i = 0; i < 3; ++i) {
        p.setPen(QColor(0, 0, 0, 35));
        p.setBrush(active ? lights[i] : QColor(220, 220, 220));
        p.drawEllipse(QPointF(14 + i * 20, titleBarHeight / 2), 6, 6);
    }
    const QFont titleFont = systemFont(13, QFont::DemiBold);
    const QString text = QString::fromStdString(title);
    const double textWidth = QFontMetricsF(titleFont).horizontalAdvance(text);
    const double iconSize = 16;
    const double groupWidth = iconSize + 6 + textWidth;
    // Icon and title are centred as one group, but never start left of 80. In a window 400 wide, a
    // 100 point title makes a group of 122 that starts at 139; a 300 point title would start at 39
    // and is held at 80.
    double x = std::max(80.0, (width - groupWidth) / 2);
    // The icon is drawn at twice its size: sampled down pixel by pixel, its
    // glyph lost strokes and looked unlike the taskbar's picture of it.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(x, (titleBarHeight - iconSize) / 2, iconSize, iconSize),
                drawAppIcon(app, iconSize, 2));
    x += iconSize + 6;
    p.setFont(titleFont);
    p.setPen(active ? QColor(77, 77, 77) : QColor(160, 160, 160));
    // The title gets what is left up to 8 points before the right edge and is shortened with an
    // ellipsis. For the long title above, the text starts at 102 and has 400 - 102 - 8 = 290
    // points.
    p.drawText(QRectF(x, 0, std::max(0.0, width - x - 8), titleBarHeight),
               Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(titleFont).elidedText(text, Qt::ElideRight, width - x - 8));

    // The document: a sidebar for Finder, lines of text for the others.
    double left = 20;
    if (app.bundleID == "com.apple.finder") {
        p.fillRect(QRectF(0, titleBarHeight, 160, height - titleBarHeight), QColor(232, 232, 236));
        // 20 points past the sidebar, the same margin the other windows have from their edge.
        left = 180;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(218, 218, 222));
    // Lines stand 22 points apart and stop 12 before the bottom edge. A window 200 high gets six,
    // from y = 48 to y = 158.
    for (double y = titleBarHeight + 20; y + 8 < height - 12; y += 22) {
        // The sine varies the length between 55% and 95% of the room. It depends on y alone, so a
        // window drawn twice looks the same; a random length would make pictures differ.
        const double lineWidth = (width - left - 20) * (0.55 + 0.4 * std::abs(std::sin(y * 0.37)));
        p.drawRoundedRect(QRectF(left, y, std::max(0.0, lineWidth), 8), 4, 4);
    }
    // The border is drawn without the clip, which would shave its outer edge at the corners. Moved
    // in by half a point, its one-pixel line falls on whole pixels.
    p.setClipping(false);
    p.setPen(QColor(0, 0, 0, 60));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), windowRadius, windowRadius);
    return image;
}

/// A menu's rounded card and its shadow.
void drawMenuCard(QPainter& p, const QRectF& menu) {
    // The shadow also darkens the area under the card, so the card must be painted after it.
    drawShadow(p, menu, 7);
    p.setPen(QColor(0, 0, 0, 40));
    p.setBrush(QColor(246, 246, 246, 250));
    p.drawRoundedRect(menu, 7, 7);
}

/// One level of a context menu with its top-left corner at `origin`, and
/// the menu of its highlighted item beside it.
void drawContextMenu(QPainter& p, QPointF origin, const Json& items,
                     const std::vector<std::string>& highlighted, std::size_t depth = 0) {
    // Also ends the recursion: a highlighted item whose submenu has no items draws nothing beside
    // it.
    if (!items.is_array() || items.empty())
        return;
    const QFont font = systemFont(13);
    const QFontMetricsF metrics(font);
    constexpr double rowHeight = menuRowHeight, padding = menuPadding;
    // The card is as wide as its longest title plus 48 points for the indent, the arrow and the
    // padding, and at least 160: a title of 200 gives 248.
    double width = 160;
    for (const Json& item : items)
        width = std::max(
            width, metrics.horizontalAdvance(QString::fromStdString(item.value("title", ""))) + 48);
    // Here every item takes one full row, so the height follows from the count alone.
    const QRectF menu(origin,
                      QSizeF(width, rowHeight * static_cast<double>(items.size()) + 2 * padding));
    drawMenuCard(p, menu);
    p.setFont(font);
    double y = menu.top() + padding;
    for (const Json& item : items) {
        const std::string title = item.value("title", "");
        // The list holds one title per level, outermost first. With "New" and "Folder", level 0
        // lights New, and the menu opened from it lights Folder at level 1. Items are matched by
        // title, so equal titles in one menu light up together.
        const bool lit = depth < highlighted.size() && highlighted[depth] == title;
        const QRectF row(menu.left() + padding, y, menu.width() - 2 * padding, rowHeight);
        if (lit) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(10, 100, 220));
            p.drawRoundedRect(row, 4, 4);
        }
        const bool enabled = item.value("enabled", true);
        // Being lit goes before being disabled, since grey text would be hard to read on the blue
        // row.
        p.setPen(lit ? QColor(Qt::white) : enabled ? QColor(30, 30, 30) : QColor(160, 160, 160));
        p.drawText(row.adjusted(14, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(title));
        if (item.contains("submenu")) {
            p.drawText(row.adjusted(0, 0, -8, 0), Qt::AlignVCenter | Qt::AlignRight,
                       QStringLiteral("›"));
            // Only the lit item's submenu is open. It overlaps this card by 2 points and starts
            // one padding higher than the row, so its first row lines up with this one. The pen it
            // leaves behind does not matter, as each row sets its own.
            if (lit)
                drawContextMenu(p, QPointF(menu.right() - 2, y - padding),
                                item.at("submenu").value("items", Json::array()), highlighted,
                                depth + 1);
        }
        y += rowHeight;
    }
}

/// A status item's open menu in the frame the window server gave it, its
/// rows where the window server laid them out: a check mark before a
/// checked item's title, the key equivalent at the right.
void drawStatusMenu(QPainter& p, const QRectF& menu, const Json& items) {
    // The card's size is given and not measured, so these steps have to add up to the height the
    // frame was made with, or rows drift out of the card.
    constexpr double rowHeight = menuRowHeight, separatorHeight = menuSeparatorHeight,
                     padding = menuPadding;
    drawMenuCard(p, menu);
    p.setFont(systemFont(13));
    double y = menu.top() + padding;
    for (const Json& item : items) {
        if (item.value("separator", false)) {
            p.setPen(QPen(QColor(0, 0, 0, 30), 1));
            // The half puts a one-pixel line on a single row of pixels instead of smearing it over
            // two: a middle of 40.3 becomes 40.5.
            const double middle = std::round(y + separatorHeight / 2) + 0.5;
            p.drawLine(QPointF(menu.left() + padding + 9, middle),
                       QPointF(menu.right() - padding - 9, middle));
            y += separatorHeight;
            continue;
        }
        const QRectF row(menu.left() + padding, y, menu.width() - 2 * padding, rowHeight);
        p.setPen(item.value("enabled", true) ? QColor(30, 30, 30) : QColor(160, 160, 160));
        // The mark stands in the margin between 4 and 18, so titles line up whether checked or
        // not.
        if (item.value("checked", false))
            p.drawText(row.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("✓"));
        p.drawText(row.adjusted(18, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(item.value("title", "")));
        // The key is shown in capitals and with the command sign alone; no other modifier is read
        // from the item.
        if (const std::string key = item.value("key", ""); !key.empty())
            p.drawText(row.adjusted(0, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight,
                       QStringLiteral("⌘") + QString::fromStdString(key).toUpper());
        y += rowHeight;
    }
}

QImage drawDesktop(const Json& scene, std::uint32_t display,
                   const std::map<std::uint32_t, QImage>& panels) {
    // Pointers into the scene itself, which outlives them.
    const Json* shown = nullptr;
    // Display 0 stands for the main one. The id is otherwise matched exactly, and one that fits no
    // display throws below.
    for (const Json& d : scene.at("displays"))
        if (d.value("id", 0u) == display || (display == 0 && d.value("main", false)))
            shown = &d;
    if (!shown)
        throw std::runtime_error("no display " + std::to_string(display));
    const QRectF frame = rectOf(shown->at("frame"));
    // One pixel a point. The new image's pixels are not set yet, so the wallpaper has to be
    // painted over the whole frame before anything else.
    QImage image(static_cast<int>(frame.width()), static_cast<int>(frame.height()),
                 QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Lets everything below use the shared coordinates: on a display that starts at x = 1440, a
    // window at 1500 lands at 60.
    p.translate(-frame.topLeft());
    // A picture of the display's own, scaled to fill it; else the system's.
    const QImage own(QString::fromStdString(shown->value("wallpaper", "")));
    // A path that is missing or cannot be loaded as a picture gives a null image and so the drawn
    // wallpaper.
    if (own.isNull()) {
        drawWallpaper(p, frame);
    } else {
        // Grows the picture until it covers the frame and cuts what sticks out. A 1000 by 1000
        // picture on a 1600 by 1000 display becomes 1600 by 1600 and loses 300 points at the top
        // and at the bottom.
        const QSizeF filled =
            QSizeF(own.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        p.save();
        p.setClipRect(frame);
        p.drawImage(QRectF(frame.center() - QPointF(filled.width(), filled.height()) / 2, filled),
                    own);
        p.restore();
    }

    std::map<long long, const Json*> apps;
    for (const Json& a : scene.at("apps"))
        apps[a.value("pid", 0LL)] = &a;
    const long long front = scene.value("frontmost", 0LL);
    const Json windows = scene.value("windows", Json::array());
    bool menuBarDrawn = false;
    const double menuBarHeight = shown->value("menuBarHeight", 0.0);
    // May be called repeatedly but draws once. The loop calls it before a window above the menu
    // level, and the call after the loop covers a scene without such a window. A display with no
    // bar height gets neither bar nor housing.
    const auto menuBar = [&] {
        if (menuBarDrawn || menuBarHeight <= 0)
            return;
        menuBarDrawn = true;
        drawMenuBar(p, QRectF(frame.left(), frame.top(), frame.width(), menuBarHeight), scene,
                    scene.value("reduceTransparency", false));
        // The camera housing, centred: it ends where the room right of it
        // begins.
        if (const Json notch = shown->value("notch", Json()); notch.is_number()) {
            // The value is where the room to the right begins, measured from the display's left
            // edge, and the left side mirrors it. At a width of 1512 and a value of 850 the
            // housing runs from 662 to 850.
            const double right = frame.left() + notch.get<double>();
            const double left = frame.left() + frame.width() - notch.get<double>();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            // Starts 8 points above the display so that the rounded top corners fall outside the
            // picture and only the lower ones show.
            p.drawRoundedRect(QRectF(left, frame.top() - 8, right - left,
                                     shown->value("safeTop", menuBarHeight) + 8),
                              8, 8);
        }
    };
    // Back to front; the menu bar sits above ordinary windows and below
    // panels of higher levels (the main menu level is 24).
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const Json& w = *it;
        if (!w.value("onScreen", false))
            continue;
        const QRectF wf = rectOf(w.at("frame"));
        // Windows that lie wholly on another display are left out; one that straddles two is drawn
        // in part on each.
        if (!wf.intersects(frame))
            continue;
        // The bar is drawn just before the first window above level 24, and everything later
        // covers it. This relies on the scene listing windows by level, the front one first.
        if (w.value("layer", 0) > 24)
            menuBar();
        p.setOpacity(std::clamp(w.value("alpha", 1.0), 0.0, 1.0));
        // A menu array decides first, then the panel flag; a window with neither is drawn as an
        // ordinary one.
        if (const Json menu = w.value("menu", Json()); menu.is_array()) {
            drawStatusMenu(p, wf, menu);
        } else if (w.value("panel", false)) {
            if (const auto found = panels.find(w.value("number", 0u)); found != panels.end())
                p.drawImage(wf, found->second);
        } else {
            // A window whose pid is not among the apps still gets drawn, with an empty face. All
            // windows of the frontmost app are shown active, not just its front one.
            const auto owner = apps.find(w.value("pid", 0LL));
            const Json* app = owner != apps.end() ? owner->second : nullptr;
            drawShadow(p, wf, windowRadius);
            p.drawImage(wf.topLeft(),
                        drawWindowPicture(w.value("title", ""), app ? faceOf(*app) : AppIconFace{},
                                          static_cast<int>(wf.width()),
                                          static_cast<int>(wf.height()),
                                          w.value("pid", 0LL) == front));
        }
        // Without this the menu bar or Finder's menu would take on the last window's alpha.
        p.setOpacity(1);
    }
    menuBar();
    // Finder's context menu stands above everything while it is open.
    if (const Json menu = scene.value("finderMenu", Json()); menu.is_object()) {
        // The position is in shared coordinates too, as the painter is still shifted by the
        // display's origin. An open menu without one throws.
        const Json at = menu.at("at");
        drawContextMenu(p, QPointF(at.at(0).get<double>(), at.at(1).get<double>()),
                        menu.value("items", Json::array()),
                        menu.value("highlighted", std::vector<std::string>{}));
    }
    return image;
}

QImage screenshot(const WorldCall& call, std::uint32_t display, std::chrono::milliseconds wait) {
    // Turns an answer that carries an error into an exception, so the steps below need not look
    // for one.
    const auto checked = [&](const std::string& verb, const Json& args) {
        Json answer = call(verb, args);
        if (answer.is_object() && answer.contains("error"))
            throw std::runtime_error(answer.at("error").get<std::string>());
        return answer;
    };
    // The folder is deleted when this function returns, so each picture must be loaded into memory
    // before that.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder for the panels' pictures");
    const Json asked = checked("desktop.renderPanels", Json{{"dir", dir.path().toStdString()}});
    std::map<std::uint32_t, QImage> panels;
    QElapsedTimer clock;
    // Started once for all panels: wait bounds the whole, not each file. With 2000 ms, a first
    // panel that takes 1500 leaves 500 for the rest. After that, files already there are still
    // loaded.
    clock.start();
    for (const Json& n : asked.value("windows", Json::array())) {
        const auto number = n.get<std::uint32_t>();
        const QString file = dir.filePath(QString::number(number) + ".png");
        // The programs write each picture under another name and rename it.
        while (!QFile::exists(file) && clock.elapsed() < wait.count()) {
            // Keeps this thread's events going during the wait, so work queued for it is not held
            // up until the time runs out.
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        QImage picture(file);
        // A file that never came, or cannot be read, gives a null picture; the panel is then
        // missing from the map and the rest is drawn without it.
        if (!picture.isNull())
            panels[number] = std::move(picture);
    }
    // The scene is fetched after the wait, so frames and levels are those that hold once the
    // panels' pictures are in.
    return drawDesktop(checked("desktop.scene", Json::object()), display, panels);
}

} // namespace sim
