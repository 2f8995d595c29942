/*
 * Feeds timed key events to a detector that recognises a modifier pressed and released alone, and
 * checks its answer after each event. A press with no other modifier arms the detector, a release
 * within the limit completes the tap, and whatever happens between the two spoils it. Key-down
 * events also answer a second question, whether Win with a digit names a taskbar position. The
 * armed state lives in pressedAt, so the tests check that it is empty again afterwards.
 */
#include "DovraneKit/LoneWinTap.h"

#include <functional>
#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// One event fed to a detector and what it must answer.
struct Feed {
    std::function<bool(LoneWinTap&)> run;
    bool tapped = false;
};

// The modifiers are those held after the change: a press of Win carries 0x1 and its release
// carries 0.
Feed flags(std::uint16_t code, std::uint64_t mods, double at, bool tapped = false) {
    return {[=](LoneWinTap& t) { return t.flagsChanged(code, Mods(mods), at); }, tapped};
}
// Only the presence of a position is looked at, and none is expected; the digits have a test of
// their own.
Feed keyDown(std::uint16_t code, std::uint64_t mods) {
    return {[=](LoneWinTap& t) { return t.keyDown(code, Mods(mods)).has_value(); }, false};
}
Feed interrupt() {
    // An interruption returns no answer, so the comma expression supplies false to fit the common
    // signature.
    return {[](LoneWinTap& t) { return t.interrupted(), false; }, false};
}

} // namespace

TEST(LoneWinTap, RecognisesLoneTaps) {
    constexpr std::uint16_t win = 59, alt = 58, leftShift = 56;
    struct Case {
        const char* name;
        LoneWinTap tap;
        std::vector<Feed> feeds;
    };
    const LoneWinTap winTap(win, Mods::leftControl), altTap(alt, Mods::leftOption);
    // The press time and the limit decide together: 10.0 to 10.999 is a tap, while 10.0 to 11.0 is
    // already too long. Times are plain numbers handed in, so nothing here waits.
    const std::vector<Case> cases{
        {"Win released after 0.5 s", winTap, {flags(win, 0x1, 10.0), flags(win, 0, 10.5, true)}},
        {"Win released just inside the limit",
         winTap,
         {flags(win, 0x1, 10.0), flags(win, 0, 10.999, true)}},
        {"Win released at exactly 1.0 s", winTap, {flags(win, 0x1, 10.0), flags(win, 0, 11.0)}},
        {"Shift already held at the press", winTap, {flags(win, 0x3, 10.0), flags(win, 0, 10.1)}},
        {"another modifier changed between",
         winTap,
         {flags(win, 0x1, 10.0), flags(leftShift, 0x3, 10.1), flags(leftShift, 0x1, 10.2),
          flags(win, 0, 10.3)}},
        {"interrupted by the mouse",
         winTap,
         {flags(win, 0x1, 10.0), interrupt(), flags(win, 0, 10.1)}},
        {"a key went down meanwhile",
         winTap,
         {flags(win, 0x1, 10.0), keyDown(KeyCode::e, 0x1), flags(win, 0, 10.1)}},
        {"release without a press", winTap, {flags(win, 0, 10.0)}},
        {"a second tap after a spoiled one",
         winTap,
         {flags(win, 0x3, 1.0), flags(win, 0x2, 1.1), flags(win, 0x3, 1.2), flags(win, 0x2, 1.3),
          flags(win, 0x1, 2.0), flags(win, 0, 2.5, true)}},
        {"Alt tap", altTap, {flags(alt, 0x20, 5.0), flags(alt, 0, 5.9, true)}},
        {"Alt pressed while right Option is held",
         altTap,
         {flags(alt, 0x60, 5.0), flags(alt, 0x40, 5.1)}},
    };
    for (const Case& c : cases) {
        // Each case works on its own copy, because the detector changes as it is fed and must not
        // carry an armed press into the next case.
        LoneWinTap tap = c.tap;
        for (std::size_t i = 0; i < c.feeds.size(); ++i)
            EXPECT_EQ(c.feeds[i].run(tap), c.feeds[i].tapped) << c.name << ", event " << i;
        EXPECT_EQ(tap.pressedAt, std::nullopt) << c.name;
    }
}

TEST(LoneWinTap, WinWithADigitNamesATaskbarPosition) {
    struct Row {
        std::uint16_t code;
        std::uint64_t mods;
        std::optional<int> position;
    };
    // Key codes do not follow the digits: 23 is 5, 22 is 6 and 25 is 9, while 28 is 8. Zero (29)
    // has no position. Win must be left Control alone, so 0x2001, which adds the right one, gives
    // nothing.
    const std::vector<Row> rows{
        {18, 0x1, 1},     {19, 0x1, 2},     {20, 0x1, 3},  {21, 0x1, 4}, {23, 0x1, 5},
        {22, 0x1, 6},     {26, 0x1, 7},     {28, 0x1, 8},  {25, 0x1, 9}, {29, 0x1, {}},
        {18, 0x2001, {}}, {18, 0x2000, {}}, {18, 0x3, {}}, {18, 0, {}},  {KeyCode::e, 0x1, {}},
    };
    // The digit test looks for Win whichever key the detector watches.
    LoneWinTap alt(58, Mods::leftOption);
    for (const Row& row : rows) {
        // Armed by hand for each row, so that the check below shows a key press disarming the
        // detector whether or not it named a position.
        alt.pressedAt = 1.0;
        EXPECT_EQ(alt.keyDown(row.code, Mods(row.mods)), row.position)
            << "code " << row.code << " mods " << row.mods;
        EXPECT_EQ(alt.pressedAt, std::nullopt);
    }
}

TEST(LoneWinTap, KnownKeyInterface) {
    LoneWinTap tap(59, Mods::leftControl);
    // The arguments are down or up, the time, and a flag that spoils the tap when it is true at
    // the press, as in the second pair. The third pair lasts exactly 1.0 s and fails on time
    // alone.
    EXPECT_FALSE(tap.key(true, 1.0, false));
    EXPECT_TRUE(tap.key(false, 1.5, false));
    EXPECT_FALSE(tap.key(true, 2.0, true));
    EXPECT_FALSE(tap.key(false, 2.1, false));
    EXPECT_FALSE(tap.key(true, 3.0, false));
    EXPECT_FALSE(tap.key(false, 4.0, false));
}
