/*
 * Checks how the result of a Karabiner import is folded into the stored keyboard preferences, and
 * how the returned summary words it. Results are built by hand or, in the last test, parsed from a
 * sample file; merge then changes the given KeyboardPrefs in place, and the tests compare both the
 * preferences and the summary's lines. Swaps have to be settled before rules, because the layout
 * they may select decides which rules count as built in. Merging the same result a second time
 * must leave the preferences as they are.
 */
#include "DovraneKit/KarabinerMerge.h"

#include "DovraneKit/WindowsDefaults.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace dovrane;
namespace KI = KarabinerImport;

namespace {

// The id stays unset because merge hands out its own, and the optional modifiers keep their
// default.
KeyRule converted(std::uint16_t from, std::vector<ModReq> mandatory, KeyRule::Output to,
                  std::string title) {
    KeyRule r;
    r.title = std::move(title);
    r.from = from;
    r.mandatory = std::move(mandatory);
    r.to = std::move(to);
    r.source = "karabiner";
    return r;
}

/// A converted copy of the first built-in rule: same shortcut, other id and title.
KeyRule copyOfBuiltIn() {
    // What the rule reacts to and what it does are kept, so merge has to recognise the copy by its
    // behaviour; id, title, source and group give no hint.
    KeyRule r = WindowsDefaults::rules().front();
    r.id.clear();
    r.title = "Karabiner's own";
    r.source = "karabiner";
    r.group.reset();
    return r;
}

// The layout test picks entries 0 to 4 by index, so the PC-style list needs at least five swaps.
const std::vector<ModifierSwap>& pcSwaps() {
    return swaps(KeyboardLayout::pcStyle);
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(KarabinerMerge, ThePcStyleSwapsInAnyOrderSetTheLayout) {
    KI::Result result;
    // Six entries for five swaps, with entry 2 given twice: matching must ignore both order and
    // repeats.
    result.swaps = {pcSwaps()[4], pcSwaps()[2], pcSwaps()[0],
                    pcSwaps()[3], pcSwaps()[1], pcSwaps()[2]};
    KeyboardPrefs keyboard;
    // A swap stored earlier shows that recognising the layout also empties customSwaps.
    keyboard.customSwaps = {{1, 2}};
    const auto summary = KI::merge(result, keyboard);
    EXPECT_EQ(keyboard.layout, KeyboardLayout::pcStyle);
    EXPECT_TRUE(keyboard.customSwaps.empty());
    EXPECT_EQ(summary.layout, KeyboardLayout::pcStyle);
    EXPECT_FALSE(summary.customSwaps);
    EXPECT_EQ(summary.lines(), std::vector<std::string>{"Key layout: PC-style (Ctrl, Win, Alt)"});

    // One swap short of the layout is no match. The four are stored as custom swaps, the layout
    // keeps its default, mac, and summary.layout stays empty because nothing was switched.
    KI::Result four;
    four.swaps.assign(pcSwaps().begin(), pcSwaps().begin() + 4);
    KeyboardPrefs mac;
    const auto own = KI::merge(four, mac);
    EXPECT_EQ(mac.layout, KeyboardLayout::mac);
    EXPECT_EQ(mac.customSwaps, four.swaps);
    EXPECT_EQ(own.layout, std::nullopt);
    EXPECT_TRUE(own.customSwaps);
    EXPECT_EQ(own.lines(), std::vector<std::string>{"Modifier keys: your own swaps"});

    // No swaps leave both alone.
    KeyboardPrefs pc;
    pc.layout = KeyboardLayout::pcStyle;
    // Both fields start away from their defaults, so a merge that reset either of them would show
    // in the comparison.
    pc.customSwaps = {{1, 2}};
    const KeyboardPrefs before = pc;
    EXPECT_TRUE(KI::merge({}, pc).lines().empty());
    EXPECT_EQ(pc, before);
}

TEST(KarabinerMerge, RulesAreAddedOnceWithFreshIds) {
    const KeyRule a = converted(4, {ModReq::leftControl}, KeyRule::Key{123, {}}, "Home (H)");
    // The same rule as `a` for merge: a modifier listed twice counts once, and the title is not
    // compared.
    KeyRule aReordered = converted(4, {ModReq::leftControl, ModReq::leftControl},
                                   KeyRule::Key{123, {}}, "Home again");
    const KeyRule b = converted(36, {ModReq::command}, KeyRule::OpenApp{"x"}, "Terminal");
    KI::Result result;
    // Under the PC-style layout set below, `a` and `b` are new, aReordered repeats `a`, and the
    // last is built in: 2 added, 1 already added, 1 built in.
    result.rules = {a, b, aReordered, copyOfBuiltIn()};
    result.remaps = {{Mods::leftShift, Mods::leftCommand, {}},
                     {Mods::leftShift, Mods::leftCommand, {}},
                     WindowsDefaults::modifierRemaps().front()};
    result.replaced = {"Win opens Start"};
    result.skipped = {"Rule 1: not a rule"};

    KeyboardPrefs keyboard;
    keyboard.layout = KeyboardLayout::pcStyle;
    keyboard.disabledRules = {"win-e"};
    keyboard.appOverrides["com.apple.Terminal"] = {true, {}};
    const auto first = KI::merge(result, keyboard);
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(first.alreadyAdded, 1); // the repeat of `a` in the same profile
    EXPECT_EQ(first.builtIn, 1);
    EXPECT_EQ(first.remapsAdded, 1); // the repeat and the built-in remap are skipped silently
    ASSERT_EQ(keyboard.userRules.size(), 2u);
    EXPECT_EQ(keyboard.userRules, first.addedRules);
    for (const auto& rule : keyboard.userRules) {
        EXPECT_TRUE(rule.id.starts_with("karabiner-"));
        // The prefix has 10 characters and the rest 36, the length of a UUID written as text.
        EXPECT_EQ(rule.id.size(), 10u + 36u);
        EXPECT_EQ(rule.source, "karabiner");
        // The stored group stays empty; shownGroup() still answers with the Karabiner group.
        EXPECT_EQ(rule.group, std::nullopt);
        EXPECT_EQ(rule.shownGroup(), KeyGroup::karabiner);
    }
    EXPECT_NE(keyboard.userRules[0].id, keyboard.userRules[1].id);
    EXPECT_EQ(keyboard.userRules[0].title, "Home (H)");
    EXPECT_EQ(keyboard.remaps,
              (std::vector<ModifierRemap>{{Mods::leftShift, Mods::leftCommand, {}}}));
    EXPECT_EQ(first.lines(), (std::vector<std::string>{"2 new rules", "1 already built in",
                                                       "1 already imported", "1 new modifier remap",
                                                       "Replaced by This app: Win opens Start",
                                                       "Skipped: Rule 1: not a rule"}));

    // The same profile again: nothing new.
    const KeyboardPrefs afterFirst = keyboard;
    // Now `a`, `b` and aReordered all match stored rules, so 3 count as already added where the
    // first merge had 1. The equality check also covers the disabled rule and the app override set
    // above.
    const auto second = KI::merge(result, keyboard);
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.alreadyAdded, 3);
    EXPECT_EQ(second.builtIn, 1);
    EXPECT_EQ(second.remapsAdded, 0);
    EXPECT_TRUE(second.addedRules.empty());
    EXPECT_EQ(keyboard, afterFirst);
    EXPECT_TRUE(contains(second.lines(), "3 already imported"));
    // A count of zero gives no line at all.
    EXPECT_FALSE(contains(second.lines(), "0 new rules"));
}

TEST(KarabinerMerge, BuiltInRulesCountOnlyWithThePcStyleLayout) {
    KI::Result result;
    result.rules = {copyOfBuiltIn()};
    result.remaps = {WindowsDefaults::modifierRemaps().front()};

    // With the default mac layout the same rule and remap do not count as built in, so they are
    // stored like any others.
    KeyboardPrefs mac;
    const auto added = KI::merge(result, mac);
    EXPECT_EQ(added.added, 1);
    EXPECT_EQ(added.builtIn, 0);
    EXPECT_EQ(added.remapsAdded, 1);
    EXPECT_EQ(added.lines(), (std::vector<std::string>{"1 new rule", "1 new modifier remap"}));

    // Switching to the PC-style layout in the same merge makes them built in.
    result.swaps = pcSwaps();
    KeyboardPrefs switching;
    // The swaps must switch the layout before the rules are compared; in the other order the copy
    // would be added as a user rule, as it was above.
    const auto builtIn = KI::merge(result, switching);
    EXPECT_EQ(builtIn.added, 0);
    EXPECT_EQ(builtIn.builtIn, 1);
    EXPECT_EQ(builtIn.remapsAdded, 0);
    EXPECT_TRUE(switching.userRules.empty());
    EXPECT_EQ(builtIn.lines(), (std::vector<std::string>{"1 already built in",
                                                         "Key layout: PC-style (Ctrl, Win, Alt)"}));
}

TEST(KarabinerMerge, LineCounts) {
    KI::Summary s;
    // Lines come out in a fixed order, whatever order the fields are set in: new, built-in and
    // repeated rules, then remaps, then the layout. A count of 1 takes the singular.
    EXPECT_TRUE(s.lines().empty());
    s.added = 1;
    s.remapsAdded = 2;
    s.alreadyAdded = 1;
    EXPECT_EQ(s.lines(), (std::vector<std::string>{"1 new rule", "1 already imported",
                                                   "2 new modifier remaps"}));
    s.added = 2;
    s.builtIn = 3;
    s.layout = KeyboardLayout::mac;
    EXPECT_EQ(s.lines(),
              (std::vector<std::string>{"2 new rules", "3 already built in", "1 already imported",
                                        "2 new modifier remaps", "Key layout: Mac"}));
}

TEST(KarabinerMerge, ImportedFileTwice) {
    std::ifstream in(std::filesystem::path(DOVRANE_TEST_DATA) / "karabiner/every-reason.json");
    std::ostringstream text;
    text << in.rdbuf();
    // This test runs the parser too, so the counts below depend on the sample's profile named
    // Default.
    const auto result = KI::rules(text.str(), "Default");
    KeyboardPrefs keyboard;
    const auto first = KI::merge(result, keyboard);
    EXPECT_EQ(first.added, 2);
    EXPECT_TRUE(first.customSwaps);
    const auto lines = first.lines();
    // Four lines come before the skipped ones, which is why the first skipped entry is at index 4;
    // each further one adds a line.
    EXPECT_EQ(lines.size(), 4u + result.skipped.size());
    EXPECT_EQ(lines[0], "2 new rules");
    EXPECT_EQ(lines[3], "Replaced by This app: Converted");
    EXPECT_EQ(lines[4], "Skipped: " + result.skipped.front());

    const auto second = KI::merge(result, keyboard);
    // Nothing is new or built in this time, so the count of repeats moves up to the first line.
    EXPECT_EQ(second.lines()[0], "2 already imported");
}
