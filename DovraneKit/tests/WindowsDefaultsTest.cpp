/*
 * Checks which key rules, modifier remaps, switches and system hot keys apply for given
 * preferences and a given frontmost app. The tests work outwards from the built-in table to
 * effectiveRules and effectiveRemaps, which join and filter the lists from several sources, and to
 * buildAppRules, whose result is narrowed to one app so that match can look up a key. Hot key sets
 * follow, and rulesInForce comes last, with its result condensed into one summary string. Several
 * expected numbers derive from the 54 built-in rules and their groups, so a change to that table
 * reaches more than one test.
 */
#include "DovraneKit/WindowsDefaults.h"

#include "DovraneKit/ExtraShortcuts.h"
#include "DovraneKit/RulesInForce.h"
#include "RuleFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace dovrane;
using fixtures::ids;

namespace {

const std::string mainApp = "uk.co.kestovan.dovrane";

// Changes the layout and nothing else. The default layout is the Mac one, under which the built-in
// rules do not apply, so most tests start from here.
KeyboardPrefs pcStyle() {
    KeyboardPrefs p;
    p.layout = KeyboardLayout::pcStyle;
    return p;
}

/// Whether Alt+Tab opens the switcher with these settings and facts.
bool altTabOn(const KeyboardPrefs& prefs, bool switcher, bool appRunning,
              std::optional<std::string> frontmost) {
    // Leaves both optional settings empty, so the answer rests on the keyboard preferences, the
    // switcher flag, the frontmost app and whether the main app runs.
    return rulesInForce({prefs, switcher, std::nullopt, std::nullopt},
                        {std::move(frontmost), false, appRunning})
        .altTab;
}

bool has(const std::vector<KeyRule>& rules, const std::string& id) {
    for (const auto& r : rules)
        if (r.id == id)
            return true;
    return false;
}

// Uses Control+C so that the rule competes with the built-in ctrl-c. The source can be changed to
// imitate an imported rule; the group is not set here.
KeyRule userRule(std::string id, KeyRule::Output to, std::string source = "user") {
    KeyRule r;
    r.id = std::move(id);
    r.title = "Mine";
    r.from = KeyCode::c;
    r.mandatory = {ModReq::control};
    r.to = std::move(to);
    r.source = std::move(source);
    return r;
}

} // namespace

TEST(WindowsDefaults, TableInvariants) {
    const auto& rules = WindowsDefaults::rules();
    // Stops the test on a wrong size. The same total of 54 underlies the counts in the tests
    // further down.
    ASSERT_EQ(rules.size(), 54u);
    std::set<std::string> seen;
    std::map<KeyGroup, int> perGroup;
    for (const auto& r : rules) {
        // insert reports false in second when the id was already there. Ids must be unique because
        // disabledRules and the per-app overrides switch rules off by id.
        EXPECT_TRUE(seen.insert(r.id).second) << "duplicate " << r.id;
        EXPECT_TRUE(r.enabled);
        EXPECT_EQ(r.source, "windows");
        // An ASSERT, because the next line dereferences the optional group.
        ASSERT_TRUE(r.group) << r.id;
        ++perGroup[*r.group];
    }
    EXPECT_EQ(perGroup[KeyGroup::finder], 11);
    EXPECT_EQ(perGroup[KeyGroup::ctrlAsCmd], 23);
    EXPECT_EQ(perGroup[KeyGroup::text], 12);
    EXPECT_EQ(&rules, &WindowsDefaults::rules()); // built once
    // An id here that no longer names a rule would filter nothing and go unnoticed, so each one
    // must exist in the table. The size of 7 explains the drop from 54 to 47 rules while typing in
    // Finder.
    for (const auto& id : WindowsDefaults::notWhileTyping())
        EXPECT_TRUE(seen.contains(id)) << id;
    EXPECT_EQ(WindowsDefaults::notWhileTyping().size(), 7u);
}

