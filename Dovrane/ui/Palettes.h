#pragma once

// The four looks of the bar and of every themed view: one `Palette` value
// each, and `Palette::current()`, the one in use, which views read while they
// draw (they do not observe it: a theme change rebuilds the panels). Also the
// style constants many views share whatever the look.
//
// Main thread only.

#include "DovraneKit/TaskbarPrefs.h"

#include <QColor>
#include <QFont>
#include <optional>
#include <string>
#include <vector>

namespace dovrane::ui {

/// Font weights as AppKit names them.
enum class Weight { light, regular, medium, semibold, bold };

struct Palette {
    enum class Start { avatar, orb, xp, classic };
    enum class TrayWell { none, xp, sunken };

    QColor bar;
    QColor barEdge;
    QColor btn;
    QColor btnHover;
    QColor btnPressed;
    QColor btnActive;
    QColor btnActiveHover;
    QColor text;
    QColor textStrong;
    QColor textDim;
    QColor clockText;
    /// None: the system accent colour (`systemAccent`).
    std::optional<QColor> accent;
    QColor field;
    QColor fieldBorder;
    QColor rowHover;
    QColor rowSelected;
    QColor sliderTrack;
    QColor closeHover;
    QColor chip;
    QColor chipActive;
    QColor chipText;
    std::vector<QColor> stackEdges;
    QColor glassTint;
    double glassBoost = 1;
    double radius = 4;
    double flyoutRadius = 8;
    Start start = Start::avatar;
    bool underline = true;
    bool bevel = false;
    std::optional<QColor> btnBorder;
    std::optional<std::vector<QColor>> barGradient;
    TrayWell trayWell = TrayWell::none;
    std::optional<QColor> rowHoverText;
    std::optional<std::string> fontName;

    friend bool operator==(const Palette&, const Palette&) = default;

    static const Palette& windows10();
    static const Palette& windows7();
    static const Palette& xp();
    static const Palette& classic();
    /// The built-in palette of a theme.
    static const Palette& of(BarTheme theme);

    /// The palette in use; `windows10` until the settings store sets it.
    static const Palette& current();
    static void setCurrent(const Palette& palette);

    /// A label font of this look: the system font, or `fontName` one point
    /// smaller and bold for any weight above regular (the system font one
    /// point smaller when the named font is missing).
    QFont font(double size, Weight weight) const;

    /// The accent, or the system's.
    QColor accentColour() const;
};

/// The system accent colour (macOS blue).
QColor systemAccent();

/// The system font at a size in points and a weight; `monospacedDigits`
/// gives figures of one width. Named with fallbacks, so every machine that
/// ran the setup draws the same pixels.
QFont systemFont(double size, Weight weight = Weight::regular, bool monospacedDigits = false);

/// The font of the current palette at 13 pt regular.
QFont themeFont();

/// The style constants, the same in every look.
namespace style {
const QFont& smallFont();
const QFont& titleFont();
const QFont& listTitleFont();
const QFont& overflowFont();
const QFont& countFont();
const QFont& captionFont();
const QFont& badgeFont();
const QFont& digitFont();
const QFont& digitBoldFont();
const QFont& digitLargeFont();
const QFont& bigClockFont();
QColor badgeRed();
QColor pictureRing();
QColor whiteHairline();
} // namespace style

/// sRGB colour of 8-bit components, alpha 0..1.
inline QColor rgb(int r, int g, int b, double alpha = 1) {
    return QColor(r, g, b, static_cast<int>(alpha * 255 + 0.5));
}

} // namespace dovrane::ui
