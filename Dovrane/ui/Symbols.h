#pragma once

// The symbol images the views name (SF Symbols on a Mac), drawn from the
// symbolic SVG icons of the Adwaita icon theme through QtSvg, tinted. One
// table maps the symbol names to icon names; a name without an entry, or
// whose icon is missing, gives no image, which the views already handle.

#include <QColor>
#include <QImage>
#include <optional>
#include <string>

namespace dovrane::ui {

/// The icon-theme name of a symbol, none when the table has no entry.
std::optional<std::string> iconNameOfSymbol(const std::string& symbol);

/// The symbol at `pointSize` (its height; the width follows the icon) in
/// `tint`, drawn at `scale` pixels a point; none when there is no image.
std::optional<QImage> symbolImage(const std::string& symbol, double pointSize, const QColor& tint,
                                  double scale = 1);

/// An icon of the theme by its own name (with or without "-symbolic"),
/// drawn as `symbolImage` draws; none when the theme has no such icon.
std::optional<QImage> themeIconImage(const std::string& icon, double pointSize, const QColor& tint,
                                     double scale = 1);

} // namespace dovrane::ui