TEST(WindowsDefaults, SampleRowsAreExact) {
    const auto& rules = WindowsDefaults::rules();
    // The samples are picked by index, so inserting or moving a rule breaks them; the id is
    // checked beside each one to show which row was meant. This first sample compares the complete
    // encoded form, which fixes the field names and key numbers as well as the values.
    const KeyRule& snip = rules[0];
    EXPECT_EQ(encode(snip), Json::parse(R"({"id":"snip","title":"Screenshot a selection",
        "enabled":true,"from":1,"mandatory":["control","shift"],"optional":"none",
        "to":{"key":{"_0":21,"_1":11}},"onlyIn":[],"notIn":[],"source":"windows",
        "postAtHID":true,"group":"system"})"));
    const KeyRule& paste = rules[2];
    EXPECT_EQ(paste.id, "ctrl-v");
    EXPECT_EQ(paste.optional, OptionalMods::any);
    // These are regular expressions over bundle ids. The first three end in $ and match one exact
    // id, while the last has no $ and so covers each id that starts with that prefix.
    EXPECT_EQ(paste.notIn,
              (std::vector<std::string>{"^com\\.apple\\.Terminal$", "^com\\.googlecode\\.iterm2$",
                                        "^io\\.alacritty$", "^com\\.jetbrains\\."}));
    const KeyRule& esc = rules[27];
    EXPECT_EQ(esc.id, "ctrl-shift-esc");
    EXPECT_EQ(esc.mandatory, (std::vector<ModReq>{ModReq::leftCommand, ModReq::shift}));
    EXPECT_EQ(esc.to, KeyRule::Output(KeyRule::OpenApp{"com.apple.ActivityMonitor"}));
    const KeyRule& home = rules[34];
    EXPECT_EQ(home.id, "home");
    EXPECT_TRUE(home.mandatory.empty());
    EXPECT_EQ(home.optional, OptionalMods::shift);
    const KeyRule& altD = rules[45];
    EXPECT_EQ(altD.id, "alt-d");
    EXPECT_EQ(altD.onlyIn.size(), 3u);
    EXPECT_EQ(altD.to, KeyRule::Output(KeyRule::Key{KeyCode::l, Mods(0x8)}));
    const KeyRule& cut = rules[53];
    EXPECT_EQ(cut.id, "finder-cut");
    EXPECT_EQ(cut.onlyIn, std::vector<std::string>{"^com\\.apple\\.finder$"});
    EXPECT_EQ(cut.to, KeyRule::Output(KeyRule::Builtin{KeyAction::finderCut}));

    const auto& remaps = WindowsDefaults::modifierRemaps();
    // The single built-in remap carries its own exclusion list, which is why the per-app test
    // below finds one remap in Terminal and none in Chrome.
    ASSERT_EQ(remaps.size(), 1u);
    EXPECT_EQ(remaps[0].from, Mods(0x2000));
    EXPECT_EQ(remaps[0].to, Mods(0x8));
    EXPECT_EQ(remaps[0].notIn, std::vector<std::string>{"^com\\.google\\.Chrome$"});
}

TEST(EffectiveRules, BuiltInCountsForFinder) {
    const auto p = pcStyle();
    // effectiveRules does not resolve the app lists, so even rules meant for other apps are still
    // present and the result equals the whole table. With typing set, the 7 notWhileTyping rules
    // go: 54 - 7 = 47.
    EXPECT_EQ(effectiveRules(p, std::nullopt, {}, "com.apple.finder", false),
              WindowsDefaults::rules());
    EXPECT_EQ(effectiveRules(p, std::nullopt, {}, "com.apple.finder", true).size(), 47u);
    auto noFinder = p;
    // Switching off the Finder group takes out its 11 rules: 54 - 11 = 43.
    noFinder.disabledGroups = {KeyGroup::finder};
    const auto rules = effectiveRules(noFinder, std::nullopt, {}, "com.apple.finder", false);
    EXPECT_EQ(rules.size(), 43u);
    for (const auto& r : rules)
        EXPECT_NE(r.group, KeyGroup::finder) << r.id;
}

