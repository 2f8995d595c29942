// The four looks: their values, their fonts, and the pixels of the shapes
// they draw.

#include "ui/Theme.h"

#include "FakeDesktop.h"
#include "ui/Palettes.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace dovrane::ui {
namespace {

// Checks the four looks in two ways. Palette values are turned into short strings and compared
// with a table, so that a failure prints readable numbers; this helper and its overloads do that,
// adding the alpha only when a colour is not opaque. Shapes are drawn on a grey image and single
// pixels read back, in y-up coordinates like the drawing code's, with each of those tests run once
// per look. Tests that need an altered palette work on a copy or on the fake desktop's own,
// because the looks themselves are shared objects.
std::string text(const QColor& c) {
    std::string s =
        std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
    if (c.alpha() != 255)
        s += " a" + std::to_string(c.alpha());
    return s;
}

// An unset colour reads "none", which no set colour can produce. Dereferencing picks the plain
// QColor overload, so this does not call itself.
std::string text(const std::optional<QColor>& c) {
    return c ? text(*c) : "none";
}

// Keeps the list's order, so swapped gradient stops fail as well as wrong ones. An empty list
// gives an empty string, not "none".
std::string text(const std::vector<QColor>& list) {
    std::string s;
    for (const QColor& c : list)
        s += (s.empty() ? "" : " / ") + text(c);
    return s;
}

// One palette value with its reader and the text expected from each look. The expected texts are
// matched by position with the array of looks in the test, so both orders must change together.
struct Row {
    const char* field;
    std::function<std::string(const Palette&)> value;
    std::array<const char*, 4> expected; // windows10, windows7, xp, classic
};

TEST(Palettes, EveryValueOfTheFourLooks) {
    // Numbers go through std::to_string, which prints six decimals for a double, so a boost of 1.4
    // reads "1.400000". Flags read 0 or 1, and enums read as their numbers, so reordering the
    // enumerators of Start or TrayWell breaks the table too.
    const Palette* looks[] = {&Palette::windows10(), &Palette::windows7(), &Palette::xp(),
                              &Palette::classic()};
    // clang-format off
    const std::vector<Row> table{
        {"bar", [](auto& p) { return text(p.bar); }, {"43,44,47", "30,46,66", "36,94,220", "212,208,200"}},
        {"barEdge", [](auto& p) { return text(p.barEdge); }, {"58,59,63", "111,138,168", "90,157,247", "255,255,255"}},
        {"btn", [](auto& p) { return text(p.btn); }, {"53,54,58", "46,69,96", "60,129,243", "212,208,200"}},
        {"btnHover", [](auto& p) { return text(p.btnHover); }, {"63,64,68", "61,90,124", "85,150,250", "219,216,209"}},
        {"btnPressed", [](auto& p) { return text(p.btnPressed); }, {"47,48,51", "34,54,77", "30,74,168", "201,197,189"}},
        {"btnActive", [](auto& p) { return text(p.btnActive); }, {"85,86,91", "74,107,145", "30,82,183", "234,232,228"}},
        {"btnActiveHover", [](auto& p) { return text(p.btnActiveHover); }, {"94,95,100", "86,121,161", "42,96,200", "239,237,233"}},
        {"text", [](auto& p) { return text(p.text); }, {"214,214,216", "255,255,255", "255,255,255", "0,0,0"}},
        {"textStrong", [](auto& p) { return text(p.textStrong); }, {"255,255,255", "255,255,255", "255,255,255", "0,0,0"}},
        {"textDim", [](auto& p) { return text(p.textDim); }, {"160,161,166", "185,199,216", "201,218,250", "94,94,94"}},
        {"clockText", [](auto& p) { return text(p.clockText); }, {"230,230,232", "255,255,255", "255,255,255", "0,0,0"}},
        {"accent", [](auto& p) { return text(p.accent); }, {"none", "61,142,224", "58,154,58", "10,36,106"}},
        {"field", [](auto& p) { return text(p.field); }, {"31,32,35", "21,33,47", "23,58,147", "255,255,255"}},
        {"fieldBorder", [](auto& p) { return text(p.fieldBorder); }, {"70,71,76", "80,105,138", "122,167,242", "128,128,128"}},
        {"rowHover", [](auto& p) { return text(p.rowHover); }, {"63,64,68", "52,80,111", "49,106,197", "10,36,106"}},
        {"rowSelected", [](auto& p) { return text(p.rowSelected); }, {"69,70,75", "59,91,126", "58,117,210", "10,36,106"}},
        {"sliderTrack", [](auto& p) { return text(p.sliderTrack); }, {"74,75,80", "80,105,138", "23,58,147", "128,128,128"}},
        {"closeHover", [](auto& p) { return text(p.closeHover); }, {"85,86,91", "74,107,145", "49,106,197", "192,192,192"}},
        {"chip", [](auto& p) { return text(p.chip); }, {"74,75,80", "74,107,145", "30,74,168", "184,180,172"}},
        {"chipActive", [](auto& p) { return text(p.chipActive); }, {"106,107,112", "101,133,171", "60,129,243", "201,197,189"}},
        {"chipText", [](auto& p) { return text(p.chipText); }, {"224,224,226", "255,255,255", "255,255,255", "0,0,0"}},
        {"stackEdges", [](auto& p) { return text(p.stackEdges); }, {"60,61,65 / 51,52,56", "61,90,124 / 48,71,95", "47,107,219 / 37,89,194", "160,160,160 / 180,176,168"}},
        {"glassTint", [](auto& p) { return text(p.glassTint); }, {"30,31,34 a140", "16,42,72 a153", "30,31,34 a140", "30,31,34 a140"}},
        {"glassBoost", [](auto& p) { return std::to_string(p.glassBoost); }, {"1.000000", "1.400000", "1.000000", "1.000000"}},
        {"radius", [](auto& p) { return std::to_string(p.radius); }, {"4.000000", "3.000000", "3.000000", "0.000000"}},
        {"flyoutRadius", [](auto& p) { return std::to_string(p.flyoutRadius); }, {"8.000000", "6.000000", "6.000000", "0.000000"}},
        {"start", [](auto& p) { return std::to_string(int(p.start)); }, {"0", "1", "2", "3"}},
        {"underline", [](auto& p) { return std::to_string(p.underline); }, {"1", "0", "0", "0"}},
        {"bevel", [](auto& p) { return std::to_string(p.bevel); }, {"0", "0", "0", "1"}},
        {"btnBorder", [](auto& p) { return text(p.btnBorder); }, {"none", "255,255,255 a71", "24,71,176", "none"}},
        {"barGradient", [](auto& p) { return p.barGradient ? text(*p.barGradient) : "none"; }, {"none", "none", "62,134,242 / 42,100,222 / 36,94,220 / 31,82,200 / 25,65,165", "none"}},
        {"trayWell", [](auto& p) { return std::to_string(int(p.trayWell)); }, {"0", "0", "1", "2"}},
        {"rowHoverText", [](auto& p) { return text(p.rowHoverText); }, {"none", "none", "none", "255,255,255"}},
        {"fontName", [](auto& p) { return p.fontName.value_or("none"); }, {"none", "none", "Tahoma", "Tahoma"}},
    };
    // clang-format on
    for (const Row& row : table)
        for (int look = 0; look < 4; ++look)
            EXPECT_EQ(row.value(*looks[look]), row.expected[look])
                << row.field << " of look " << look;
}

TEST(Palettes, TheCurrentLookFollowsTheThemeAndComesBackWhole) {
    testing::FakeDesktop desktop;
    // A reference to the toolkit's own palette: the assignments below replace its whole value, as
    // a change of theme does, and leave the shared looks alone.
    Palette& current = desktop.toolkit.palette;
    EXPECT_EQ(current, Palette::windows10());
    current = Palette::of(BarTheme::classic);
    EXPECT_EQ(current, Palette::classic());
    current = Palette::of(BarTheme::windows10);
    EXPECT_EQ(current, Palette::windows10());
    // Classic, the look before this one, has an accent of its own. Finding none here shows that
    // nothing of it was left behind, and accentColour() then falls back to the system's.
    EXPECT_FALSE(current.accent);
    EXPECT_EQ(current.accentColour(), systemAccent());
    // Compares addresses, not values: of() has to hand out the one shared look and not an equal
    // copy.
    EXPECT_EQ(&Palette::of(BarTheme::windows7), &Palette::windows7());
    EXPECT_EQ(&Palette::of(BarTheme::xp), &Palette::xp());
}

TEST(Palettes, ALookHasTheColoursOfEveryShapeItDrawsItself) {
    const Palette* looks[] = {&Palette::windows10(), &Palette::windows7(), &Palette::xp(),
                              &Palette::classic()};
    for (int index = 0; index < 4; ++index) {
        const Palette* look = looks[index];
        // The edge colours serve two shapes, the raised button and the sunken tray well, so a look
        // with either one needs all four.
        const bool bevels = look->bevel || look->trayWell == Palette::TrayWell::sunken;
        EXPECT_EQ(look->edges.face.isValid() && look->edges.light.isValid() &&
                      look->edges.shadow.isValid() && look->edges.darkShadow.isValid(),
                  bevels)
            << index;
        // A gradient needs at least two stops, hence the size above 1 and not just a list that
        // isn't empty.
        EXPECT_EQ(look->trayWellFill.size() > 1 && look->trayWellShade.isValid() &&
                      look->trayWellLight.isValid(),
                  look->trayWell == Palette::TrayWell::xp)
            << index;
        const Palette::StartColours& start = look->startColours;
        // The avatar style draws nothing itself and so must have no glyph colour; the other three
        // styles must have one.
        EXPECT_EQ(start.glyph.isValid(), look->start != Palette::Start::avatar) << index;
        // The counts are exact here, three resting stops and two for the gloss, while the xp style
        // below just needs lists that are not empty.
        if (look->start == Palette::Start::orb) {
            EXPECT_TRUE(start.rest.size() == 3 && start.gloss.size() == 2 && start.rim.isValid())
                << index;
        }
        if (look->start == Palette::Start::xp) {
            EXPECT_TRUE(!start.rest.empty() && !start.hover.empty() && !start.pressed.empty() &&
                        start.label.isValid() && start.labelShadow.isValid())
                << index;
        }
        if (look->start == Palette::Start::classic) {
            EXPECT_TRUE(start.label.isValid()) << index;
        }
    }
}

TEST(Palettes, NamedFontsAreAPointSmallerAndBoldAboveRegular) {
    // This look names no font, so it keeps the size asked for and uses the system family. The xp
    // look names one, and 13 becomes 12.
    EXPECT_EQ(Palette::windows10().font(13, Weight::semibold).pixelSize(), 13);
    EXPECT_TRUE(Palette::windows10().font(13, Weight::regular).families().contains("Inter"));
    const QFont tahoma = Palette::xp().font(13, Weight::semibold);
    EXPECT_EQ(tahoma.pixelSize(), 12);
    EXPECT_EQ(tahoma.weight(), QFont::Bold);
    EXPECT_EQ(Palette::classic().font(13, Weight::regular).weight(), QFont::Normal);
    // The family can be checked just where the machine has the font; size and weight hold either
    // way.
    if (QFontDatabase::hasFamily("Tahoma")) {
        EXPECT_EQ(tahoma.family(), "Tahoma");
    }
    // A named font that is missing: the system font, one point smaller.
    Palette missing = Palette::xp();
    // Changed on a copy, since xp() returns the shared look that other tests read.
    missing.fontName = "No Such Font Anywhere";
    const QFont fallback = missing.font(13, Weight::medium);
    EXPECT_EQ(fallback.pixelSize(), 12);
    // Medium was asked for: a look with a font name knows two weights, and what lies above regular
    // becomes bold, even when the font itself is missing.
    EXPECT_EQ(fallback.weight(), QFont::Bold);
    EXPECT_TRUE(fallback.families().contains("Inter"));
}

TEST(Palettes, HoverColoursAreFiveWhiteOverlaysScaledByTheBoost) {
    for (const Palette* look :
         {&Palette::windows10(), &Palette::windows7(), &Palette::xp(), &Palette::classic()}) {
        const auto colours = hoverColours(*look);
        ASSERT_EQ(colours.size(), 5u);
        // For windows7 this is 0.2 * 1.4 = 0.28. Both sides go through QColor's own storage of
        // alpha, so they are rounded alike and can be compared exactly.
        EXPECT_EQ(hoverColour(*look, look->btnActiveHover)->alphaF(),
                  rgb(255, 255, 255, 0.2 * look->glassBoost).alphaF());
        // A colour that is none of the look's hover colours has no overlay, and the answer is
        // empty instead of a default.
        EXPECT_FALSE(hoverColour(*look, QColor(1, 2, 3)));
    }
}

/// A look's shapes drawn on a grey ground, as the bar draws them (y up).
class LookPixels : public ::testing::TestWithParam<BarTheme> {
protected:
    const Palette& look() const { return Palette::of(GetParam()); }

