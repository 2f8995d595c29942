/*
 * Checks how key rules are matched and how a rule set is prepared for one frontmost app. The first
 * tests call match directly on a plain list, covering modifiers, priority and app patterns. The
 * later ones construct AppRules, which settles the app lists beforehand and groups the surviving
 * rules by key code. Rules come from a small helper, so that a test spells out just the parts it
 * is about.
 */
#include "DovraneKit/AppRules.h"

#include "RuleFixtures.h"

#include <gtest/gtest.h>

using namespace dovrane;
using fixtures::ids;

namespace {

constexpr Mods lCtrl = Mods::leftControl, rCtrl = Mods::rightControl, lShift = Mods::leftShift,
               rShift = Mods::rightShift, lCmd = Mods::leftCommand;

// The default output is a plain key without modifiers, for tests in which the output does not
// matter.
KeyRule rule(std::string id, std::uint16_t from, std::vector<ModReq> mandatory,
             KeyRule::Output to = KeyRule::Key{KeyCode::a, Mods()},
             OptionalMods optional = OptionalMods::none) {
    return fixtures::makeRule(std::move(id), from, std::move(mandatory), optional, std::move(to));
}

} // namespace

// Requirements are taken in order, each using up the held modifiers it covers; whatever is left
// must be tolerated by the optional setting. Order therefore decides: with both Shifts held,
// leftShift then shift succeeds, but shift then rightShift fails because shift has already used up
// both.
TEST(AppRules, MatchConsumesRequiredModifiersInOrder) {
    struct Row {
        const char* name;
        std::vector<ModReq> mandatory;
        OptionalMods optional;
        Mods held;
        bool matches;
    };
    // The row with 0x100 shows that an unassigned-looking bit counts as left over too, and so
    // prevents a match under none.
    const std::vector<Row> rows{
        {"left Control for control", {ModReq::control}, OptionalMods::none, lCtrl, true},
        {"right Control for control", {ModReq::control}, OptionalMods::none, rCtrl, true},
        {"both Controls are used up", {ModReq::control}, OptionalMods::none, {lCtrl, rCtrl}, true},
        {"Shift left over, none", {ModReq::control}, OptionalMods::none, {lCtrl, lShift}, false},
        {"nothing held for control", {ModReq::control}, OptionalMods::none, Mods(), false},
        {"both Shifts for leftShift+shift",
         {ModReq::leftShift, ModReq::shift},
         OptionalMods::none,
         {lShift, rShift},
         true},
        {"left Shift alone for leftShift+shift",
         {ModReq::leftShift, ModReq::shift},
         OptionalMods::none,
         lShift,
         false},
        {"right Shift alone for leftShift+shift",
         {ModReq::leftShift, ModReq::shift},
         OptionalMods::none,
         rShift,
         false},
        {"unsided first uses up both sides",
         {ModReq::shift, ModReq::rightShift},
         OptionalMods::none,
         {lShift, rShift},
         false},
        {"empty mandatory, nothing held", {}, OptionalMods::none, Mods(), true},
        {"empty mandatory, Shift held", {}, OptionalMods::none, lShift, false},
        {"empty mandatory, stray bit held", {}, OptionalMods::none, Mods(0x100), false},
        {"shift tolerates right Shift",
         {ModReq::control},
         OptionalMods::shift,
         {lCtrl, rShift},
         true},
        {"shift refuses Command", {ModReq::control}, OptionalMods::shift, {lCtrl, lCmd}, false},
        {"any tolerates everything",
         {ModReq::control},
         OptionalMods::any,
         Mods(0xFFFFFFFFFFFFFFFF),
         true},
    };
    for (const Row& row : rows) {
        const std::vector<KeyRule> rules{rule("r", KeyCode::c, row.mandatory,
                                              keyoutput::Builtin{KeyAction::runBox}, row.optional)};
        // Takes the expected output from the rule itself, so the comparison covers the result's
        // kind as well as its content.
        const KeyResult want =
            row.matches ? KeyResult(keyresult::Output{rules[0].to}) : KeyResult(keyresult::Pass{});
        EXPECT_EQ(match(KeyCode::c, row.held, std::nullopt, rules), want) << row.name;
    }
}

