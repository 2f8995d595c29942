/*
 * Checks the editable draft of a key rule: it starts from an existing rule or empty, its fields
 * are changed, problem() names what still stops it, and rule() builds the finished rule. Recording
 * a shortcut changes the base rule, while the chosen kind decides which of the other fields
 * becomes the output. The later tests cover the app patterns that the draft shows as plain bundle
 * identifiers, and the comparison of a keystroke with a menu item's shortcut.
 */
#include "DovraneKit/RuleDraft.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// Fills fields that have nothing to do with the output, such as optional, postAtHID and group, so
// that comparing whole rules shows when a draft fails to carry one through.
KeyRule ruleWith(KeyRule::Output to) {
    KeyRule r;
    r.id = "user-1";
    r.title = "Mine";
    r.from = 14;
    r.mandatory = {ModReq::command, ModReq::shift};
    r.optional = OptionalMods::shift;
    r.to = std::move(to);
    r.source = "user";
    r.postAtHID = true;
    r.group = KeyGroup::text;
    return r;
}

} // namespace

TEST(RuleDraft, KindsHaveThePickerTexts) {
    // The raw values double as the picker's texts, so renaming one also changes what fromRaw
    // accepts; their order is checked too.
    std::vector<std::string_view> texts;
    for (auto k : allCases<RuleDraft::Kind>())
        texts.push_back(rawValue(k));
    EXPECT_EQ(texts, (std::vector<std::string_view>{"Send keys", "Open app", "Run shell command",
                                                    "Built-in action", "Window action"}));
    EXPECT_EQ(fromRaw<RuleDraft::Kind>("Open app"), RuleDraft::Kind::app);
    EXPECT_EQ(fromRaw<RuleDraft::Kind>("open app"), std::nullopt);
}

TEST(RuleDraft, NewDraftAsksForAShortcutThenForKeys) {
    auto d = RuleDraft::newDraft();
    EXPECT_TRUE(d.base.id.starts_with("user-"));
    EXPECT_EQ(d.base.id.size(), 5u + 36u);
    EXPECT_NE(d.base.id, RuleDraft::newDraft().base.id);
    EXPECT_EQ(d.base.source, "user");
    EXPECT_EQ(d.kind, RuleDraft::Kind::keys);
    EXPECT_FALSE(d.hasShortcut);
    EXPECT_EQ(d.problem(false), "Record a shortcut.");

    // Set before recording, to show that record replaces the key and the required modifiers only.
    d.base.optional = OptionalMods::any;
    d.record({4, {Mods::rightCommand, Mods::leftOption}});
    EXPECT_TRUE(d.hasShortcut);
    EXPECT_EQ(d.base.from, 4);
    // The side is lost: right Command and left Option become Command and Option on either side.
    EXPECT_EQ(d.base.mandatory, (std::vector{ModReq::command, ModReq::option}));
    EXPECT_EQ(d.base.optional, OptionalMods::any);
    EXPECT_EQ(d.problem(false), "Record the keys to send.");
    // Key code 0 without modifiers is a real key, so only an empty list means that nothing was
    // recorded.
    d.strokes = {{0, {}}};
    EXPECT_EQ(d.problem(false), std::nullopt);
}

TEST(RuleDraft, WinWithADigitBelongsToTheTaskbarInPcStyle) {
    auto d = RuleDraft::newDraft();
    // This kind starts with an action already chosen, so any problem below can only come from the
    // shortcut.
    d.kind = RuleDraft::Kind::window;
    d.record({20, Mods::leftControl}); // Win+3
    EXPECT_EQ(d.problem(true), "Win+1\u20269 belong to the taskbar.");
    EXPECT_EQ(d.problem(false), std::nullopt);
    // The clash is found for a modifier bound to one side as well.
    d.base.mandatory = {ModReq::leftControl};
    EXPECT_EQ(d.problem(true), "Win+1\u20269 belong to the taskbar.");
    // One more modifier makes it a different shortcut, which the taskbar does not claim.
    d.record({20, {Mods::leftControl, Mods::leftShift}});
    EXPECT_EQ(d.problem(true), std::nullopt);
    d.record({29, Mods::leftControl}); // Win+0
    EXPECT_EQ(d.problem(true), std::nullopt);
}