TEST(EffectiveRules, PriorityIsUserWindowExtrasBuiltIn) {
    auto p = pcStyle();
    p.userRules = {userRule("mine", KeyRule::Shell{"say hi"})};
    const auto extras = extrasKeyRules(ExtrasPrefs(), true);
    const auto rules = effectiveRules(p, WindowsPrefs(), extras, "com.apple.TextEdit", false);
    // One user rule, 11 window rules, the extras and 54 built-in ones. The blocks therefore start
    // at index 0, 1, 12 and 12 plus the number of extras, which the lines below rely on. The
    // ASSERT protects those lookups.
    ASSERT_EQ(rules.size(), 1u + 11u + extras.size() + 54u);
    EXPECT_EQ(rules[0].id, "mine");
    EXPECT_EQ(rules[1].id, "win-left");
    EXPECT_EQ(rules[12].id, "x-run");
    EXPECT_EQ(rules[12 + extras.size()].id, "snip");
    // The user's Control+C decides that key before the built-in ctrl-c.
    const AppRules set = buildAppRules(p, std::nullopt, {}, "com.apple.TextEdit", false);
    EXPECT_EQ(match(KeyCode::c, Mods::leftControl, set.frontmost(), set.rulesFor(KeyCode::c)),
              KeyResult(keyresult::Output{KeyRule::Shell{"say hi"}}));
}

TEST(EffectiveRules, SwitchesFilterUserAndBuiltInRulesOnly) {
    auto p = pcStyle();
    // The list names one rule from each of three sources. Only the built-in ctrl-c may disappear:
    // win-left and x-run are governed by the settings of their own modules, so these keyboard
    // switches leave them alone.
    p.disabledRules = {"ctrl-c", "win-left", "x-run"};
    p.disabledGroups = {KeyGroup::window};
    // The typing flag is true although the frontmost app is not Finder. It still removes
    // finder-enter, while finder-f2 stays because it is not among the rules that stand down.
    const auto rules =
        effectiveRules(p, WindowsPrefs(), extrasKeyRules(ExtrasPrefs(), true), "com.x", true);
    EXPECT_FALSE(has(rules, "ctrl-c"));
    EXPECT_FALSE(has(rules, "win-e")); // built-in window group off
    EXPECT_TRUE(has(rules, "win-left"));
    EXPECT_TRUE(has(rules, "x-run"));
    EXPECT_FALSE(has(rules, "finder-enter")); // stands down while typing
    EXPECT_TRUE(has(rules, "finder-f2"));
}

TEST(EffectiveRules, PerAppOverrides) {
    auto p = pcStyle();
    // An override holds a flag that turns the whole app off and a list of rule ids to drop. Here
    // the flag is false, so Terminal loses just ctrl-s and other apps are unaffected.
    p.appOverrides["com.apple.Terminal"] = {false, {"ctrl-s"}};
    EXPECT_FALSE(has(effectiveRules(p, std::nullopt, {}, "com.apple.Terminal", false), "ctrl-s"));
    EXPECT_TRUE(has(effectiveRules(p, std::nullopt, {}, "com.apple.TextEdit", false), "ctrl-s"));

    // With the flag true, rules, remaps and Alt+Tab all go. The user's own remap is added to show
    // that it is dropped along with the built-in one.
    p.appOverrides["com.off"] = {true, {}};
    p.remaps = {{Mods::rightOption, Mods::leftCommand, {}}};
    EXPECT_TRUE(effectiveRules(p, WindowsPrefs(), {}, "com.off", false).empty());
    EXPECT_TRUE(effectiveRemaps(p, "com.off").empty());
    EXPECT_FALSE(altTabOn(p, true, true, "com.off"));
}

// Per app, once the app lists are resolved: Terminal loses the not-terminal
// rules and the Finder and browser ones; Finder keeps its own; another app
// keeps neither Finder's nor the browsers'.
TEST(EffectiveRules, RulesInForcePerApp) {
    const auto p = pcStyle();
    const auto count = [&](const char* app) {
        return buildAppRules(p, std::nullopt, {}, std::string(app), false).rules().size();
    };
    // The counts fit together: Safari has 54 less the 11 Finder rules, TextEdit one fewer than
    // Safari, and Finder 53 because it keeps its 11 but not that one. A new built-in rule changes
    // each count whose app it applies to.
    EXPECT_EQ(count("com.apple.Terminal"), 15u);
    EXPECT_EQ(count("com.apple.finder"), 53u);
    EXPECT_EQ(count("com.apple.Safari"), 43u);
    EXPECT_EQ(count("com.apple.TextEdit"), 42u);

    const AppRules terminal = buildAppRules(p, std::nullopt, {}, "com.apple.Terminal", false);
    // Control+C is still rewritten to Command+C in Terminal, while Control+V passes through
    // untouched because Terminal is on the exclusion list of ctrl-v.
    EXPECT_EQ(
        match(KeyCode::c, Mods::leftControl, terminal.frontmost(), terminal.rulesFor(KeyCode::c)),
        KeyResult(keyresult::Rewrite{KeyCode::c, Mods::leftCommand}));
    EXPECT_EQ(
        match(KeyCode::v, Mods::leftControl, terminal.frontmost(), terminal.rulesFor(KeyCode::v)),
        KeyResult(keyresult::Pass{}));
    EXPECT_EQ(terminal.remaps().size(), 1u);
    const AppRules chrome = buildAppRules(p, std::nullopt, {}, "com.google.Chrome", false);
    EXPECT_TRUE(chrome.remaps().empty());
}

