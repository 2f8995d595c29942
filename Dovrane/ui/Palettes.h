#pragma once

// The four looks of the bar and of every themed view: one `Palette` value
// each. The one in use is the toolkit's (`Toolkit::palette`), which views
// read while they draw (they do not observe it: a theme change rebuilds the
// panels). Also the style constants many views share whatever the look.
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

    /// The classic three-dimensional edge: raised, `face` then `light`
    /// along the top and left, `darkShadow` then `shadow` along the bottom
    /// and right; sunken, the other way round. Only a look with `bevel` or
    /// a sunken tray well has them.
    struct Edges {
        QColor face;
        QColor light;
        QColor shadow;
        QColor darkShadow;
        friend bool operator==(const Edges&, const Edges&) = default;
    };
    Edges edges;

    /// The XP tray well: its fill from top to bottom, and the dark and the
    /// light line down its left end. Only a look with `TrayWell::xp`.
    std::vector<QColor> trayWellFill;
    QColor trayWellShade;
    QColor trayWellLight;

    /// The Start button the look draws itself (`start`): none for the
    /// avatar.
    struct StartColours {
        /// The fill, top to bottom (the orb's from its centre out), at rest,
        /// under the pointer and pressed. The orb has only `rest`, pressed
        /// as it is and lit towards white under the pointer.
        std::vector<QColor> rest;
        std::vector<QColor> hover;
        std::vector<QColor> pressed;
        /// The orb's shine across its upper half, top to bottom, and its rim.
        std::vector<QColor> gloss;
        QColor rim;
        QColor glyph;
        QColor label;
        /// The XP label's shadow, one point right and down.
        QColor labelShadow;
        friend bool operator==(const StartColours&, const StartColours&) = default;
    };
    StartColours startColours;

    /// The overlay of a button face on the glass, before its alpha (see
    /// `hoverColours`).
    QColor glassOverlay;
    /// Every soft shadow, before the alpha of each layer.
    QColor shadow;
    /// The white of a glyph drawn over a coloured tile or badge: an app's
    /// stand-in icon, the count on a Dock badge.
    QColor glyphOnColour;
    /// The switcher: a tile without a thumbnail, and the status badge over
    /// a thumbnail.
    QColor tilePlaceholder;
    QColor statusBadge;
    /// The volume slider's knob and its two shadow rings, outer first.
    QColor sliderKnob;
    QColor sliderKnobShadow;
    QColor sliderKnobShadowInner;
    /// Under the wallpaper while the desktop peeks, where it does not reach.
    QColor peekBackdrop;
    /// The snap preview's heads-up material (no blur of what lies behind),
    /// the faint sheen over it and its edge.
    QColor previewFill;
    QColor previewSheen;
    QColor previewEdge;
    /// Quick Launch's context menu.
    QColor menuBackground;
    QColor menuText;
    /// The Run box: the title on its default button (over the accent) and
    /// why a command could not run, under the field and in the toast.
    QColor accentText;
    QColor errorText;
    /// A checkmark a row keeps room for but does not show.
    QColor hiddenTick;

    /// The app's own windows (settings, setup), drawn as macOS draws them
    /// whatever the bar's look.
    struct WindowColours {
        QColor background;
        QColor outline;
        QColor title;
        QColor titleInactive;
        /// The close button while the window is key, its cross under the
        /// pointer, and every other title-bar button.
        QColor closeButton;
        QColor closeCross;
        QColor inactiveButton;
        /// A push button; the default one is the accent with `defaultText`.
        QColor button;
        QColor buttonPressed;
        QColor buttonEdge;
        QColor buttonText;
        QColor defaultText;
        /// The settings window: its sidebar, the selected row, the page
        /// behind the sidebar, the line under the page's title and the
        /// labels.
        QColor sidebar;
        QColor sidebarSelection;
        QColor page;
        QColor separator;
        QColor label;
        /// A sidebar tab's tile (the General tab's grey apart) and its symbol.
        QColor tabTile;
        QColor generalTabTile;
        QColor tabSymbol;
        /// A setup step that is done: a green disc with a white tick.
        QColor done;
        QColor doneTick;
        /// A settings page's grouped form: a group's face, the lines between
        /// its rows, notes and footers, a switch's track when off and its
        /// knob, and a warning's dot.
        QColor group;
        QColor rowSeparator;
        QColor secondaryLabel;
        QColor switchOff;
        QColor knob;
        /// The hairline round a switch's knob and round a slider's.
        QColor switchKnobEdge;
        QColor sliderKnobEdge;
        QColor warning;
        /// What went wrong, said in a form (an import's error), and a
        /// running helper's dot.
        QColor error;
        QColor running;
        /// A key cap's edge.
        QColor keycapEdge;
        /// The dark slate behind the Taskbar page's preview of the bar.
        QColor previewBackdrop;
        /// A modal alert: its face, its edge and its question (`label`).
        QColor alert;
        QColor alertEdge;
        friend bool operator==(const WindowColours&, const WindowColours&) = default;
    };
    WindowColours window;

    friend bool operator==(const Palette&, const Palette&) = default;

    static const Palette& windows10();
    static const Palette& windows7();
    static const Palette& xp();
    static const Palette& classic();
    /// The built-in palette of a theme.
    static const Palette& of(BarTheme theme);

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

/// `colour` at an alpha of 0..1, rounded as `rgb` rounds it.
inline QColor withAlpha(QColor colour, double alpha) {
    colour.setAlpha(static_cast<int>(alpha * 255 + 0.5));
    return colour;
}

} // namespace dovrane::ui