TEST(RuleDraft, EachKindHasItsOwnProblem) {
    auto d = RuleDraft::newDraft();
    d.record({4, Mods::leftCommand});
    d.kind = RuleDraft::Kind::shell;
    // The line separator U+2028 counts as white space too, so the command is empty once trimmed.
    d.command = " \t\n\r\u2028 ";
    EXPECT_EQ(d.problem(false), "Type a command.");
    d.command = " ls ";
    EXPECT_EQ(d.problem(false), std::nullopt);
    d.kind = RuleDraft::Kind::app;
    EXPECT_EQ(d.problem(false), "Choose an app.");
    // Only an empty app is refused; unlike the command, the text is not trimmed.
    d.app = " ";
    EXPECT_EQ(d.problem(false), std::nullopt);
    d.kind = RuleDraft::Kind::builtin;
    EXPECT_EQ(d.problem(false), std::nullopt);
}

TEST(RuleDraft, OutputsRoundTripThroughTheDraft) {
    // The number of strokes picks the type: two stay Keys, and so does an empty list, while
    // exactly one becomes a Key.
    const std::vector<KeyRule::Output> outputs{
        KeyRule::Key{8, Mods::leftCommand},
        KeyRule::Keys{{{8, Mods::leftCommand}, {9, Mods::leftCommand}}},
        KeyRule::Keys{},
        KeyRule::OpenApp{"com.apple.Terminal"},
        KeyRule::Shell{"say hi"},
        KeyRule::Builtin{KeyAction::runBox},
        KeyRule::Window{WindowAction::leftHalf},
    };
    for (const auto& o : outputs) {
        const KeyRule r = ruleWith(o);
        const RuleDraft d(r);
        EXPECT_TRUE(d.hasShortcut);
        EXPECT_EQ(d.output(), o) << "output " << o.index();
        // The title "Mine" is not blank, so "Default" must not replace it.
        EXPECT_EQ(d.rule("Default"), r) << "output " << o.index();
    }
    // One stroke is a key; a key becomes one stroke.
    EXPECT_EQ(RuleDraft(ruleWith(KeyRule::Keys{{{3, {}}}})).output(),
              KeyRule::Output(KeyRule::Key{3, {}}));
    EXPECT_EQ(RuleDraft(ruleWith(KeyRule::Key{3, {}})).strokes, (std::vector<KeyStroke>{{3, {}}}));
    // Fields the output does not set keep their defaults.
    const RuleDraft shell(ruleWith(KeyRule::Shell{"x"}));
    EXPECT_EQ(shell.action, KeyAction::lockScreen);
    EXPECT_EQ(shell.window, WindowAction::maximise);
    EXPECT_TRUE(shell.strokes.empty());
}