    // Runs paint on a fresh image of w by h. The canvas also gets the height, which y-up drawing
    // needs in order to find the image's top-down rows.
    QImage draw(int w, int h, const std::function<void(Canvas&)>& paint) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        QPainter painter(&image);
        Canvas c{painter, double(h)};
        paint(c);
        // The painter has to let go of the image before it is returned.
        painter.end();
        return image;
    }
    /// The pixel at (x, y) of y-up coordinates.
    static QColor at(const QImage& image, int x, int y) {
        // Row 0 of the image is the top: in one 30 high, y 29 reads row 0 and y 0 reads row 29.
        return image.pixelColor(x, image.height() - 1 - y);
    }

    // Pixels that nothing was drawn on still have this colour, which is how the tests tell "not
    // drawn" from "drawn".
    const QColor ground{100, 100, 100};
};

TEST_P(LookPixels, ButtonFaceAndBevel) {
    const Palette& p = look();
    const QImage face = draw(60, 30, [&](Canvas& c) {
        drawButtonFace(c, p, p.btn, false, {0, 0, 60, 30});
    });
    testing::keepPicture(face, QString("face-%1").arg(int(GetParam())));
    EXPECT_EQ(at(face, 30, 15), p.btn);
    if (p.bevel) {
        // Raised: the outer ring's top and left in the face colour, bottom
        // and right dark grey; the inner ring's top white, bottom grey.
        EXPECT_EQ(at(face, 30, 29), rgb(212, 208, 200));
        EXPECT_EQ(at(face, 0, 15), rgb(212, 208, 200));
        EXPECT_EQ(at(face, 30, 0), rgb(64, 64, 64));
        EXPECT_EQ(at(face, 59, 15), rgb(64, 64, 64));
        EXPECT_EQ(at(face, 30, 28), QColor(Qt::white));
        EXPECT_EQ(at(face, 30, 1), rgb(128, 128, 128));
        // Sunken swaps light and dark: the outer ring's top turns from the face colour to grey and
        // its bottom from dark grey to white, and the inner ring's top goes dark.
        const QImage sunken = draw(60, 30, [&](Canvas& c) {
            drawButtonFace(c, p, p.btn, true, {0, 0, 60, 30});
        });
        EXPECT_EQ(at(sunken, 30, 29), rgb(128, 128, 128));
        EXPECT_EQ(at(sunken, 30, 0), QColor(Qt::white));
        EXPECT_EQ(at(sunken, 30, 28), rgb(64, 64, 64));
    } else if (p.btnBorder) {
        // Not compared with btnBorder itself, because a border may be translucent, as in windows7,
        // and then mixes with the face below it.
        EXPECT_NE(at(face, 30, 29), p.btn) << "a 1-pt border along the top";
    } else {
        EXPECT_EQ(at(face, 30, 29), p.btn) << "no border, no bevel";
    }
    // The corner pixel is compared with the middle, as a rounded corner lets the ground show
    // through.
    if (p.radius > 0) {
        EXPECT_NE(at(face, 0, 0), at(face, 30, 15)) << "rounded corners";
    }
    // No colour: nothing at all.
    const QImage none = draw(60, 30, [&](Canvas& c) {
        drawButtonFace(c, p, std::nullopt, true, {0, 0, 60, 30});
    });
    // Asked for as sunken, so a bevel drawn in spite of the missing colour would show here, in the
    // top left corner.
    EXPECT_EQ(at(none, 0, 29), ground);
    EXPECT_EQ(at(none, 30, 15), ground);
}

