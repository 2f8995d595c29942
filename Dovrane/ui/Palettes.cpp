/*
 * Supplies the colours and fonts of the four bar looks, and the fixed fonts and colours they
 * share. Palette::of() turns a theme into one of four palettes, each built on first use and then
 * kept. Windows 10 is the base: the other three copy it and overwrite what differs, so a field
 * they leave out keeps the base's value. A palette without its own font or accent falls back to
 * systemFont() or systemAccent().
 */
#include "ui/Palettes.h"

#include <QFontDatabase>

namespace dovrane::ui {

namespace {

// The return after the switch covers a value outside the enumerators. With no default case, a
// compiler that checks switches can point out a weight added later.
QFont::Weight qtWeight(Weight weight) {
    switch (weight) {
    case Weight::light:
        return QFont::Light;
    case Weight::regular:
        return QFont::Normal;
    case Weight::medium:
        return QFont::Medium;
    case Weight::semibold:
        return QFont::DemiBold;
    case Weight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

// The light window colours. makeWindows10() stores them and no other look touches them, so the
// windows are coloured alike under every bar theme. Alpha here is QColor's 0 to 255, unlike the
// fraction that rgb() takes in the bar colours.
Palette::WindowColours macWindow() {
    Palette::WindowColours w;
    w.background = QColor(236, 236, 236);
    w.outline = QColor(0, 0, 0, 60);
    w.title = QColor(38, 38, 38);
    w.titleInactive = QColor(150, 150, 150);
    w.closeButton = QColor(255, 95, 87);
    w.closeCross = QColor(77, 0, 0, 200);
    w.inactiveButton = QColor(206, 206, 206);
    w.button = QColor(255, 255, 255);
    w.buttonPressed = QColor(222, 222, 222);
    w.buttonEdge = QColor(0, 0, 0, 40);
    w.buttonText = QColor(38, 38, 38);
    w.defaultText = Qt::white;
    w.sidebar = QColor(226, 226, 228);
    w.sidebarSelection = QColor(0, 0, 0, 26);
    w.page = QColor(246, 246, 246);
    w.separator = QColor(0, 0, 0, 20);
    // Black at 217 of 255, about 85 percent. Over the white of a group it comes out near (38, 38,
    // 38), the solid grey of the title; over a darker ground it comes out darker.
    w.label = QColor(0, 0, 0, 217);
    w.tabTile = QColor(58, 59, 63);
    w.generalTabTile = QColor(142, 142, 147);
    w.tabSymbol = Qt::white;
    w.done = QColor(52, 199, 89);
    w.doneTick = Qt::white;
    w.group = Qt::white;
    w.rowSeparator = QColor(0, 0, 0, 18);
    // About half opaque: over white this gives a middle grey near 127.
    w.secondaryLabel = QColor(0, 0, 0, 128);
    w.switchOff = QColor(0, 0, 0, 22);
    w.knob = Qt::white;
    w.switchKnobEdge = QColor(0, 0, 0, 30);
    w.sliderKnobEdge = QColor(0, 0, 0, 50);
    w.warning = QColor(255, 149, 0);
    w.error = QColor(255, 59, 48);
    w.running = QColor(52, 199, 89);
    w.keycapEdge = QColor(74, 75, 80);
    w.previewBackdrop = QColor(69, 82, 92);
    w.alert = QColor(242, 242, 242);
    w.alertEdge = QColor(0, 0, 0, 40);
    return w;
}

// The base of every look. A field added to Palette needs a value here unless its own default will
// do, since the other looks start from a copy of this one. It must not call the other looks, which
// wait for it while they are being built.
Palette makeWindows10() {
    Palette p;
    p.bar = rgb(43, 44, 47);
    p.barEdge = rgb(58, 59, 63);
    p.btn = rgb(53, 54, 58);
    p.btnHover = rgb(63, 64, 68);
    p.btnPressed = rgb(47, 48, 51);
    p.btnActive = rgb(85, 86, 91);
    p.btnActiveHover = rgb(94, 95, 100);
    p.text = rgb(214, 214, 216);
    p.textStrong = Qt::white;
    p.textDim = rgb(160, 161, 166);
    p.clockText = rgb(230, 230, 232);
    // With no accent of its own, accentColour() answers with systemAccent().
    p.accent = std::nullopt;
    p.field = rgb(31, 32, 35);
    p.fieldBorder = rgb(70, 71, 76);
    p.rowHover = rgb(63, 64, 68);
    p.rowSelected = rgb(69, 70, 75);
    p.sliderTrack = rgb(74, 75, 80);
    p.closeHover = rgb(85, 86, 91);
    p.chip = rgb(74, 75, 80);
    p.chipActive = rgb(106, 107, 112);
    p.chipText = rgb(224, 224, 226);
    p.stackEdges = {rgb(60, 61, 65), rgb(51, 52, 56)};
    p.glassTint = rgb(30, 31, 34, 0.55);
    p.glassBoost = 1.0;
    p.radius = 4;
    p.flyoutRadius = 8;
    p.start = Palette::Start::avatar;
    p.underline = true;
    p.bevel = false;
    p.btnBorder = std::nullopt;
    p.barGradient = std::nullopt;
    p.trayWell = Palette::TrayWell::none;
    p.rowHoverText = std::nullopt;
    // No family of its own, so font() uses systemFont() at the full size asked for.
    p.fontName = std::nullopt;
    // The same in every look: each other look starts from this one.
    p.glassOverlay = Qt::white;
    p.shadow = Qt::black;
    p.glyphOnColour = Qt::white;
    p.tilePlaceholder = rgb(255, 255, 255, 0.05);
    p.statusBadge = rgb(0, 0, 0, 0.65);
    p.sliderKnob = Qt::white;
    p.sliderKnobShadow = QColor(0, 0, 0, 40);
    p.sliderKnobShadowInner = QColor(0, 0, 0, 64);
    p.peekBackdrop = Qt::black;
    p.previewFill = QColor(28, 28, 30, 184);
    p.previewSheen = QColor(255, 255, 255, 20);
    p.previewEdge = Qt::white;
    // A float alpha, kept at QColor's own precision.
    p.previewEdge.setAlphaF(0.3f);
    p.menuBackground = rgb(43, 43, 43);
    p.menuText = Qt::white;
    p.accentText = Qt::white;
    p.errorText = QColor(232, 135, 90);
    // Transparent here and in the three looks copied from this one, as none of them sets it.
    p.hiddenTick = Qt::transparent;
    p.window = macWindow();
    return p;
}

// Keeps the base's flat, well-less tray and its system font. The glass is tinted and boosted more
// than the base's: 0.6 against 0.55, and 1.4 against 1.0.
Palette makeWindows7() {
    Palette p = Palette::windows10();
    p.bar = rgb(30, 46, 66);
    p.barEdge = rgb(111, 138, 168);
    p.btn = rgb(46, 69, 96);
    p.btnHover = rgb(61, 90, 124);
    p.btnPressed = rgb(34, 54, 77);
    p.btnActive = rgb(74, 107, 145);
    p.btnActiveHover = rgb(86, 121, 161);
    p.text = Qt::white;
    p.textStrong = Qt::white;
    p.textDim = rgb(185, 199, 216);
    p.clockText = Qt::white;
    p.accent = rgb(61, 142, 224);
    p.field = rgb(21, 33, 47);
    p.fieldBorder = rgb(80, 105, 138);
    p.rowHover = rgb(52, 80, 111);
    p.rowSelected = rgb(59, 91, 126);
    p.sliderTrack = rgb(80, 105, 138);
    p.closeHover = rgb(74, 107, 145);
    p.chip = rgb(74, 107, 145);
    p.chipActive = rgb(101, 133, 171);
    p.chipText = Qt::white;
    p.stackEdges = {rgb(61, 90, 124), rgb(48, 71, 95)};
    p.glassTint = rgb(16, 42, 72, 0.6);
    p.glassBoost = 1.4;
    p.radius = 3;
    p.flyoutRadius = 6;
    p.start = Palette::Start::orb;
    p.underline = false;
    p.btnBorder = rgb(255, 255, 255, 0.28);
    // The hover and pressed colours of the start button are not set for this look; they stay as
    // Palette's defaults leave them.
    p.startColours.rest = {rgb(140, 196, 245), rgb(47, 120, 200), rgb(14, 61, 122)};
    p.startColours.gloss = {rgb(255, 255, 255, 0.5), rgb(255, 255, 255, 0.05)};
    p.startColours.rim = rgb(255, 255, 255, 0.55);
    p.startColours.glyph = Qt::white;
    return p;
}

// Does not set the glass fields, so the base's tint and boost carry over.
Palette makeXp() {
    Palette p = Palette::windows10();
    p.bar = rgb(36, 94, 220);
    p.barEdge = rgb(90, 157, 247);
    p.btn = rgb(60, 129, 243);
    p.btnHover = rgb(85, 150, 250);
    p.btnPressed = rgb(30, 74, 168);
    p.btnActive = rgb(30, 82, 183);
    p.btnActiveHover = rgb(42, 96, 200);
    p.text = Qt::white;
    p.textStrong = Qt::white;
    p.textDim = rgb(201, 218, 250);
    p.clockText = Qt::white;
    p.accent = rgb(58, 154, 58);
    p.field = rgb(23, 58, 147);
    p.fieldBorder = rgb(122, 167, 242);
    p.rowHover = rgb(49, 106, 197);
    p.rowSelected = rgb(58, 117, 210);
    p.sliderTrack = rgb(23, 58, 147);
    p.closeHover = rgb(49, 106, 197);
    p.chip = rgb(30, 74, 168);
    p.chipActive = rgb(60, 129, 243);
    p.chipText = Qt::white;
    p.stackEdges = {rgb(47, 107, 219), rgb(37, 89, 194)};
    p.radius = 3;
    p.flyoutRadius = 6;
    p.start = Palette::Start::xp;
    p.underline = false;
    p.btnBorder = rgb(24, 71, 176);
    // The third of the five colours equals bar, (36, 94, 220); a change to one does not carry to
    // the other.
    p.barGradient = std::vector<QColor>{rgb(62, 134, 242), rgb(42, 100, 222), rgb(36, 94, 220),
                                        rgb(31, 82, 200), rgb(25, 65, 165)};
    p.trayWell = Palette::TrayWell::xp;
    p.trayWellFill = {rgb(24, 164, 247), rgb(15, 140, 235), rgb(12, 127, 219), rgb(11, 111, 201)};
    p.trayWellShade = rgb(11, 61, 155);
    p.trayWellLight = rgb(93, 181, 255);
    p.startColours.rest = {rgb(93, 189, 93), rgb(60, 159, 60), rgb(51, 144, 51), rgb(42, 122, 42)};
    p.startColours.hover = {rgb(108, 203, 108), rgb(71, 174, 71), rgb(59, 154, 59),
                            rgb(47, 132, 47)};
    // Three colours where rest and hover have four, so code that reads these lists must go by
    // their length.
    p.startColours.pressed = {rgb(44, 122, 44), rgb(47, 138, 47), rgb(58, 154, 58)};
    p.startColours.glyph = Qt::white;
    p.startColours.label = Qt::white;
    p.startColours.labelShadow = rgb(0, 0, 0, 0.6);
    // Only a wish: font() checks that the family is installed and otherwise uses the system font.
    p.fontName = "Tahoma";
    return p;
}

// The square, bevelled look: both radii are 0, and the base's lack of a button border and bar
// gradient is kept.
Palette makeClassic() {
    Palette p = Palette::windows10();
    p.bar = rgb(212, 208, 200);
    p.barEdge = Qt::white;
    p.btn = rgb(212, 208, 200);
    p.btnHover = rgb(219, 216, 209);
    p.btnPressed = rgb(201, 197, 189);
    p.btnActive = rgb(234, 232, 228);
    p.btnActiveHover = rgb(239, 237, 233);
    p.text = Qt::black;
    p.textStrong = Qt::black;
    p.textDim = rgb(94, 94, 94);
    p.clockText = Qt::black;
    p.accent = rgb(10, 36, 106);
    p.field = Qt::white;
    p.fieldBorder = rgb(128, 128, 128);
    // The accent, the hovered row and the selected row share one dark blue.
    p.rowHover = rgb(10, 36, 106);
    p.rowSelected = rgb(10, 36, 106);
    p.sliderTrack = rgb(128, 128, 128);
    p.closeHover = rgb(192, 192, 192);
    p.chip = rgb(184, 180, 172);
    p.chipActive = rgb(201, 197, 189);
    p.chipText = Qt::black;
    p.stackEdges = {rgb(160, 160, 160), rgb(180, 176, 168)};
    p.radius = 0;
    p.flyoutRadius = 0;
    p.start = Palette::Start::classic;
    p.underline = false;
    p.bevel = true;
    p.trayWell = Palette::TrayWell::sunken;
    // The normal text is black, which would hardly show on the dark blue of a hovered row.
    p.rowHoverText = Qt::white;
    p.edges = {rgb(212, 208, 200), Qt::white, rgb(128, 128, 128), rgb(64, 64, 64)};
    p.startColours.glyph = rgb(0, 128, 128);
    p.startColours.label = Qt::black;
    p.fontName = "Tahoma";
    return p;
}

} // namespace

// Built at the first call and never changed afterwards, so a caller may hold the reference while
// the program runs. A held reference does not follow a change of theme; of() has to be asked
// again.
const Palette& Palette::windows10() {
    static const Palette p = makeWindows10();
    return p;
}
const Palette& Palette::windows7() {
    static const Palette p = makeWindows7();
    return p;
}
const Palette& Palette::xp() {
    static const Palette p = makeXp();
    return p;
}
const Palette& Palette::classic() {
    static const Palette p = makeClassic();
    return p;
}

const Palette& Palette::of(BarTheme theme) {
    switch (theme) {
    case BarTheme::windows10:
        return windows10();
    case BarTheme::windows7:
        return windows7();
    case BarTheme::xp:
        return xp();
    case BarTheme::classic:
        return classic();
    }
    // Reached only by a value outside the enumerators, which gets the base look.
    return windows10();
}

// A look with its own family draws one pixel smaller than asked and knows two weights: regular
// stays regular, and any other weight becomes bold. Size 13 in semibold is thus 12 pixels bold in
// Tahoma, but 13 pixels semibold in a look without a family.
QFont Palette::font(double size, Weight weight) const {
    if (!fontName)
        return systemFont(size, weight);
    const QString family = QString::fromStdString(*fontName);
    // A missing family gets the same smaller size and the same two weights from the system font,
    // so just the typeface differs.
    if (!QFontDatabase::hasFamily(family))
        return systemFont(size - 1, weight == Weight::regular ? Weight::regular : Weight::bold);
    QFont f(family);
    // The cast drops the fraction: 12.5 becomes 11. The size must be at least 2, because Qt
    // refuses a pixel size of 0.
    f.setPixelSize(static_cast<int>(size - 1));
    f.setWeight(weight == Weight::regular ? QFont::Normal : QFont::Bold);
    return f;
}

QColor Palette::accentColour() const {
    // Of the four looks only Windows 10 has no accent, so it alone gets the system's blue.
    return accent.value_or(systemAccent());
}

// A fixed blue; the accent chosen in the system's settings is not read.
QColor systemAccent() {
    return rgb(0, 122, 255);
}

// Qt takes the first family that is installed and turns to the later ones for glyphs it lacks.
// Asking for monospaced digits puts another family first, so the letters of the text change along
// with its figures.
QFont systemFont(double size, Weight weight, bool monospacedDigits) {
    QFont f;
    // Inter draws every figure one width apart only through its "tnum"
    // feature; DejaVu Sans's figures are tabular as they stand.
    f.setFamilies(monospacedDigits ? QStringList{"DejaVu Sans", "Inter"}
                                   : QStringList{"Inter", "Noto Sans", "DejaVu Sans"});
    // Whole pixels only, with the fraction dropped: 12.7 gives 12.
    f.setPixelSize(static_cast<int>(size));
    f.setWeight(qtWeight(weight));
    // Keeps the glyphs to their outlines instead of snapping them to the pixel grid.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

namespace style {
// These fonts are built inside functions because a QFont needs the application object to exist;
// the first call must come after it is made. They come from systemFont(), not Palette::font(), so
// a look's own family does not reach them.
const QFont& smallFont() {
    static const QFont f = systemFont(12);
    return f;
}
const QFont& titleFont() {
    static const QFont f = systemFont(14, Weight::semibold);
    return f;
}
const QFont& listTitleFont() {
    static const QFont f = systemFont(12, Weight::semibold);
    return f;
}
// Equal to listTitleFont() but a separate object, so either can change without the other.
const QFont& overflowFont() {
    static const QFont f = systemFont(12, Weight::semibold);
    return f;
}
const QFont& countFont() {
    static const QFont f = systemFont(11, Weight::semibold);
    return f;
}
const QFont& captionFont() {
    static const QFont f = systemFont(11, Weight::medium);
    return f;
}
const QFont& badgeFont() {
    static const QFont f = systemFont(10, Weight::bold);
    return f;
}
// Digits of one width keep a changing number from shifting the text around it.
const QFont& digitFont() {
    static const QFont f = systemFont(13, Weight::regular, true);
    return f;
}
const QFont& digitBoldFont() {
    static const QFont f = systemFont(13, Weight::semibold, true);
    return f;
}
const QFont& digitLargeFont() {
    static const QFont f = systemFont(15, Weight::regular, true);
    return f;
}
const QFont& bigClockFont() {
    static const QFont f = systemFont(28, Weight::light, true);
    return f;
}
QColor badgeRed() {
    return rgb(224, 53, 43);
}
// White at 12 percent, so it lightens whatever lies beneath: black becomes a grey near 31.
QColor pictureRing() {
    return rgb(255, 255, 255, 0.12);
}
QColor whiteHairline() {
    return rgb(255, 255, 255, 0.1);
}
} // namespace style

} // namespace dovrane::ui
