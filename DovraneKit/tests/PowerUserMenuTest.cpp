/*
 * Pins down the names of the power actions and the content of the two menus that offer them.
 * Actions are turned to text and back, and the main menu and its power submenu are compared with
 * literal entries, so a changed title, letter or target shows up here where the entry is listed.
 * Those comparisons rest on target equality, which the last test checks by itself.
 */
#include "DovraneKit/PowerUserMenu.h"

#include <gtest/gtest.h>
#include <set>

using namespace dovrane;

// This file's subject's names, for its tests alone: the test programs are
// unity builds.
namespace power_user_menu_test {
using namespace dovrane::winxtarget;

TEST(PowerAction, RawValuesAreExactCaseNames) {
    const auto cases = allCases<PowerAction>();
    EXPECT_EQ(cases, (std::array{PowerAction::lock, PowerAction::logOut, PowerAction::sleep,
                                 PowerAction::restart, PowerAction::shutDown}));
    for (PowerAction a : cases)
        EXPECT_EQ(fromRaw<PowerAction>(rawValue(a)), a);
    EXPECT_EQ(fromRaw<PowerAction>("shutDown"), PowerAction::shutDown);
    // Lookup is case-sensitive: this differs from the real name only in its small d.
    EXPECT_EQ(fromRaw<PowerAction>("shutdown"), std::nullopt);
    EXPECT_EQ(fromRaw<PowerAction>("Lock"), std::nullopt);
}

TEST(WinXMenu, GroupsEntriesAndLetters) {
    const auto& menu = PowerUserMenu::winXMenu();
    // Stops the test on a wrong count, because the lines below index groups 0 to 2.
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].size(), 9u);
    EXPECT_EQ(menu[1].size(), 5u);
    EXPECT_EQ(menu[2].size(), 2u);

    // One set spans the three groups, so a letter may occur once in the whole menu, not once per
    // group.
    std::set<char> letters;
    for (const auto& group : menu) {
        for (const WinXEntry& e : group) {
            EXPECT_TRUE(e.letter >= 'a' && e.letter <= 'z') << e.title;
            EXPECT_TRUE(letters.insert(e.letter).second) << "letter used twice: " << e.letter;
        }
    }
    EXPECT_EQ(menu[0][0], (WinXEntry{"Apps and Features", 'f', Url{"file:///Applications/"}}));
    EXPECT_EQ(
        menu[0][3],
        (WinXEntry{"System", 'y',
                   Url{"x-apple.systempreferences:com.apple.SystemProfiler.AboutExtension"}}));
    EXPECT_EQ(menu[0][8], (WinXEntry{"Terminal", 'i', App{"com.apple.Terminal"}}));
    EXPECT_EQ(menu[1][3], (WinXEntry{"Search", 's', Search{}}));
    EXPECT_EQ(menu[1][4], (WinXEntry{"Run", 'r', RunBox{}}));
    EXPECT_EQ(menu[2][0], (WinXEntry{"Shut down or sign out", 'u', PowerSubmenu{}}));
    EXPECT_EQ(menu[2][1], (WinXEntry{"Desktop", 'd', Desktop{}}));
}

TEST(WinXMenu, PowerSubmenuInMenuOrder) {
    // Shut down comes before Restart here, the reverse of the enum's order, so the submenu can't
    // be built by walking allCases. Letters need to be unique only within a menu: i, s and u also
    // occur in the main one.
    const std::vector<WinXEntry> want{
        {"Lock", 'l', Power{PowerAction::lock}},
        {"Sign out", 'i', Power{PowerAction::logOut}},
        {"Sleep", 's', Power{PowerAction::sleep}},
        {"Shut down", 'u', Power{PowerAction::shutDown}},
        {"Restart", 'r', Power{PowerAction::restart}},
    };
    EXPECT_EQ(PowerUserMenu::winXPower(), want);
}

TEST(WinXMenu, TargetsCompareByCaseAndPayload) {
    EXPECT_NE(WinXTarget(App{"com.apple.Console"}), WinXTarget(App{"com.apple.Terminal"}));
    EXPECT_EQ(WinXTarget(RunBox{}), WinXTarget(RunBox{}));
    // Neither target is given a value, so only the case held can tell them apart.
    EXPECT_NE(WinXTarget(RunBox{}), WinXTarget(Search{}));
    EXPECT_NE(WinXTarget(Power{PowerAction::sleep}), WinXTarget(Power{PowerAction::lock}));
}

} // namespace power_user_menu_test