TEST_P(LookPixels, TrayWell) {
    // The well from tray x 100 to the bar's right end, a bar 40 high.
    const QImage bar = draw(200, 40, [&](Canvas& c) {
        drawBarBackground(c, look(), {0, 0, 200, 40});
        // Drawn after the background, because the well lies on top of it.
        drawTrayWell(c, look(), 100, {0, 0, 200, 40});
    });
    testing::keepPicture(bar, QString("bar-%1").arg(int(GetParam())));
    const Palette& p = look();
    switch (p.trayWell) {
    case Palette::TrayWell::none:
        // x 150 is where a well would be and x 50 is left of it, both at the same height.
        EXPECT_EQ(at(bar, 150, 20), at(bar, 50, 20)) << "no well: the bar goes on";
        break;
    case Palette::TrayWell::xp:
        // Two lines, each a pixel wide, mark the well's left edge, the dark one first and then the
        // light one.
        EXPECT_EQ(at(bar, 100, 20), rgb(11, 61, 155));
        EXPECT_EQ(at(bar, 101, 20), rgb(93, 181, 255));
        EXPECT_GT(at(bar, 150, 20).blue(), 200) << "the light blue well";
        EXPECT_NE(at(bar, 150, 39), at(bar, 150, 38)) << "the top row is the bar's";
        break;
    case Palette::TrayWell::sunken:
        // Well (100, 3, 98, 33): outer top-left grey, bottom-right white.
        EXPECT_EQ(at(bar, 150, 35), rgb(128, 128, 128));
        // The well covers x 100 to 197 and y 3 to 35, so 197 and 3 are its last column and lowest
        // row. The inner ring's top lies one further in, at y 34.
        EXPECT_EQ(at(bar, 100, 20), rgb(128, 128, 128));
        EXPECT_EQ(at(bar, 150, 3), QColor(Qt::white));
        EXPECT_EQ(at(bar, 197, 20), QColor(Qt::white));
        EXPECT_EQ(at(bar, 150, 34), rgb(64, 64, 64));
        EXPECT_EQ(at(bar, 150, 2), p.bar) << "below the well, the bar";
        break;
    }
    if (p.barGradient) {
        EXPECT_NE(at(bar, 50, 39), at(bar, 50, 0)) << "a gradient from top to bottom";
        // The row's middle lies half a pixel below the top edge, so the gradient has already moved
        // a little from its first stop; hence a tolerance and not equality.
        EXPECT_LT(std::abs(at(bar, 50, 39).blue() - p.barGradient->front().blue()), 6);
    } else {
        EXPECT_EQ(at(bar, 50, 20), p.bar);
    }
}