TEST(EffectiveRules, TheMainAppGetsNothingButAltTab) {
    auto p = pcStyle();
    p.userRules = {userRule("mine", KeyRule::Shell{"x"})};
    p.remaps = {{Mods::rightOption, Mods::leftCommand, {}}};
    // Every source is supplied, including a user rule and a user remap, so an empty result shows
    // that the main app is exempt from all of them and not just from the built-in table.
    EXPECT_TRUE(
        effectiveRules(p, WindowsPrefs(), extrasKeyRules(ExtrasPrefs(), true), mainApp, false)
            .empty());
    EXPECT_TRUE(effectiveRemaps(p, mainApp).empty());
    const AppRules set = buildAppRules(p, WindowsPrefs(), {}, mainApp, false);
    EXPECT_TRUE(set.rules().empty());
    EXPECT_TRUE(set.remaps().empty());
    EXPECT_TRUE(altTabOn(p, true, true, mainApp));
    // Switching off the main app by an override does not take Alt+Tab away, unlike for com.off in
    // the test above.
    p.appOverrides[mainApp] = {true, {}};
    EXPECT_TRUE(altTabOn(p, true, true, mainApp));
}

TEST(EffectiveRules, MacLayoutKeepsOnlyTheUserRules) {
    // Relies on the Mac layout being the default. Rule b is disabled by its own flag, so a alone
    // survives, and the window rules and extras passed in are left out as well.
    KeyboardPrefs p;
    p.userRules = {userRule("a", KeyRule::Shell{"x"}), userRule("b", KeyRule::Shell{"y"})};
    p.userRules[1].enabled = false;
    p.remaps = {{Mods::rightOption, Mods::leftCommand, {}}};
    EXPECT_EQ(
        ids(effectiveRules(p, WindowsPrefs(), extrasKeyRules(ExtrasPrefs(), true), "com.x", false)),
        std::vector<std::string>{"a"});
    // Only the user's remap comes back; the built-in one belongs to the PC-style layout.
    EXPECT_EQ(effectiveRemaps(p, "com.x"), p.remaps);
    EXPECT_FALSE(altTabOn(p, true, true, "com.x"));
    EXPECT_TRUE(symbolicHotKeysToDisable(p, WindowsPrefs()).empty());
}

TEST(EffectiveRules, UserRulesByOutputAndGroup) {
    auto p = pcStyle();
    // A rule that acts on windows needs the windows settings even when the user wrote it: with
    // nullopt it is dropped. It counts as a window rule by its output, but not as a key of the
    // windows module.
    const KeyRule window = userRule("w", KeyRule::Window{WindowAction::leftHalf});
    p.userRules = {window};
    EXPECT_FALSE(has(effectiveRules(p, std::nullopt, {}, "com.x", false), "w"));
    EXPECT_TRUE(has(effectiveRules(p, WindowsPrefs(), {}, "com.x", false), "w"));
    EXPECT_TRUE(window.isWindowRule());
    EXPECT_FALSE(window.isWindowsModuleKey());

    // The helper sets no group, so it is the source "karabiner" that ties this rule to the
    // disabled group.
    p.userRules = {userRule("k", KeyRule::Shell{"x"}, "karabiner")};
    p.disabledGroups = {KeyGroup::karabiner};
    EXPECT_FALSE(has(effectiveRules(p, std::nullopt, {}, "com.x", false), "k"));
}