// The same key press goes through three kinds of rule, to show where tolerated modifiers end up.
TEST(AppRules, MatchResultCarriesToleratedModifiersIntoKeyOutputs) {
    KeyRule rewrite = rule("rw", KeyCode::z, {ModReq::command}, KeyRule::Key{KeyCode::z, lCmd},
                           OptionalMods::shift);
    KeyRule posted = rewrite;
    posted.postAtHID = true;
    KeyRule builtin = rule("b", KeyCode::z, {ModReq::command},
                           keyoutput::Builtin{KeyAction::menuBar}, OptionalMods::any);
    // The rule's command requirement uses up right Command. Right Shift is left over, tolerated,
    // and added to the output's left Command, which gives the 0xC below.
    const Mods held{Mods::rightCommand, rShift};

    EXPECT_EQ(match(KeyCode::z, held, {}, std::vector{rewrite}),
              KeyResult(keyresult::Rewrite{KeyCode::z, Mods(0xC)}));
    // postAtHID changes the kind of result from Rewrite to Output; key and modifiers stay the
    // same.
    EXPECT_EQ(match(KeyCode::z, held, {}, std::vector{posted}),
              KeyResult(keyresult::Output{KeyRule::Key{KeyCode::z, Mods(0xC)}}));
    // A built-in action has no modifiers to extend, so the tolerated Shift does not show in the
    // result.
    EXPECT_EQ(match(KeyCode::z, held, {}, std::vector{builtin}),
              KeyResult(keyresult::Output{keyoutput::Builtin{KeyAction::menuBar}}));
}

TEST(AppRules, FirstEnabledRuleForTheKeyDecides) {
    // The outputs 1, 2 and 3 serve as markers that tell which rule decided.
    KeyRule first = rule("first", KeyCode::c, {ModReq::control}, KeyRule::Key{1, Mods()});
    KeyRule second = rule("second", KeyCode::c, {ModReq::control}, KeyRule::Key{2, Mods()});
    KeyRule otherKey = rule("other", KeyCode::v, {ModReq::control}, KeyRule::Key{3, Mods()});

    EXPECT_EQ(match(KeyCode::c, lCtrl, {}, std::vector{otherKey, first, second}),
              KeyResult(keyresult::Rewrite{1, Mods()}));
    // Once disabled, the first rule no longer blocks the second, though both want the same key and
    // modifiers.
    first.enabled = false;
    EXPECT_EQ(match(KeyCode::c, lCtrl, {}, std::vector{first, second}),
              KeyResult(keyresult::Rewrite{2, Mods()}));
    EXPECT_EQ(match(KeyCode::c, lCtrl, {}, {}), KeyResult(keyresult::Pass{}));
}

// Here match receives rules whose app lists are still filled in and has to test the patterns
// itself.
TEST(AppRules, MatchTestsUnresolvedAppLists) {
    KeyRule onlyFinder = rule("f", KeyCode::c, {}, KeyRule::Key{1, Mods()});
    onlyFinder.onlyIn = {R"(^com\.apple\.finder$)"};
    KeyRule notApple = rule("n", KeyCode::c, {}, KeyRule::Key{2, Mods()});
    notApple.notIn = {R"(^com\.apple\.)"};
    const std::vector rules{onlyFinder, notApple};

    EXPECT_EQ(match(KeyCode::c, Mods(), "com.apple.finder", rules),
              KeyResult(keyresult::Rewrite{1, Mods()}));
    // Safari fails the Finder rule's onlyIn and is caught by the other rule's notIn, so no rule is
    // left and the key passes through.
    EXPECT_EQ(match(KeyCode::c, Mods(), "com.apple.Safari", rules), KeyResult(keyresult::Pass{}));
    EXPECT_EQ(match(KeyCode::c, Mods(), "org.mozilla.firefox", rules),
              KeyResult(keyresult::Rewrite{2, Mods()}));
    // Unknown app: onlyIn cannot hold, notIn cannot stop.
    EXPECT_EQ(match(KeyCode::c, Mods(), std::nullopt, rules),
              KeyResult(keyresult::Rewrite{2, Mods()}));
}