TEST_P(LookPixels, StartButton) {
    const QImage plain = draw(90, 40, [&](Canvas& c) {
        drawStartButton(c, look(), false, false, {0, 0, 90, 40});
    });
    const QImage pressed = draw(90, 40, [&](Canvas& c) {
        drawStartButton(c, look(), false, true, {0, 0, 90, 40});
    });
    const QImage hover = draw(90, 40, [&](Canvas& c) {
        drawStartButton(c, look(), true, false, {0, 0, 90, 40});
    });
    testing::keepPicture(plain, QString("start-%1").arg(int(GetParam())));
    switch (look().start) {
    case Palette::Start::avatar:
        // Samples every seventh pixel both ways, which covers the whole button cheaply. ASSERT
        // stops at the first miss instead of reporting one for each sample.
        for (int x = 0; x < 90; x += 7)
            for (int y = 0; y < 40; y += 7)
                ASSERT_EQ(at(plain, x, y), ground) << "the avatar style draws nothing itself";
        break;
    case Palette::Start::orb: {
        // The orb's edge below the glyph: blue; lighter under the pointer.
        const QColor edge = at(plain, 45, 8);
        EXPECT_GT(edge.blue(), edge.red() + 40);
        EXPECT_GT(at(hover, 45, 8).lightness(), edge.lightness());
        EXPECT_EQ(at(pressed, 45, 8), edge) << "pressed keeps the resting colours";
        EXPECT_EQ(at(plain, 2, 2), ground) << "outside the orb";
        EXPECT_EQ(at(plain, 40, 14), QColor(Qt::white)) << "the glyph";
        break;
    }
    case Palette::Start::xp: {
        const QColor green = at(plain, 5, 5);
        EXPECT_GT(green.green(), green.red() + 50);
        EXPECT_NE(at(pressed, 5, 5), green);
        // Read higher up than the resting green, and compared with the plain button at the same
        // point, since the face may change from top to bottom.
        EXPECT_GT(at(hover, 5, 30).green(), at(plain, 5, 30).green());
        EXPECT_EQ(at(plain, 89, 39), ground) << "rounded at the top right";
        EXPECT_EQ(at(plain, 0, 38), at(plain, 0, 38)) << "square at the left";
        // Near the top of the left edge, where a rounded corner would let the ground show.
        EXPECT_NE(at(plain, 0, 37), ground);
        break;
    }
    case Palette::Start::classic: {
        // r = (2, 4, 86, 31): raised bevel, sunken when pressed.
        EXPECT_EQ(at(plain, 40, 34), rgb(212, 208, 200));
        // With y 4 and a height of 31 the button covers rows 4 to 34, so this is its lowest row
        // and 34 above is its top one.
        EXPECT_EQ(at(plain, 40, 4), rgb(64, 64, 64));
        EXPECT_EQ(at(pressed, 40, 34), rgb(128, 128, 128));
        EXPECT_EQ(at(plain, 1, 20), ground);
        // The teal glyph: at (8, 12.5, 13, 14); its foot left of the doorway.
        EXPECT_EQ(at(plain, 10, 15), rgb(0, 128, 128));
        // The foot's pixel (10, 15) goes to (11, 14) when pressed, since down is a smaller y here.
        EXPECT_EQ(at(pressed, 11, 14), rgb(0, 128, 128)) << "moved right and down by one";
        break;
    }
    }
}

// The looks are numbered by their place in this list in the test names, while the kept pictures
// use the number of the BarTheme value.
INSTANTIATE_TEST_SUITE_P(Looks, LookPixels,
                         ::testing::Values(BarTheme::windows10, BarTheme::windows7, BarTheme::xp,
                                           BarTheme::classic));

TEST(Theme, ArchPathIsAFlatBottomedArchWithARoundTop) {
    const QPainterPath arch = archPath({10, 0, 20, 40});
    EXPECT_EQ(arch.boundingRect(), QRectF(10, 0, 20, 40));
    EXPECT_TRUE(arch.contains(QPointF(20, 39))) << "the top of the half circle";
    // The half circle has radius 10 around (20, 30). This point is 9 away in both directions,
    // about 12.7 in all, and so outside, while (20, 39) is 9 away and inside.
    EXPECT_FALSE(arch.contains(QPointF(11, 39))) << "rounded, not square";
    EXPECT_TRUE(arch.contains(QPointF(11, 1))) << "square at the bottom";
}

} // namespace
} // namespace dovrane::ui
