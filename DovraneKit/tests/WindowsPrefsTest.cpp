/*
 * Checks how the two preference structs pass through JSON, from defaults for absent keys to a
 * round trip of changed values, and when a linear pointer setting yields a write.
 */
#include "DovraneKit/WindowsPrefs.h"

#include <gtest/gtest.h>

using namespace dovrane;

TEST(WindowsPrefs, EmptyObjectsReadAsDefaults) {
    const auto w = decode<WindowsPrefs>(Json::object());
    EXPECT_EQ(w, WindowsPrefs());
    EXPECT_FALSE(w.shake);
    EXPECT_FALSE(w.linearPointer);
    EXPECT_TRUE(w.winArrows && w.cycleDisplays && w.fitFill);
    const auto e = decode<ExtrasPrefs>(Json::object());
    EXPECT_EQ(e, ExtrasPrefs());
    EXPECT_FALSE(e.taskView);
    EXPECT_TRUE(e.runBox && e.desktops);
}

TEST(WindowsPrefs, EachSwitchReadsOnItsOwn) {
    LossScope losses;
    // The number 0 does not count as false: winArrows stays true, as does the null fitFill, so
    // only shake differs from the defaults.
    const auto w =
        decode<WindowsPrefs>(Json::parse(R"({"shake":true,"winArrows":0,"fitFill":null})"));
    WindowsPrefs want;
    want.shake = true;
    EXPECT_EQ(w, want);
    EXPECT_TRUE(losses.lossy());
    // A root of the wrong type fails the whole decode, whereas a bad member costs only itself.
    EXPECT_FALSE(tryDecode<WindowsPrefs>(Json::array()));
    EXPECT_FALSE(tryDecode<ExtrasPrefs>(Json("on")));
}

TEST(WindowsPrefs, WritesEverySwitch) {
    const Json e = encode(ExtrasPrefs());
    EXPECT_EQ(e.size(), 10u);
    EXPECT_EQ(e["taskView"], false);
    EXPECT_EQ(e["runBox"], true);
    EXPECT_EQ(encode(WindowsPrefs()).size(), 11u);

    WindowsPrefs w;
    // Off by default, so a key lost in encoding would read back false and break the equality.
    w.linearPointer = true;
    w.dragSnap = false;
    EXPECT_EQ(decode<WindowsPrefs>(encode(w)), w);
    ExtrasPrefs x;
    x.taskView = true;
    x.emoji = false;
    EXPECT_EQ(decode<ExtrasPrefs>(encode(x)), x);
}

TEST(WindowsPrefs, LinearPointerWritesOnlyAChange) {
    EXPECT_EQ(linearPointerWrite(true, true), std::nullopt);
    EXPECT_EQ(linearPointerWrite(false, false), std::nullopt);
    // When the arguments differ the first one is the result, so their order matters.
    EXPECT_EQ(linearPointerWrite(true, false), true);
    EXPECT_EQ(linearPointerWrite(false, true), false);
}