TEST(EffectiveRemaps, UserRemapsThenTheBuiltIn) {
    auto p = pcStyle();
    p.remaps = {{Mods::rightOption, Mods::leftCommand, {}}};
    // The order is checked as well as the content: the user's remap comes before the built-in one.
    // With no frontmost app known, the built-in remap applies despite its exclusion list.
    const auto remaps = effectiveRemaps(p, std::nullopt);
    ASSERT_EQ(remaps.size(), 2u);
    EXPECT_EQ(remaps[0], p.remaps[0]);
    EXPECT_EQ(remaps[1], WindowsDefaults::modifierRemaps()[0]);
}

TEST(AltTab, NeedsTheSwitcherTheAppAndThePCLayout) {
    const auto p = pcStyle();
    EXPECT_TRUE(altTabOn(p, true, true, std::nullopt));
    EXPECT_TRUE(altTabOn(p, true, true, "com.x"));
    EXPECT_FALSE(altTabOn(p, false, true, "com.x"));
    // The running check outranks the exemption of the main app: even with its id in front, there
    // is no Alt+Tab once it has stopped.
    EXPECT_FALSE(altTabOn(p, true, false, mainApp));
}

TEST(SymbolicHotKeys, SetAlgebra) {
    const auto p = pcStyle();
    // All eight ids hang on the winArrows switch: turning it off, or passing no windows settings,
    // leaves the set empty.
    EXPECT_EQ(symbolicHotKeysToDisable(p, WindowsPrefs()),
              (HotKeySet{32, 33, 34, 35, 79, 80, 81, 82}));
    WindowsPrefs noArrows;
    noArrows.winArrows = false;
    EXPECT_TRUE(symbolicHotKeysToDisable(p, noArrows).empty());
    EXPECT_TRUE(symbolicHotKeysToDisable(p, std::nullopt).empty());

    // The recorded list counts only when the two numbers after it are equal. A mismatch such as
    // 999 against 1000, a missing number or a missing list gives an empty set.
    EXPECT_EQ(recordedHotKeys(std::vector<std::int64_t>{32, 79}, 1000, 1000), (HotKeySet{32, 79}));
    EXPECT_TRUE(recordedHotKeys(std::vector<std::int64_t>{32, 79}, 999, 1000).empty());
    EXPECT_TRUE(recordedHotKeys(std::vector<std::int64_t>{32, 79}, std::nullopt, 1000).empty());
    EXPECT_TRUE(recordedHotKeys(std::nullopt, 1000, 1000).empty());
    // Values that do not fit in 32 bits must be left out, not cut down. Truncating 1LL << 40 would
    // give 0 and add an id nobody recorded.
    EXPECT_EQ(recordedHotKeys(std::vector<std::int64_t>{32, 1LL << 40, -(1LL << 40)}, 5, 5),
              HotKeySet{32});

    // Traced through: 32 is only in the first set and the callback accepts it, so it lands in the
    // first result. 79 is only in the second set and lands in the second result. 33 is in both and
    // the callback rejects it, so it appears in the third result alone, next to 32.
    const auto changes =
        hotKeyChanges({32, 33}, {33, 79}, [](std::int32_t id) { return id == 32; });
    EXPECT_EQ(changes, (HotKeyChanges{{32}, {79}, {32, 33}}));
}

