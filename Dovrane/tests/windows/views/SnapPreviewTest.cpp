// The snap preview: where it grows from, how it glides and fades on the
// clock, the race between a fade's end and a new show, the Reduce Motion and
// Reduce Transparency looks, and what it looks like.

#include "windows/views/SnapPreview.h"

#include "../../ui/FakeDesktop.h"
#include "ui/Palettes.h"

#include <gtest/gtest.h>

namespace dovrane::windows {
namespace {

using ui::testing::FakeDesktop;

// The main screen is 1440 x 900: window-server y becomes 900 - maxY.
constexpr std::uint32_t dragged = 77;

// Drives one preview against a fake desktop whose clock moves when a test calls advance(), so
// states in the middle of an animation can be read exactly. The desktop is declared first because
// the preview takes its toolkit: it is built before the preview and destroyed after it.
struct SnapPreviewTest : ::testing::Test {
    FakeDesktop desktop;
    SnapPreview preview{desktop.toolkit};

    const FakeDesktop::Window& window() {
        // The lookup goes through the panel's window number and at() throws for a number the
        // desktop does not hold, so call this after a show.
        return desktop.windows.at(preview.panel()->windowNumber());
    }
};

TEST_F(SnapPreviewTest, ComesOnScreenAsASliverOfTheZonesEdgeBelowTheDraggedWindow) {
    struct Case {
        SnapPosition zone;
        Rect frame;  // window-server space
        Rect sliver; // screen space, of the frame inset by 6
    };
    // The right half, worked through: maxY is 24 + 876 = 900, so its screen y is 0, and the inset
    // by 6 gives {726, 6, 708, 864}. Its outer edge is the right one, and the last point of that
    // is 726 + 708 - 1 = 1433. Corners start from a single point, and a zone touching no edge
    // starts at its full inset frame.
    const Case cases[]{
        {SnapPosition::leftHalf, {0, 24, 720, 876}, {6, 6, 1, 864}},
        {SnapPosition::rightHalf, {720, 24, 720, 876}, {1433, 6, 1, 864}},
        {SnapPosition::topLeft, {0, 24, 720, 438}, {6, 869, 1, 1}},
        {SnapPosition::bottomRight, {720, 462, 720, 438}, {1433, 6, 1, 1}},
        {SnapPosition::maximised, {0, 24, 1440, 876}, {6, 869, 1428, 1}},
        {SnapPosition::centreThird, {100, 100, 200, 100}, {106, 706, 188, 88}},
    };
    for (const Case& c : cases) {
        // Each case needs a preview that is not yet shown; a shared one would glide from the
        // previous zone and show no sliver.
        SnapPreview fresh(desktop.toolkit);
        fresh.show(c.zone, dragged, c.frame);
        const ui::Panel& panel = *fresh.panel();
        EXPECT_EQ(panel.frame(), c.sliver) << rawValue(c.zone);
        EXPECT_EQ(panel.alphaValue(), 0) << rawValue(c.zone);
        EXPECT_TRUE(panel.isOnScreen());
        EXPECT_EQ(desktop.windows.at(panel.windowNumber()).below, dragged);
        EXPECT_TRUE(desktop.windows.at(panel.windowNumber()).ignoresMouse);
        EXPECT_FALSE(panel.canBecomeKey());
        // Everything above is read before the clock moves, which is the first frame of the growth;
        // this carries it past the end.
        desktop.advance(0.2);
        const Rect f = c.frame;
        EXPECT_EQ(panel.frame(),
                  (Rect{f.minX() + 6, 900 - f.maxY() + 6, f.width() - 12, f.height() - 12}))
            << rawValue(c.zone);
        EXPECT_EQ(panel.alphaValue(), 1) << rawValue(c.zone);
    }
}

TEST_F(SnapPreviewTest, TheSameFrameCostsNothingAndAnotherGlidesWithoutRegrowing) {
    preview.show(SnapPosition::leftHalf, dragged, {0, 24, 720, 876});
    desktop.advance(0.2);
    const PreviewCard* card = preview.card();
    const std::uint64_t generation = preview.generation();
    // An unchanged generation shows that the repeated show began no new animation.
    preview.show(SnapPosition::leftHalf, dragged, {0, 24, 720, 876});
    EXPECT_EQ(preview.generation(), generation);

    preview.show(SnapPosition::rightHalf, dragged, {720, 24, 720, 876});
    EXPECT_EQ(preview.card(), card); // no new card, no sliver
    // No time has passed since the second show, so the panel still stands where the left half put
    // it, fully opaque.
    EXPECT_EQ(preview.panel()->frame(), (Rect{6, 6, 708, 864}));
    EXPECT_EQ(preview.panel()->alphaValue(), 1);
    desktop.advance(SnapPreview::growTime / 2);
    const Rect halfway = preview.panel()->frame();
    EXPECT_GT(halfway.minX(), 6);
    EXPECT_LT(halfway.minX(), 726);
    // Both halves are 708 wide, so a pure glide keeps the width all the way; regrowing from a
    // sliver would make it narrower here. The tolerance allows for floating-point interpolation.
    EXPECT_NEAR(halfway.width(), 708, 1e-9);
    desktop.advance(SnapPreview::growTime);
    EXPECT_EQ(preview.panel()->frame(), (Rect{726, 6, 708, 864}));
}

TEST_F(SnapPreviewTest, AFadeOutLeavesThePanelToAShowThatCameDuringIt) {
    preview.show(SnapPosition::leftHalf, dragged, {0, 24, 720, 876});
    desktop.advance(0.2);
    preview.hide();
    EXPECT_FALSE(preview.shown());
    // Short enough to land inside the fade: shown() is already false while the panel is still
    // partly visible.
    desktop.advance(0.05);
    EXPECT_GT(preview.panel()->alphaValue(), 0);
    EXPECT_LT(preview.panel()->alphaValue(), 1);

    // Back into a zone within the fade: grown afresh, and the fade's end
    // leaves it on screen.
    const PreviewCard* before = preview.card();
    preview.show(SnapPosition::maximised, dragged, {0, 24, 1440, 876});
    EXPECT_NE(preview.card(), before);
    EXPECT_EQ(preview.panel()->frame(), (Rect{6, 869, 1428, 1}));
    // Long enough for the abandoned fade's end to have come due as well as the new growth, so a
    // stale completion would have hidden the panel by now.
    desktop.advance(0.3);
    EXPECT_TRUE(preview.panel()->isOnScreen());
    EXPECT_EQ(preview.panel()->alphaValue(), 1);
    EXPECT_EQ(preview.panel()->frame(), (Rect{6, 6, 1428, 864}));

    // A hide that runs its course orders the panel out; a second hide does nothing.
    preview.hide();
    // Read after the first hide, so the comparison measures the second one alone.
    const std::uint64_t generation = preview.generation();
    preview.hide();
    EXPECT_EQ(preview.generation(), generation);
    desktop.advance(0.2);
    EXPECT_FALSE(preview.panel()->isOnScreen());
    EXPECT_FALSE(window().onScreen);
    EXPECT_EQ(preview.panel()->alphaValue(), 0);
}

TEST_F(SnapPreviewTest, ReduceMotionPlacesItAtOnceAndOnlyFades) {
    desktop.motionReduced = true;
    preview.show(SnapPosition::leftHalf, dragged, {0, 24, 720, 876});
    EXPECT_EQ(preview.panel()->frame(), (Rect{6, 6, 708, 864}));
    EXPECT_EQ(preview.panel()->alphaValue(), 0);
    desktop.advance(SnapPreview::growTime / 2);
    EXPECT_GT(preview.panel()->alphaValue(), 0);
    desktop.advance(SnapPreview::growTime);
    // The frame is checked with no advance in between, so a change of zone also jumps instead of
    // gliding.
    preview.show(SnapPosition::rightHalf, dragged, {720, 24, 720, 876});
    EXPECT_EQ(preview.panel()->frame(), (Rect{726, 6, 708, 864}));
}

TEST_F(SnapPreviewTest, WithoutAScreenFramesTurnAgainstAHeightOfZero) {
    desktop.screenList.clear();
    preview.show(SnapPosition::leftHalf, dragged, {0, 24, 720, 876});
    desktop.advance(0.2);
    // With no screen to give a height, y is 0 - 900 + 6 = -894; the size and x do not depend on
    // the screen.
    EXPECT_EQ(preview.panel()->frame(), (Rect{6, -894, 708, 864}));
}

TEST_F(SnapPreviewTest, TheCardIsTranslucentOrFlatInTheBarsColour) {
    preview.show(SnapPosition::rightHalf, dragged, {720, 24, 720, 876});
    desktop.advance(0.2);
    ASSERT_FALSE(preview.card()->flat());
    const QImage glass = preview.panel()->picture();
    ui::testing::keepPicture(glass, "snap-preview");
    // The panel is 708 x 864, so this is its exact centre; (354, 0) below is the middle of its top
    // edge.
    const QColor middle = glass.pixelColor(354, 432);
    EXPECT_GT(middle.alpha(), 100);
    EXPECT_LT(middle.alpha(), 255);
    EXPECT_EQ(glass.pixelColor(0, 0).alpha(), 0) << "rounded corner";
    EXPECT_GT(glass.pixelColor(354, 0).lightness(), middle.lightness()) << "white border";
    // The next show asks for the same zone and frame, which does nothing while the preview is up.
    // Hiding first makes it build a new card, and that one takes up the changed setting.
    preview.hide();
    desktop.advance(0.2);

    desktop.transparencyReduced = true;
    preview.show(SnapPosition::rightHalf, dragged, {720, 24, 720, 876});
    desktop.advance(0.2);
    ASSERT_TRUE(preview.card()->flat());
    const QImage flat = preview.panel()->picture();
    ui::testing::keepPicture(flat, "snap-preview-flat");
    const QColor bar = desktop.toolkit.palette.bar;
    const QColor centre = flat.pixelColor(354, 432);
    // The flat card still lets 30% through. The margins here and on the colour channels leave room
    // for rounding to 8 bits.
    EXPECT_NEAR(centre.alphaF(), 0.7, 0.01);
    EXPECT_NEAR(centre.red(), bar.red(), 2);
    EXPECT_NEAR(centre.green(), bar.green(), 2);
    EXPECT_NEAR(centre.blue(), bar.blue(), 2);
}

} // namespace
} // namespace dovrane::windows
