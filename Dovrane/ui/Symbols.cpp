#include "ui/Symbols.h"

#include <QDir>
#include <QDirIterator>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <tuple>

namespace dovrane::ui {

namespace {

/// Where the icon theme lives; $DOVRANE_ICON_THEME overrides it.
QString themeFolder() {
    const QByteArray set = qgetenv("DOVRANE_ICON_THEME");
    return set.isEmpty() ? QStringLiteral("/usr/share/icons/Adwaita") : QString::fromLocal8Bit(set);
}

/// The SVG file of an icon name. The theme's folders are walked once for
/// every icon: a walk per name cost a first showing more than drawing.
QString iconFile(const std::string& icon) {
    static const std::map<QString, QString> files = [] {
        std::map<QString, QString> index;
        QDirIterator it(themeFolder() + "/scalable", {QStringLiteral("*-symbolic.svg")},
                        QDir::Files, QDirIterator::Subdirectories);
        // The walk's first find of a name wins, as a search by name found it.
        while (it.hasNext()) {
            const QString path = it.next();
            index.emplace(it.fileName(), path);
        }
        return index;
    }();
    const auto it = files.find(QString::fromStdString(icon) + "-symbolic.svg");
    return it == files.end() ? QString() : it->second;
}

} // namespace

std::optional<std::string> iconNameOfSymbol(const std::string& symbol) {
    static const std::map<std::string, std::string> table{
        {"speaker.slash.fill", "audio-volume-muted"},
        {"speaker.wave.1.fill", "audio-volume-low"},
        {"speaker.wave.2.fill", "audio-volume-medium"},
        {"speaker.wave.3.fill", "audio-volume-high"},
        {"battery.100percent.bolt", "battery-level-100-charged"},
        {"battery.100percent", "battery-level-100"},
        {"battery.75percent", "battery-level-70"},
        {"battery.50percent", "battery-level-50"},
        {"battery.25percent", "battery-level-20"},
        {"battery.0percent", "battery-level-0"},
        {"chevron.up", "pan-up"},
        {"chevron.down", "pan-down"},
        {"chevron.left", "pan-start"},
        {"chevron.right", "pan-end"},
        {"xmark", "window-close"},
        {"iphone", "phone"},
        {"hifispeaker", "audio-speakers"},
        {"headphones", "audio-headphones"},
        {"gamecontroller", "input-gaming"},
        {"computermouse", "input-mouse"},
        {"keyboard", "input-keyboard"},
        {"checkmark.circle.fill", "emblem-ok"},
        {"checkmark", "object-select"},
        {"laptopcomputer", "computer"},
        {"gearshape", "preferences-system"},
        {"menubar.dock.rectangle", "view-dual"},
        {"rectangle.on.rectangle", "focus-windows"},
        {"macwindow.on.rectangle", "window-restore"},
        {"command", "input-keyboard"},
        {"xmark.app", "window-close"},
        {"menubar.rectangle", "window-maximize"},
        {"dot.radiowaves.left.and.right", "bluetooth-active"},
        {"text.bubble", "chat-message-new"},
        {"person.crop.circle.fill", "avatar-default"},
        {"menubar.dock.rectangle", "user-desktop"},
        {"arrow.clockwise", "view-refresh"},
        {"macwindow.on.rectangle", "window-new"},
        {"rectangle.on.rectangle", "focus-windows"},
        {"slider.horizontal.3", "emblem-system"},
        {"app.dashed", "application-x-executable"},
        {"minus.circle.fill", "list-remove"},
        {"plus", "list-add"},
        {"magnifyingglass", "system-search"},
        {"play.rectangle", "media-playback-start"},
        {"mc.spaces", "view-grid"},
        {"mc.display", "preferences-desktop-display"},
        {"magnifyingglass", "system-search"},
        {"moon", "weather-clear-night"},
        {"lock", "system-lock-screen"},
        {"power", "system-shutdown"},
    };
    const auto it = table.find(symbol);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

std::optional<QImage> symbolImage(const std::string& symbol, double pointSize, const QColor& tint,
                                  double scale) {
    const auto icon = iconNameOfSymbol(symbol);
    if (!icon)
        return std::nullopt;
    return themeIconImage(*icon, pointSize, tint, scale);
}

namespace {

/// Draws an icon of the theme, tinted, as `themeIconImage` answers it.
std::optional<QImage> drawThemeIcon(const std::string& icon, double pointSize, const QColor& tint,
                                    double scale) {
    std::string name = icon;
    if (name.ends_with("-symbolic"))
        name.resize(name.size() - 9);
    const QString file = iconFile(name);
    if (file.isEmpty())
        return std::nullopt;
    QSvgRenderer svg(file);
    if (!svg.isValid())
        return std::nullopt;
    const QSizeF natural = svg.defaultSize().isEmpty() ? QSizeF(16, 16) : QSizeF(svg.defaultSize());
    const double height = pointSize;
    const double width = std::round(natural.width() * height / natural.height());
    QImage image(static_cast<int>(std::ceil(width * scale)),
                 static_cast<int>(std::ceil(height * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, width, height));
    // Symbolic icons are drawn in one colour: take their shape, tint it.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, width, height), tint);
    return image;
}

} // namespace

std::optional<QImage> themeIconImage(const std::string& icon, double pointSize, const QColor& tint,
                                     double scale) {
    // Views draw their symbols at every paint, and reading and drawing the
    // SVG each time cost more than the rest of a sidebar row. A QImage
    // shares its pixels, so a kept one is handed out without a copy.
    using Key = std::tuple<std::string, double, quint64, double>;
    static std::map<Key, std::optional<QImage>> drawn;
    const Key key{icon, pointSize, static_cast<quint64>(tint.rgba64()), scale};
    if (const auto it = drawn.find(key); it != drawn.end())
        return it->second;
    // Tints that change by the frame (a fading colour) must not make the
    // cache grow without end.
    if (drawn.size() >= 512)
        drawn.clear();
    return drawn.emplace(key, drawThemeIcon(icon, pointSize, tint, scale)).first->second;
}

} // namespace dovrane::ui