TEST(RuleDraft, FinishedRuleTitleAndAppLists) {
    KeyRule r = ruleWith(KeyRule::Builtin{KeyAction::lockScreen});
    // A title of spaces alone counts as empty, so rule() takes the default it is given.
    r.title = "   ";
    r.onlyIn = {"^com\\.apple\\.finder$", "^com\\.(a|b)$"};
    r.notIn = {"com.apple"};
    RuleDraft d(r);
    // An exact pattern is shown as its bundle identifier. One with alternatives has no such form
    // and is shown as it stands.
    EXPECT_EQ(d.onlyIn, (std::vector<std::string>{"com.apple.finder", "^com\\.(a|b)$"}));
    EXPECT_EQ(d.notIn, (std::vector<std::string>{"com.apple"}));
    d.onlyIn.push_back("org.mozilla.firefox");
    d.notIn.push_back("^org");

    const KeyRule out = d.rule("Lock screen (Cmd+Shift+E)");
    EXPECT_EQ(out.title, "Lock screen (Cmd+Shift+E)");
    // On the way back the plain identifiers are anchored and their dots escaped, while entries
    // that are already patterns stay unchanged.
    EXPECT_EQ(out.onlyIn, (std::vector<std::string>{"^com\\.apple\\.finder$", "^com\\.(a|b)$",
                                                    "^org\\.mozilla\\.firefox$"}));
    EXPECT_EQ(out.notIn, (std::vector<std::string>{"^com\\.apple$", "^org"}));

    d.base.title = "\n";
    EXPECT_EQ(d.rule("Default").title, "\n"); // line breaks are not trimmed here
}

TEST(AppPattern, ExactPatternsAndBack) {
    // An unescaped dot would match any character, and without the anchors longer identifiers would
    // match too.
    EXPECT_EQ(AppPattern::exact("com.apple.finder"), "^com\\.apple\\.finder$");
    EXPECT_EQ(AppPattern::bundleID(AppPattern::exact("com.apple.finder")), "com.apple.finder");
    EXPECT_EQ(AppPattern::exact("a+b(c)"), "^a\\+b\\(c\\)$");
    EXPECT_EQ(AppPattern::bundleID("^$"), "");
    EXPECT_EQ(AppPattern::bundleID("^com.apple$"), "com.apple"); // a bare dot passes
    // Only an escaped dot can be turned back, so "^a\\+b$" fails although exact() produces such
    // patterns. In the last one the dollar is itself escaped, so the closing anchor is missing.
    for (const char* notExact : {"^com\\.a|b$", "^com\\..*$", "^com\\.apple", "com\\.apple$", "^",
                                 "$", "", "^a\\+b$", "^a\\$"})
        EXPECT_EQ(AppPattern::bundleID(notExact), std::nullopt) << notExact;
}

TEST(MenuShortcut, MatchesTheAccessibilityMask) {
    // The mask has 1 for Shift, 2 for Option, 4 for Control and 8 for no Command. 0 therefore
    // means Command alone, and 7 all four modifiers.
    const KeyStroke cmdS{1, Mods::leftCommand};
    EXPECT_TRUE(menuShortcutMatches("S", std::nullopt, 0, cmdS, "s"));
    EXPECT_TRUE(menuShortcutMatches("s", 1, 0, cmdS, std::nullopt));
    EXPECT_FALSE(menuShortcutMatches("S", 2, 0, cmdS, "s")); // the virtual key decides
    EXPECT_FALSE(menuShortcutMatches("S", std::nullopt, 8, cmdS, "s"));
    // Without a virtual key the characters have to match, and here the stroke has none to compare.
    EXPECT_FALSE(menuShortcutMatches("S", std::nullopt, 0, cmdS, std::nullopt));
    EXPECT_FALSE(menuShortcutMatches("", std::nullopt, 0, cmdS, "s"));
    EXPECT_FALSE(menuShortcutMatches(std::nullopt, std::nullopt, 0, cmdS, "s"));

    // The virtual key is enough when the menu item has no character; 8 fits because no Command is
    // held.
    EXPECT_TRUE(menuShortcutMatches(std::nullopt, 122, 8, {122, {}}, std::nullopt));
    // Right-hand modifiers count the same as left-hand ones.
    const KeyStroke everything{
        12, {Mods::rightShift, Mods::rightOption, Mods::rightControl, Mods::rightCommand}};
    EXPECT_TRUE(menuShortcutMatches("Q", std::nullopt, 7, everything, "q"));
    // Case is ignored beyond ASCII too.
    EXPECT_TRUE(menuShortcutMatches("\u00C9", std::nullopt, 8, {19, {}}, "\u00E9"));
}