namespace {

// Has the same value as mainApp but needs its own name, because both unnamed namespaces in one
// source file are the same scope and a repeated name would not compile.
const std::string inForceMainApp = "uk.co.kestovan.dovrane";

/// A user with the PC-style layout, one rule and one remap of their own,
/// and the keyboard, switcher, windows and extras modules on.
Prefs inForceSettings() {
    Prefs p;
    // Rows of the table below erase entries from this set to switch modules off, while the
    // preferences of those modules stay at their defaults.
    p.enabled = {Module::keyboard, Module::switcher, Module::windows, Module::extras};
    p.keyboard.layout = KeyboardLayout::pcStyle;
    KeyRule mine;
    mine.id = "mine";
    mine.from = KeyCode::k;
    mine.mandatory = {ModReq::control};
    mine.to = KeyRule::Shell{"say hi"};
    p.keyboard.userRules = {mine};
    p.keyboard.remaps = {{Mods::rightOption, Mods::leftCommand, {}}};
    return p;
}

/// What the router gets, in words: the switches on, which of a few telling
/// rules are in force, how many remaps, and how many hot keys stay off.
std::string inForceSummary(const KeySettings& settings, const KeyFacts& facts) {
    const RulesInForce got = rulesInForce(settings, facts);
    std::string out;
    // The names come out in this fixed order with a space after each, and the result is compared
    // as exact text. With just the Win key on and no listed rule in force, the string begins "win
    // | | remaps 0".
    for (const auto& [on, name] : {std::pair{got.winKey, "win"},
                                   {got.buttonKeys, "buttons"},
                                   {got.altTab, "alt-tab"},
                                   {got.altMenu, "alt-menu"},
                                   {got.capture, "capture"}})
        if (on)
            out += std::string(name) + " ";
    out += "|";
    // The ids stand for the different sources: a user rule, a window rule, two extras, a built-in
    // rule and one that belongs to Finder. They are printed in the order of this list, not in
    // order of priority.
    for (const char* id : {"mine", "win-left", "x-run", "x-emoji", "ctrl-c", "finder-enter"})
        for (const KeyRule& r : got.app.rules())
            if (r.id == id) {
                out += std::string(" ") + id;
                // An id is mentioned once, even if several rules in force were to share it.
                break;
            }
    out += " | remaps " + std::to_string(got.app.remaps().size());
    // The hot key count takes the settings and the running flag but not the frontmost app, so it
    // stays at 8 in the rows where rules and remaps are gone because of the app in front.
    out += ", hot keys " + std::to_string(hotKeysInForce(settings, facts.appRunning).size());
    return out;
}

} // namespace

