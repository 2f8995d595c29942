/*
 * Checks how taskbar settings pass between JSON and memory, and how the theme choice and the
 * display filter are derived from them. Tests that start from JSON parse literal text through one
 * helper, and the others change a default-constructed value, so the defaults themselves (height
 * 32, windows10 theme, whereOpen buttons) are pinned down here too. Decoding is lenient member by
 * member, and a LossScope declared before it reports whether something was given up.
 */
#include "DovraneKit/TaskbarPrefs.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

TaskbarPrefs read(const char* text) {
    return decode<TaskbarPrefs>(Json::parse(text));
}

} // namespace

TEST(TaskbarPrefs, EnumerationsRoundTrip) {
    // decltype(c) picks the enumeration from the element, so one lambda serves all six. fromRaw
    // returns an optional, so a raw value it fails to recognise also counts as a mismatch.
    auto roundTrips = [](auto cases) {
        for (auto c : cases)
            EXPECT_EQ(fromRaw<decltype(c)>(rawValue(c)), c) << rawValue(c);
    };
    roundTrips(allCases<BarDisplays>());
    roundTrips(allCases<BarPosition>());
    roundTrips(allCases<ClockStyle>());
    roundTrips(allCases<BarTheme>());
    roundTrips(allCases<ButtonsOn>());
    roundTrips(allCases<ThemeChoice>());
    EXPECT_EQ(title(ThemeChoice::windows10Glass), "Windows 10 glass");
    EXPECT_EQ(title(ThemeChoice::classic), "Windows Classic");
}

TEST(TaskbarPrefs, EmptyObjectReadsAsDefaults) {
    EXPECT_EQ(read("{}"), TaskbarPrefs());
    // An array has the wrong shape for the whole value and yields nothing, while an empty object
    // merely lacks members.
    EXPECT_FALSE(tryDecode<TaskbarPrefs>(Json::array()));
}

TEST(TaskbarPrefs, WritesEveryMemberAndUse24HourOnlyWhenSet) {
    const Json plain = encode(TaskbarPrefs());
    // The unset use24Hour is left out of these 30 and becomes the 31st member once it is set, even
    // to false.
    EXPECT_EQ(plain.size(), 30u);
    EXPECT_FALSE(plain.contains("use24Hour"));
    EXPECT_EQ(plain["combine"], "never");
    EXPECT_EQ(plain["height"], 32.0);

    TaskbarPrefs p;
    p.use24Hour = false;
    // The repeated entry must survive the round trip, since pinned is a list and not a set.
    p.pinned = {"com.apple.Safari", "com.apple.Safari"};
    p.minButtonWidth = 12.5;
    p.theme = BarTheme::classic;
    const Json j = encode(p);
    EXPECT_EQ(j.size(), 31u);
    EXPECT_EQ(j["use24Hour"], false);
    EXPECT_EQ(decode<TaskbarPrefs>(j), p);
}

TEST(TaskbarPrefs, UnreadableMembersKeepTheirDefaults) {
    LossScope losses;
    // A null, an unknown name, a wrong capital in MainAndWhereOpen, a string for a number and a
    // number for a bool all fall back alone, without spoiling their neighbours.
    const auto p = read(R"({"use24Hour":null,"theme":"vista","buttonsOn":"MainAndWhereOpen",
                            "height":"tall","pinned":["a",3],"glass":1,"excluded":["x","x"],
                            "unknown":true})");
    EXPECT_EQ(p.use24Hour, std::nullopt);
    EXPECT_EQ(p.theme, BarTheme::windows10);
    EXPECT_EQ(p.buttonsOn, ButtonsOn::whereOpen);
    EXPECT_EQ(p.height, 32.0);
    // One element that is not a string gives up the whole list; the readable "a" is not salvaged.
    EXPECT_TRUE(p.pinned.empty());
    EXPECT_FALSE(p.glass);
    EXPECT_EQ(p.excluded, (std::vector<std::string>{"x", "x"}));
    EXPECT_TRUE(losses.lossy());
}

TEST(TaskbarPrefs, ReadableMembersAreTakenAsTheyAre) {
    LossScope losses;
    const auto p = read(R"({"use24Hour":true,"theme":"xp","glass":true,"height":40,
                            "minButtonWidth":500,"buttonsOn":"mainAndWhereOpen"})");
    EXPECT_EQ(p.use24Hour, true);
    EXPECT_EQ(p.height, 40.0);
    EXPECT_EQ(p.minButtonWidth, 500.0); // above the maximum, kept as stored
    EXPECT_EQ(p.buttonsOn, ButtonsOn::mainAndWhereOpen);
    EXPECT_EQ(p.theme, BarTheme::xp);
    EXPECT_TRUE(p.glass);
    EXPECT_EQ(p.themeChoice(), ThemeChoice::xp);
    EXPECT_FALSE(losses.lossy());
}

TEST(TaskbarPrefs, ThemeChoiceReadsAndWritesBothFields) {
    struct Row {
        ThemeChoice choice;
        BarTheme theme;
        bool glass;
    };
    const Row rows[] = {
        {ThemeChoice::windows10, BarTheme::windows10, false},
        {ThemeChoice::windows10Glass, BarTheme::windows10, true},
        {ThemeChoice::windows7, BarTheme::windows7, true},
        {ThemeChoice::xp, BarTheme::xp, false},
        {ThemeChoice::classic, BarTheme::classic, false},
    };
    for (const auto& row : rows) {
        TaskbarPrefs p;
        // Starting from the opposite of the expected value proves that setThemeChoice writes glass
        // and does not just leave a lucky default.
        p.glass = !row.glass;
        p.setThemeChoice(row.choice);
        EXPECT_EQ(p.theme, row.theme) << rawValue(row.choice);
        EXPECT_EQ(p.glass, row.glass) << rawValue(row.choice);
        EXPECT_EQ(p.themeChoice(), row.choice);
    }
    TaskbarPrefs p;
    p.setThemeChoice(ThemeChoice::windows7);
    // windows7 has set glass to true, so this call must clear it, or the pair would read back as
    // windows10Glass.
    p.setThemeChoice(ThemeChoice::windows10);
    EXPECT_EQ(p.theme, BarTheme::windows10);
    EXPECT_FALSE(p.glass);
}

TEST(TaskbarPrefs, ListedDisplayFiltersPerBar) {
    TaskbarPrefs p;
    p.displays = BarDisplays::main;
    // buttonsOn is still whereOpen here, so the displays setting alone turns the answer from 4
    // into nothing.
    EXPECT_EQ(listedDisplay(4, p, false), std::nullopt);
    p.displays = BarDisplays::all;
    EXPECT_EQ(listedDisplay(4, p, false), 4u); // whereOpen
    p.buttonsOn = ButtonsOn::all;
    EXPECT_EQ(listedDisplay(4, p, false), std::nullopt);
    p.buttonsOn = ButtonsOn::mainAndWhereOpen;
    // Under mainAndWhereOpen the bar asked about with true gets no filter, while the one asked
    // about with false is limited to its own display.
    EXPECT_EQ(listedDisplay(1, p, true), std::nullopt);
    EXPECT_EQ(listedDisplay(4, p, false), 4u);
}

TEST(TaskbarPrefs, Use24HourAbsentDiffersFromFalse) {
    TaskbarPrefs a, b;
    b.use24Hour = false;
    EXPECT_NE(a, b);
}
