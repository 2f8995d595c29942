// The hide hint: its place in the top-right corner of the usable area, its
// fade in and out on the clock, and a second showing that keeps it longer.

#include "taskbar/views/HideHint.h"

#include "../../ui/FakeDesktop.h"

#include <gtest/gtest.h>

namespace dovrane::taskbar {
namespace {

using ui::testing::FakeDesktop;

TEST(HideHint, ShowsInTheCornerFadesInStaysThreeSecondsAndLetsClicksThrough) {
    FakeDesktop desktop;
    HideHint hint(desktop.toolkit);
    const Rect f = hint.frame();
    EXPECT_EQ(f.width(), 300);
    EXPECT_GT(f.height(), 24 + 12) << "at least one line of text";
    EXPECT_TRUE(hint.ignoresMouseEvents());
    EXPECT_FALSE(hint.canBecomeKey());

    // The main screen less a 24-pt menu bar: 12 pt below it, 12 from the right.
    hint.showOn({0, 0, 1440, 876});
    EXPECT_EQ(hint.frame(), (Rect{1440 - 300 - 12, 876 - f.height() - 12, 300, f.height()}));
    EXPECT_TRUE(hint.isOnScreen());
    EXPECT_EQ(hint.alphaValue(), 0);
    EXPECT_EQ(hint.level(), 25);
    desktop.advance(0.2);
    EXPECT_EQ(hint.alphaValue(), 1);
    ui::testing::keepPicture(hint.picture(), "hide-hint");

    // Shown again 2 s later on the other screen: it moves and stays until
    // 3 s after that.
    desktop.advance(1.8);
    hint.showOn({1440, 0, 1920, 1080});
    EXPECT_EQ(hint.frame().minX(), 1440 + 1920 - 300 - 12);
    desktop.advance(2.9);
    EXPECT_TRUE(hint.isOnScreen());
    EXPECT_EQ(hint.alphaValue(), 1);
    desktop.advance(0.2);
    EXPECT_FALSE(hint.isOnScreen());
}

} // namespace
} // namespace dovrane::taskbar