// With these settings and facts, what does the router get?
TEST(RulesInForce, WhatTheRouterGets) {
    struct Row {
        const char* name;
        // Edits the baseline in place. A std::function lets rows hold lambdas of different types,
        // including the capturing ones made by app below.
        std::function<void(Prefs&, KeyFacts&)> change;
        std::string want;
    };
    // The returned lambda keeps the bare pointer, so the text must outlive the table. String
    // literals and the constant inForceMainApp do.
    const auto app = [](const char* bundleID) {
        return [bundleID](Prefs&, KeyFacts& f) { f.frontmost = bundleID; };
    };
    // Each row differs from the baseline by its change, so its text is best read against the first
    // row. Turning the extras off removes both x- rules and the lone Alt. Turning the windows
    // module off removes win-left, capture and the hot keys, whereas switching off only Win+arrows
    // removes win-left and the hot keys but leaves capture on.
    const Row rows[] = {
        {"everything on, TextEdit in front", [](Prefs&, KeyFacts&) {},
         "win buttons alt-tab alt-menu capture | mine win-left x-run x-emoji ctrl-c | remaps 2, "
         "hot keys 8"},
        {"Finder in front", app("com.apple.finder"),
         "win buttons alt-tab alt-menu capture | mine win-left x-run x-emoji ctrl-c finder-enter "
         "| remaps 2, hot keys 8"},
        {"Finder in front while a text field has the focus",
         [](Prefs&, KeyFacts& f) {
             f.frontmost = "com.apple.finder";
             // Differs from the row above by this flag alone, and finder-enter is what drops out.
             f.finderTyping = true;
         },
         "win buttons alt-tab alt-menu capture | mine win-left x-run x-emoji ctrl-c | remaps 2, "
         "hot keys 8"},
        {"Finder in front while the main app's Run box has the keyboard: none of Finder's own",
         [](Prefs& p, KeyFacts& f) {
             // Finder is also switched off by the user here. The full set of rules still comes
             // back, so with the panel holding the keyboard neither Finder's own rules nor its
             // override count.
             p.keyboard.appOverrides["com.apple.finder"] = {true, {}};
             f.frontmost = "com.apple.finder";
             f.appKeyPanel = true;
         },
         "win buttons alt-tab alt-menu capture | mine win-left x-run x-emoji ctrl-c | remaps 2, "
         "hot keys 8"},
        {"the main app in front with its own panel key: only Alt+Tab, keys as typed",
         [](Prefs&, KeyFacts& f) {
             f.frontmost = inForceMainApp;
             f.appKeyPanel = true;
         },
         "win buttons alt-tab capture | | remaps 0, hot keys 8"},
        {"a key panel left behind by a main app that quit counts for nothing",
         [](Prefs&, KeyFacts& f) {
             f.frontmost = "com.apple.finder";
             f.appKeyPanel = true;
             // Once the app is not running the panel flag is ignored, so finder-enter returns.
             // Gone are win-left, x-run, the buttons, Alt+Tab, capture and the hot keys; x-emoji
             // does not need the app and stays.
             f.appRunning = false;
         },
         "win alt-menu | mine x-emoji ctrl-c finder-enter | remaps 2, hot keys 0"},
        {"the main app not running: its window keys, Run box, buttons, switcher and capture go",
         [](Prefs&, KeyFacts& f) { f.appRunning = false; },
         "win alt-menu | mine x-emoji ctrl-c | remaps 2, hot keys 0"},
        {"the main app in front: only Alt+Tab", app(inForceMainApp.c_str()),
         "win buttons alt-tab capture | | remaps 0, hot keys 8"},
        {"the main app in front, switched off by the user too: Alt+Tab stays",
         [](Prefs& p, KeyFacts& f) {
             p.keyboard.appOverrides[inForceMainApp] = {true, {}};
             f.frontmost = inForceMainApp;
         },
         "win buttons alt-tab capture | | remaps 0, hot keys 8"},
        {"the main app in front but not running: no Alt+Tab either",
         [](Prefs&, KeyFacts& f) {
             f.frontmost = inForceMainApp;
             f.appRunning = false;
         },
         "win | | remaps 0, hot keys 0"},
        {"an app switched off: no rule, remap, Alt+Tab or lone Alt",
         [](Prefs& p, KeyFacts& f) {
             // The override does not touch the Win key, the buttons, capture or the hot keys,
             // which remain although the rules and remaps are gone.
             p.keyboard.appOverrides["com.off"] = {true, {}};
             f.frontmost = "com.off";
         },
         "win buttons capture | | remaps 0, hot keys 8"},
        {"an app with one rule off keeps the rest and the lone Alt",
         [](Prefs& p, KeyFacts& f) {
             p.keyboard.appOverrides["com.some"] = {false, {"ctrl-c"}};
             f.frontmost = "com.some";
         },
         "win buttons alt-tab alt-menu capture | mine win-left x-run x-emoji | remaps 2, hot keys "
         "8"},
        {"no frontmost app known", [](Prefs&, KeyFacts& f) { f.frontmost.reset(); },
         "win buttons alt-tab alt-menu capture | mine win-left x-run x-emoji ctrl-c | remaps 2, "
         "hot keys 8"},
        {"the Mac layout: the user's rules and remaps alone",
         [](Prefs& p, KeyFacts&) { p.keyboard.layout = KeyboardLayout::mac; },
         "buttons capture | mine | remaps 1, hot keys 0"},
        {"the switcher module off", [](Prefs& p, KeyFacts&) { p.enabled.erase(Module::switcher); },
         "win buttons alt-menu capture | mine win-left x-run x-emoji ctrl-c | remaps 2, hot keys "
         "8"},
        {"the lone Alt switched off", [](Prefs& p, KeyFacts&) { p.extras.altMenuBar = false; },
         "win buttons alt-tab capture | mine win-left x-run x-emoji ctrl-c | remaps 2, hot keys "
         "8"},
        {"the extras module off", [](Prefs& p, KeyFacts&) { p.enabled.erase(Module::extras); },
         "win buttons alt-tab capture | mine win-left ctrl-c | remaps 2, hot keys 8"},
        {"the windows module off", [](Prefs& p, KeyFacts&) { p.enabled.erase(Module::windows); },
         "win buttons alt-tab alt-menu | mine x-run x-emoji ctrl-c | remaps 2, hot keys 0"},
        {"Win+arrows off", [](Prefs& p, KeyFacts&) { p.windows.winArrows = false; },
         "win buttons alt-tab alt-menu capture | mine x-run x-emoji ctrl-c | remaps 2, hot keys "
         "0"},
    };
    for (const Row& row : rows) {
        // Fresh preferences and facts for each row keep one row's change from leaking into the
        // next.
        Prefs prefs = inForceSettings();
        KeyFacts facts{"com.apple.TextEdit", false, true};
        row.change(prefs, facts);
        // Must follow the change: the modules to run are worked out from the edited preferences,
        // and this is how a module erased by a row reaches the settings.
        const KeySettings settings = KeySettings::of(prefs, modulesToRun(prefs, true));
        EXPECT_EQ(inForceSummary(settings, facts), row.want) << row.name;
    }
}
