/*
 * Checks which key rules a set of extra-shortcut switches yields, what those rules carry, and when
 * a lone Alt tap may open the menu bar. The rules come straight from extrasKeyRules as an ordered
 * list, while the Alt switch yields no key rule and is read from the combined result of
 * rulesInForce. The helpers start a case from everything on or everything off, so that a test
 * changes only the switch it is about.
 */
#include "DovraneKit/ExtraShortcuts.h"

#include "DovraneKit/RulesInForce.h"
#include "RuleFixtures.h"

#include <gtest/gtest.h>

using namespace dovrane;
using fixtures::ids;

namespace {

ExtrasPrefs allOn() {
    ExtrasPrefs x;
    x.taskView = true;
    return x;
}

ExtrasPrefs allOff() {
    // A new switch that is on by default has to be cleared here too, or its rules show up in the
    // tests of a single switch.
    ExtrasPrefs x;
    x.runBox = x.powerMenu = x.emoji = x.altMenuBar = x.printScreen = x.taskView = x.settingsKey =
        x.searchKey = x.clipboardKey = x.desktops = false;
    return x;
}

/// Whether a lone Alt tap opens the menu bar with these settings.
bool altMenuOn(const KeyboardPrefs& prefs, std::optional<ExtrasPrefs> extras,
               std::optional<std::string> frontmost) {
    return rulesInForce({prefs, false, std::nullopt, std::move(extras)}, {std::move(frontmost)})
        .altMenu;
}

} // namespace

TEST(ExtraShortcuts, RulesFollowTheSwitchesAndTheApp) {
    EXPECT_TRUE(extrasKeyRules(std::nullopt, true).empty());
    EXPECT_TRUE(extrasKeyRules(std::nullopt, false).empty());
    EXPECT_EQ(ids(extrasKeyRules(allOn(), true)),
              (std::vector<std::string>{"x-run", "x-winx", "x-emoji", "x-taskview", "x-prtscn",
                                        "x-win-prtscn", "x-alt-prtscn", "x-win-i", "x-win-s",
                                        "x-clipboard", "x-desk-new", "x-desk-close", "x-desk-left",
                                        "x-desk-right"}));
    // With the second argument false, x-run, x-winx, x-desk-new and x-desk-close drop out and the
    // others keep their order.
    EXPECT_EQ(ids(extrasKeyRules(allOn(), false)),
              (std::vector<std::string>{"x-emoji", "x-taskview", "x-prtscn", "x-win-prtscn",
                                        "x-alt-prtscn", "x-win-i", "x-win-s", "x-clipboard",
                                        "x-desk-left", "x-desk-right"}));

    ExtrasPrefs print = allOff();
    print.printScreen = true;
    const auto prt = extrasKeyRules(print, true);
    EXPECT_EQ(ids(prt), (std::vector<std::string>{"x-prtscn", "x-win-prtscn", "x-alt-prtscn"}));
    for (const auto& r : prt)
        EXPECT_EQ(r.from, 105);

    ExtrasPrefs menu = allOff();
    menu.altMenuBar = true;
    EXPECT_TRUE(extrasKeyRules(menu, true).empty());
}

TEST(ExtraShortcuts, RulesCarryTheirTableValues) {
    // The indices below follow the order checked in the test above: 1 is x-winx, 2 x-emoji, 6
    // x-alt-prtscn and 11 x-desk-close. A rule inserted earlier in the list shifts them.
    const auto rules = extrasKeyRules(allOn(), true);
    for (const auto& r : rules) {
        EXPECT_TRUE(r.enabled);
        EXPECT_TRUE(r.onlyIn.empty());
        EXPECT_EQ(r.source, "extras");
        EXPECT_EQ(r.group, std::nullopt);
        EXPECT_EQ(r.shownGroup(), KeyGroup::user);
    }
    const auto& winx = rules[1];
    EXPECT_EQ(winx.notIn.size(), 4u);
    EXPECT_EQ(winx.notIn[0], "^com\\.apple\\.Terminal$");
    EXPECT_EQ(rules[2].to, KeyRule::Output(KeyRule::Key{KeyCode::space, Mods(0x9)}));
    EXPECT_TRUE(rules[2].postAtHID);
    EXPECT_EQ(rules[6].to, KeyRule::Output(KeyRule::Keys{{{21, Mods(0xB)}, {49, Mods()}}}));
    EXPECT_FALSE(rules[6].postAtHID);
    EXPECT_EQ(rules[6].mandatory, std::vector<ModReq>{ModReq::option});
    EXPECT_EQ(rules[11].from, KeyCode::f4);
    EXPECT_EQ(rules[11].mandatory, (std::vector<ModReq>{ModReq::control, ModReq::command}));
    EXPECT_EQ(rules[11].to, KeyRule::Output(KeyRule::Builtin{KeyAction::closeDesktop}));
}

TEST(ExtraShortcuts, AltMenuOnlyWhereTheKeyboardIsOn) {
    KeyboardPrefs pc;
    pc.layout = KeyboardLayout::pcStyle;
    const ExtrasPrefs x;
    EXPECT_FALSE(altMenuOn(pc, std::nullopt, std::nullopt));
    EXPECT_FALSE(altMenuOn(KeyboardPrefs(), x, std::nullopt));
    EXPECT_TRUE(altMenuOn(pc, x, std::nullopt));
    EXPECT_FALSE(altMenuOn(pc, x, "uk.co.kestovan.dovrane"));
    // An entry for the app does not turn the tap off by itself: com.b, with true, loses it, while
    // com.a, with false and a listed name, keeps it.
    pc.appOverrides["com.a"] = {false, {"x"}};
    pc.appOverrides["com.b"] = {true, {}};
    EXPECT_TRUE(altMenuOn(pc, x, "com.a"));
    EXPECT_FALSE(altMenuOn(pc, x, "com.b"));
    ExtrasPrefs noMenu;
    noMenu.altMenuBar = false;
    EXPECT_FALSE(altMenuOn(pc, noMenu, std::nullopt));
}

TEST(ExtraShortcuts, LoneAltStandsWithoutLaterKeysOrButtons) {
    // The second figure must be no smaller than the first, equality being enough, and the flag
    // must be false: 0.29 against 0.3 fails, and 5.0 fails because of the flag.
    EXPECT_TRUE(loneAltStands(0.3, 0.3, false));
    EXPECT_FALSE(loneAltStands(0.3, 0.29, false));
    EXPECT_FALSE(loneAltStands(0.3, 5.0, true));
}