// A list matches as soon as one valid pattern occurs anywhere in the identifier. A pattern that
// does not compile is skipped, so in the fifth row apple still decides after two broken ones.
TEST(AppRules, AppListTest) {
    struct Row {
        const char* name;
        std::vector<std::string> patterns;
        bool matches;
    };
    const std::vector<Row> rows{
        {"anchored exact", {R"(^com\.apple\.finder$)"}, true},
        {"bare word, unanchored", {"finder"}, true},
        {"case-sensitive", {R"(^Com\.apple\.finder$)"}, false},
        {"empty list", {}, false},
        {"invalid pattern does not stop the list", {"(unclosed", "[z-a]", "apple"}, true},
        {"invalid pattern alone", {"(unclosed"}, false},
        {"no pattern occurs", {R"(^com\.google\.)", "iterm"}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(appListMatches(row.patterns, "com.apple.finder"), row.matches) << row.name;
}

// Builds the same rules and remaps for Finder and then for an unknown app, and compares what
// survives.
TEST(AppRules, BuildResolvesAppListsForTheFrontmostApp) {
    KeyRule plain = rule("plain", 8, {});
    KeyRule disabled = rule("disabled", 8, {});
    disabled.enabled = false;
    KeyRule onlyFinder = rule("onlyFinder", 9, {});
    onlyFinder.onlyIn = {R"(^com\.apple\.finder$)"};
    KeyRule notApple = rule("notApple", 8, {});
    notApple.notIn = {R"(^com\.apple\.)"};
    KeyRule notChrome = rule("notChrome", 10, {});
    notChrome.notIn = {R"(^com\.google\.Chrome$)"};
    KeyRule badPatterns = rule("badPatterns", 11, {});
    // The broken patterns must not decide anything: finder still admits the rule through onlyIn,
    // and notIn has no usable pattern to exclude it.
    badPatterns.onlyIn = {"(", "finder"};
    badPatterns.notIn = {"[", "*"};
    const std::vector rules{plain, disabled, onlyFinder, notApple, notChrome, badPatterns};

    const ModifierRemap remapNotFinder{rCtrl, lCmd, {R"(^com\.apple\.finder$)"}};
    const ModifierRemap remapNotChrome{rCtrl, lCmd, {R"(^com\.google\.Chrome$)"}};
    const std::vector remaps{remapNotFinder, remapNotChrome};

    // Drops the disabled rule and notApple, whose prefix com.apple. fits Finder. The others keep
    // their order.
    const AppRules finder(rules, remaps, "com.apple.finder");
    EXPECT_EQ(finder.frontmost(), "com.apple.finder");
    EXPECT_EQ(ids(finder.rules()),
              (std::vector<std::string>{"plain", "onlyFinder", "notChrome", "badPatterns"}));
    // The lists are emptied once they have been settled for this app, so a later match has no
    // patterns left to test.
    for (const KeyRule& r : finder.rules()) {
        EXPECT_TRUE(r.onlyIn.empty()) << r.id;
        EXPECT_TRUE(r.notIn.empty()) << r.id;
    }
    // The remap that excludes Finder is gone, while the one that excludes Chrome is kept as it was
    // passed in.
    EXPECT_EQ(finder.remaps(), std::vector{remapNotChrome});

    // Unknown app: onlyIn rules go, notIn lists are not consulted but emptied,
    // every remap stays as it was.
    const AppRules unknown(rules, remaps, std::nullopt);
    EXPECT_EQ(unknown.frontmost(), std::nullopt);
    EXPECT_EQ(ids(unknown.rules()), (std::vector<std::string>{"plain", "notApple", "notChrome"}));
    // Index 1 is notApple, which started with a filled list, so this shows the list being cleared
    // and not merely absent.
    EXPECT_TRUE(unknown.rules()[1].notIn.empty());
    EXPECT_EQ(unknown.remaps(), remaps);
}

// Rules a and c share key 8 with b between them. They end up in one group, still a before c, so
// priority within a key is kept.
TEST(AppRules, ByKeyGroupsRulesKeepingTheirOrder) {
    const AppRules set({rule("a", 8, {}), rule("b", 9, {}), rule("c", 8, {}), rule("d", 200, {})},
                       {}, "x");
    // An assertion that stops the test, because the lines below index into the groups.
    ASSERT_EQ(set.byKey().size(), 3u);
    EXPECT_EQ(set.byKey()[0].code, 8);
    EXPECT_EQ(ids(set.byKey()[0].rules), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(set.byKey()[1].code, 9);
    EXPECT_EQ(ids(set.byKey()[1].rules), (std::vector<std::string>{"b"}));

    EXPECT_EQ(set.rulesFor(8).size(), 2u);
    EXPECT_EQ(set.rulesFor(200).front().id, "d");
    // A key without rules gives an empty result, whether it lies between used codes, below them,
    // or in a default-constructed set.
    EXPECT_TRUE(set.rulesFor(10).empty());
    EXPECT_TRUE(set.rulesFor(0).empty());
    EXPECT_TRUE(AppRules().rulesFor(8).empty());
}
