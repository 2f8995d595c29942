// The Keyboard page and its sheets over fakes of their services: the rule
// texts, the rule list and its writes, the status line, the rule editor and
// its key recorder, the per-app exceptions and the Karabiner import, over
// the real users' files.

#include "settings/pages/KeyboardPage.h"

#include "../../ui/FakeDesktop.h"
#include "DovraneKit/Product.h"
#include "DovraneKit/RuleDraft.h"
#include "DovraneKit/WindowsDefaults.h"
#include "FakeWorkspace.h"
#include "PagesFixture.h"
#include "RealWorldData.h"
#include "keyboard/views/KeyboardRules.h"
#include "settings/pages/AppExceptionsView.h"
#include "settings/pages/KarabinerImportView.h"
#include "settings/pages/Pages.h"
#include "settings/pages/RuleEditorView.h"
#include "settings/pages/Sheet.h"
#include "ui/Accessible.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <list>
#include <sstream>

namespace dovrane::settings {
namespace {

// Drives the Keyboard page, its sheets and the functions behind them against in-memory fakes, and
// checks both the texts shown and the settings saved. A test prepares the settings record, the
// service flags or the workspace, then calls a function or works a control by its accessible
// title, and reads the outcome from the controls or from prefs.saved. KeyboardPageTest holds the
// shared state, which its services read through lambdas at call time. RuleEditor builds on it with
// a host for the sheet and a list of the rules it saved. Cases without shared state use plain
// TEST.
constexpr std::uint16_t keyR = 15, key3 = 20, keyA = 0, escapeKey = 53;

/// Installed apps by bundle identifier: their display names.
const std::map<std::string, std::string, std::less<>>& installed() {
    // The transparent comparator lets displayName look up a string_view without building a string.
    // Two names are there for edge cases: "TextEdit.app" must be shown without its suffix, and
    // lower-case "things" must sort after the capitals.
    static const std::map<std::string, std::string, std::less<>> apps{
        {"com.apple.finder", "Finder"},        {"com.apple.TextEdit", "TextEdit.app"},
        {"com.apple.Safari", "Safari"},        {"org.zed.Zed", "Zed"},
        {"com.culturedcode.things", "things"},
    };
    return apps;
}

// Answers none for an app that is not installed; the texts then fall back to the bundle
// identifier, as in "Open com.example.gone".
std::optional<std::string> displayName(std::string_view id) {
    const auto it = installed().find(id);
    if (it == installed().end())
        return std::nullopt;
    return it->second;
}

// Adds the keyboard service to the shared fixture. The flags and the Karabiner text are plain
// members, so a test sets them before it makes a page or asks for a status.
class KeyboardPageTest : public pagetests::SettingsPages {
protected:
    KeyboardPageTest() {
        // The base builds its services without a keyboard service, so this must happen before a
        // page is made.
        services.keyboard = &keyboard;
        // With the module off the page disables controls such as "Key layout", so tests start with
        // it on.
        prefs.record.enabled.insert(Module::keyboard);
        // The lambdas capture the fixture, not the flags' values: a test that changes a flag gets
        // the new answer at the next call.
        keyboard.trusted = [this] { return trusted; };
        keyboard.running = [this] { return running; };
        keyboard.needsApproval = [this] { return needsApproval; };
        keyboard.helperTrusted = [this] { return helperTrusted; };
        // The handler is dropped and the token is null, so a flag changed later is not announced
        // to a page that already exists.
        keyboard.observe = [](std::function<void()>) { return std::shared_ptr<void>(); };
        // The workspace names an app by its bundle's file name; a bundle
        // chosen with or without ".app" is the same app.
        workspace.installed.clear();
        for (const auto& [id, name] : installed()) {
            // Safari, for example, is installed as "/Applications/Safari", while the path a file
            // panel returns, "/Applications/Safari.app", leads back to its identifier.
            workspace.installed[id] = "/Applications/" + name;
            workspace.bundles["/Applications/" + name + ".app"] = id;
        }
        keyboard.karabinerSettings = [this] { return karabinerFile; };
        // Fixed answers, and callbacks that ignore their argument: the Finder rows can be shown
        // without touching a real Finder.
        keyboard.finder = [this] {
            ++finderQueries;
            return FinderRowsState{[] { return true; }, [] { return false; }, [](bool) {},
                                   [](bool) {}};
        };
    }

    /// Ended sheets go once the loop turns: before the desktop they were
    /// windows of.
    void TearDown() override {
        // No event loop runs between tests, so objects handed to deleteLater would stay alive.
        // Naming the event type delivers exactly those deletions, while the fixture's members
        // still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Hides the base's page(SettingsTab) and returns the concrete type, because tests call
    // toggleGroup, openImport, editDraft and sheet on it.
    std::unique_ptr<KeyboardPage> page() {
        return std::make_unique<KeyboardPage>(desktop.toolkit, services);
    }
    // Writes straight into the record, past FakePrefs::set: nothing is added to prefs.saved and no
    // observer is told. Use it to prepare a state, so that prefs.saved holds only what the tested
    // code wrote.
    KeyboardPrefs& kb() { return prefs.record.keyboard; }

    KeyboardServices keyboard;
    // These defaults, with the settings not paused, give the status "Running".
    bool trusted = true, running = true, needsApproval = false, helperTrusted = true;
    // The text of the settings file, not its path; none stands for no file.
    std::optional<std::string> karabinerFile;
    int finderQueries = 0;
};

// Control+R locks the screen, in Finder only. Neither the title "Lock" nor the output "Lock
// screen" mentions Finder, which the search test depends on.
KeyRule lockInFinder() {
    KeyRule rule;
    rule.id = "user-lock";
    rule.title = "Lock";
    rule.source = "user";
    rule.from = keyR;
    rule.mandatory = {ModReq::control};
    rule.to = KeyRule::Builtin{KeyAction::lockScreen};
    rule.onlyIn = {AppPattern::exact("com.apple.finder")};
    return rule;
}

TEST(RuleTexts, AppNameOfAPattern) {
    const keyboard::AppNames names = displayName;
    // Anchors go and escaped dots become plain ones. A pattern that stops after an escaped dot
    // gets a star, so "^com\\.jetbrains\\." reads "com.jetbrains.*"; the trailing ".*" of the
    // google pattern is kept as written, hence its two dots. A name replaces the identifier only
    // when the app is installed, so Terminal keeps its identifier.
    const std::pair<const char*, const char*> cases[] = {
        {"^com\\.jetbrains\\.", "com.jetbrains.*"},
        {"^com\\.google\\..*$", "com.google..*"},
        {"^com\\.apple\\.TextEdit$", "TextEdit"},
        {"^com\\.apple\\.Terminal$", "com.apple.Terminal"},
        {"com.apple.Safari", "Safari"},
        {"org.nobody.*", "org.nobody.*"},
    };
    for (const auto& [pattern, want] : cases)
        EXPECT_EQ(keyboard::appName(pattern, names), want) << pattern;
}

TEST(RuleTexts, ALineNamesTheKeysTheOutputAndTheApps) {
    const keyboard::AppNames names = displayName;
    KeyRule rule = lockInFinder();
    // The flag picks the PC-style wording: the same Control modifier reads "Win" with it and
    // "Control" without. The stored rule does not change.
    EXPECT_EQ(keyboard::ruleLine(rule, true, names), "Win+R → Lock screen · only in Finder");
    EXPECT_EQ(keyboard::ruleLine(rule, false, names), "Control+R → Lock screen · only in Finder");
    // An exact pattern is shown by the app's name, but a prefix pattern stays a pattern even
    // though org.zed.Zed is installed. Apps are joined with commas, the two conditions with a
    // middle dot.
    rule.notIn = {AppPattern::exact("com.apple.Safari"), "^org\\.zed\\."};
    EXPECT_EQ(keyboard::conditionText(rule, names), "only in Finder · not in Safari, org.zed.*");

    // A key sequence is joined with commas, and the side of a modifier is not shown: left Command
    // reads "Cmd". An app that is not installed is named by its identifier.
    const std::pair<KeyRule::Output, const char*> outputs[] = {
        {KeyRule::Keys{{{keyA, Mods::leftCommand}, {keyR, Mods{}}}}, "Cmd+A, R"},
        {KeyRule::OpenApp{"com.apple.TextEdit"}, "Open TextEdit"},
        {KeyRule::OpenApp{"com.example.gone"}, "Open com.example.gone"},
        {KeyRule::Shell{"say hi"}, "Run “say hi”"},
    };
    for (const auto& [output, want] : outputs)
        EXPECT_EQ(keyboard::outputText(output, names), want) << want;
}

TEST(RuleTexts, SearchingFinderMatchesTheWholeFinderGroupAndBlanksMatchAll) {
    const keyboard::AppNames names = displayName;
    int finderRules = 0;
    for (const KeyRule& rule : WindowsDefaults::rules()) {
        if (rule.shownGroup() != KeyGroup::finder)
            continue;
        ++finderRules;
        EXPECT_TRUE(keyboard::ruleMatches(rule, "finder", true, names)) << rule.id;
        EXPECT_TRUE(keyboard::ruleMatches(rule, " \t ", true, names)) << rule.id;
    }
    // Without this count the loop would pass even if it found no Finder rule to check.
    EXPECT_GT(finderRules, 0);
    EXPECT_FALSE(keyboard::ruleMatches(lockInFinder(), "finder", true, names))
        << "conditions are not searched";
}

TEST_F(KeyboardPageTest, SwitchingAGroupOffRemovesEveryCopyThenAppendsIt) {
    kb().disabledGroups = {KeyGroup::finder, KeyGroup::text, KeyGroup::finder};
    keyboardWrites::setGroupOn(prefs, KeyGroup::finder, false);
    // FakePrefs ignores a write equal to the record, so two saves appear only because Finder was
    // already listed: {finder, text, finder} becomes {text}, then {text, finder}. Starting from
    // {text}, the removal would save nothing.
    ASSERT_EQ(prefs.saved.size(), 2u);
    EXPECT_EQ(prefs.saved[0].keyboard.disabledGroups, std::vector{KeyGroup::text});
    EXPECT_EQ(prefs.saved[1].keyboard.disabledGroups,
              (std::vector{KeyGroup::text, KeyGroup::finder}));
    keyboardWrites::setGroupOn(prefs, KeyGroup::finder, true);
    EXPECT_EQ(prefs.saved.back().keyboard.disabledGroups, std::vector{KeyGroup::text});
}

TEST_F(KeyboardPageTest, TheLayoutPickerWritesTheLayoutThenClearsTheSwapsOnce) {
    const auto shown = page();
    ASSERT_TRUE(ui::actOnControl(*shown, "Key layout", "PC-style (Ctrl, Win, Alt)"));
    ASSERT_EQ(prefs.saved.size(), 1u) << "no swaps to clear: the second write saves nothing";
    EXPECT_EQ(prefs.record.keyboard.layout, KeyboardLayout::pcStyle);

    // Placed in the record directly, so that clearing now has something to change. The layout is
    // PC-style already.
    kb().customSwaps = {ModifierSwap{}};
    keyboardWrites::usePCStyleSwaps(prefs);
    EXPECT_TRUE(prefs.record.keyboard.customSwaps.empty());
}

TEST_F(KeyboardPageTest, AStoredUserRuleWithoutSourceIsTheUsersOwn) {
    // Read as a stored rule is: a rule without "source" reads "windows".
    KeyRule mine = lockInFinder();
    // A title of its own makes the control "More for Mine" easy to find below.
    mine.title = "Mine";
    Json written = Codec<KeyRule>::encode(mine);
    written.erase("source");
    const KeyRule stored = Codec<KeyRule>::decode(written);
    // Guards the premise: if a missing source decoded to something else, the checks below would no
    // longer cover this case.
    ASSERT_EQ(stored.source, "windows");
    kb().userRules = {stored};
    const auto groups = ruleGroups(kb(), "", {KeyGroup::user}, displayName);
    const auto user = std::ranges::find(groups, KeyGroup::user, &RuleGroupState::group);
    ASSERT_NE(user, groups.end());
    ASSERT_EQ(user->shown.size(), 1u);
    EXPECT_FALSE(user->shown[0].builtIn);

    // For a rule the user owns, the switch must land on the rule's own enabled flag, and its id
    // must stay out of disabledRules.
    keyboardWrites::setRuleOn(prefs, user->shown[0], false);
    EXPECT_FALSE(prefs.record.keyboard.userRules[0].enabled);
    EXPECT_TRUE(prefs.record.keyboard.disabledRules.empty());

    // The page offers Edit and Delete for it.
    const auto shown = page();
    shown->toggleGroup(KeyGroup::user);
    EXPECT_TRUE(control(*shown, "More for Mine").has_value());
}

TEST_F(KeyboardPageTest, ASearchOpensOnlyMatchingGroupsCountsWholeGroupsAndHidesFinderRows) {
    kb().layout = KeyboardLayout::pcStyle;
    const auto closed = ruleGroups(kb(), "", {KeyGroup::window, KeyGroup::finder}, displayName);
    const auto finder = std::ranges::find(closed, KeyGroup::finder, &RuleGroupState::group);
    ASSERT_NE(finder, closed.end());
    EXPECT_TRUE(finder->finderRows);
    // The group's total without a search, kept to compare with the total while searching.
    const int finderCount = finder->of;

    const auto found = ruleGroups(kb(), "lock screen", {}, displayName);
    // An empty result would make the loop below pass without checking a thing.
    ASSERT_FALSE(found.empty());
    for (const RuleGroupState& group : found) {
        EXPECT_TRUE(group.expanded);
        EXPECT_FALSE(group.shown.empty());
        EXPECT_FALSE(group.finderRows);
    }
    const auto finderSearched = ruleGroups(kb(), "finder", {}, displayName);
    const auto again = std::ranges::find(finderSearched, KeyGroup::finder, &RuleGroupState::group);
    ASSERT_NE(again, finderSearched.end());
    // The counts cover the whole group rather than the matches; on equals the total because no
    // rule is switched off here.
    EXPECT_EQ(again->of, finderCount);
    EXPECT_EQ(again->on, finderCount);
    EXPECT_FALSE(again->finderRows);
}

TEST_F(KeyboardPageTest, TheMacLayoutDisablesTheBuiltInGroupsOnly) {
    kb().layout = KeyboardLayout::mac;
    kb().userRules = {lockInFinder()};
    for (const RuleGroupState& group : ruleGroups(kb(), "", {}, displayName)) {
        // The user, karabiner and rectangle groups keep a working switch under the Mac layout; the
        // remaining ones are disabled and count no rule as on.
        const bool builtIn = group.group != KeyGroup::user && group.group != KeyGroup::karabiner &&
                             group.group != KeyGroup::rectangle;
        EXPECT_EQ(group.switchDisabled, builtIn) << rawValue(group.group);
        if (builtIn) {
            EXPECT_EQ(group.on, 0) << rawValue(group.group);
        }
    }
    const auto shown = page();
    EXPECT_TRUE(shows(*shown, "The Windows shortcuts need the PC-style key layout; your own "
                              "rules work with either."));
}

TEST_F(KeyboardPageTest, TheStatusLineTakesTheFirstStateThatApplies) {
    struct Row {
        bool trusted, paused, running, approval, helper;
        std::string text;
    };
    // The columns are trusted, paused, running, approval and helper. The first three rows leave
    // later problems standing, so they prove the order: in the first all five states are bad, yet
    // missing Accessibility wins. The fourth and fifth rows have a single problem each, and the
    // last has none.
    const Row rows[] = {
        {false, true, false, true, false, Product::name() + " needs Accessibility"},
        {true, true, false, true, false, "Paused. Resume it in General."},
        {true, false, false, true, false, "Starting…"},
        {true, false, true, true, true, Product::name() + " Keys needs your OK in Login Items"},
        {true, false, true, false, false, Product::name() + " Keys needs Accessibility"},
        {true, false, true, false, true, "Running"},
    };
    for (const Row& row : rows) {
        trusted = row.trusted;
        running = row.running;
        needsApproval = row.approval;
        helperTrusted = row.helper;
        prefs.record.paused = row.paused;
        EXPECT_EQ(statusLineText(keyboardPageStatus(prefs.record, keyboard)), row.text);
    }
}

TEST_F(KeyboardPageTest, SwitchingTheKeyboardOnBringsUpSetupWhileTheHelperIsUntrusted) {
    // The fixture switched the module on; it has to be off before the page is made, so that the
    // click turns it on.
    prefs.record.enabled.erase(Module::keyboard);
    helperTrusted = false;
    const auto shown = page();
    EXPECT_FALSE(control(*shown, "Key layout")->enabled);
    ASSERT_TRUE(ui::actOnControl(*shown, "Windows keyboard"));
    EXPECT_TRUE(prefs.record.enabled.contains(Module::keyboard));
    // Only the helper can be the cause, since trusted is still true from the fixture.
    EXPECT_EQ(setupShown, 1);
    // Asked of the same page object, so the page must have refreshed itself after the save.
    EXPECT_TRUE(control(*shown, "Key layout")->enabled);
}

// The rule editor and its key recorder.

class RuleEditor : public KeyboardPageTest {
protected:
    // The caller owns the sheet and must let it go before host; a local in a test does, as fixture
    // members outlive the test body. Each saved rule lands in saves, so an empty list proves that
    // nothing was saved.
    std::unique_ptr<Sheet> editor(const RuleDraft& draft, bool pcStyle) {
        auto sheet = makeRuleEditor(desktop.toolkit, workspace, draft, pcStyle,
                                    [this](const KeyRule& rule) { saves.push_back(rule); });
        host.resize(760, 528);
        sheet->present(host);
        return sheet;
    }
    /// The recorder titled `title` takes the next key.
    void record(Sheet& sheet, const std::string& title, std::uint16_t code, std::uint64_t flags) {
        // A failing ASSERT returns from this helper only, and the calling test runs on.
        ASSERT_TRUE(ui::actOnControl(sheet, title));
        // Shows that the recorder is listening before the key is sent.
        ASSERT_EQ(control(sheet, title)->value, "Press keys…");
        // False would mean that no monitor took the key.
        ASSERT_TRUE(desktop.pressCaughtKey(code, flags));
    }

    QWidget host;
    std::vector<KeyRule> saves;
};

TEST_F(RuleEditor, AFreshDraftShowsNoProblemButCannotBeSaved) {
    const auto sheet = editor(RuleDraft::newDraft(), true);
    EXPECT_FALSE(control(*sheet, "Save")->enabled);
    EXPECT_EQ(control(*sheet, "Shortcut")->value, "Record");
    // Save is off for want of a shortcut, but the reason is held back while the draft is
    // untouched.
    EXPECT_FALSE(shows(*sheet, "Record a shortcut."));
    EXPECT_EQ(sheet->findChild<QLineEdit*>()->placeholderText().toStdString(), "New rule");
}

TEST_F(RuleEditor, WinAndADigitBelongToTheTaskbarOnlyWithThePCLayout) {
    for (const bool pcStyle : {true, false}) {
        auto sheet = editor(RuleDraft::newDraft(), pcStyle);
        // Control+3 is the same key press in both rounds; only the PC-style layout reads it as
        // Win+3.
        record(*sheet, "Shortcut", key3, Mods::controlFlag);
        // The action and command are filled in so that the digit is the one thing left that could
        // keep Save off.
        ASSERT_TRUE(ui::actOnControl(*sheet, "Does", "Run shell command"));
        ASSERT_TRUE(ui::actOnControl(*sheet, "Command", "date"));
        EXPECT_EQ(shows(*sheet, "Win+1…9 belong to the taskbar."), pcStyle);
        EXPECT_EQ(control(*sheet, "Save")->enabled, !pcStyle);
    }
}

TEST_F(RuleEditor, ABlankNameSavesTheDefaultTitleAndCancelNeverSaves) {
    {
        // The block destroys the first sheet before the second is presented in the same host.
        const auto sheet = editor(RuleDraft::newDraft(), true);
        record(*sheet, "Shortcut", keyR, Mods::controlFlag);
        ASSERT_TRUE(ui::actOnControl(*sheet, "Does", "Run shell command"));
        ASSERT_TRUE(ui::actOnControl(*sheet, "Command", "date"));
        ASSERT_TRUE(ui::actOnControl(*sheet, "Name", "   "));
        // The draft is complete here, as the same steps followed by Save show below, so the empty
        // list is due to Cancel alone.
        ASSERT_TRUE(ui::actOnControl(*sheet, "Cancel"));
        EXPECT_TRUE(sheet->ended());
        EXPECT_TRUE(saves.empty());
    }
    const auto sheet = editor(RuleDraft::newDraft(), true);
    record(*sheet, "Shortcut", keyR, Mods::controlFlag);
    ASSERT_TRUE(ui::actOnControl(*sheet, "Does", "Run shell command"));
    ASSERT_TRUE(ui::actOnControl(*sheet, "Command", "date"));
    ASSERT_TRUE(ui::actOnControl(*sheet, "Name", "   "));
    ASSERT_TRUE(ui::actOnControl(*sheet, "Save"));
    ASSERT_EQ(saves.size(), 1u);
    // A name of blanks counts as none. The title is then built from the shortcut and the output:
    // "Win+R", an arrow and "Run “date”".
    EXPECT_EQ(saves[0].title, "Win+R → Run “date”");
    EXPECT_EQ(saves[0].to, KeyRule::Output(KeyRule::Shell{"date"}));
    EXPECT_TRUE(sheet->ended());
}

TEST_F(RuleEditor, TheRecorderTakesEscapeAndKeepsTheSidesOfTheKeysToSend) {
    const auto sheet = editor(RuleDraft::newDraft(), false);
    record(*sheet, "Shortcut", escapeKey, 0);
    EXPECT_FALSE(sheet->ended()) << "Escape was recorded, not a cancel";
    EXPECT_EQ(control(*sheet, "Shortcut")->value, "Change");

    // A second click stops without a report.
    ASSERT_TRUE(ui::actOnControl(*sheet, "Keys"));
    ASSERT_TRUE(ui::actOnControl(*sheet, "Keys"));
    EXPECT_EQ(control(*sheet, "Keys")->value, "Record");
    EXPECT_FALSE(desktop.pressCaughtKey(keyA, 0)) << "no monitor left";

    // The general flags say that Shift and Command are down, and the side bits say which: the
    // right Shift and the left Command. Both sides must survive into the saved key.
    record(*sheet, "Keys", keyA,
           Mods::shiftFlag | Mods::commandFlag | Mods::rightShiftBit | Mods::leftCommandBit);
    // No action was picked: a new draft starts out sending keys, so a shortcut and the keys to
    // send are enough to save it.
    ASSERT_TRUE(ui::actOnControl(*sheet, "Save"));
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].from, escapeKey);
    EXPECT_EQ(saves[0].to,
              KeyRule::Output(KeyRule::Key{keyA, Mods{Mods::rightShift, Mods::leftCommand}}));
}

// Per-app exceptions.

TEST_F(KeyboardPageTest, ExceptionWritesFollowTheTable) {
    const std::string app = "com.apple.Safari";
    // An added app starts with all shortcuts off, the first field; the second lists rules switched
    // off one by one.
    appExceptions::add(prefs, app);
    EXPECT_EQ(kb().appOverrides.at(app), (AppKeyOverride{true, {}}));
    appExceptions::setAllOff(prefs, app, false);
    appExceptions::setRuleOn(prefs, app, "win-e", false);
    appExceptions::setRuleOn(prefs, app, "win-d", false);
    // Switching the same rule off again must leave a single copy, here behind win-d.
    appExceptions::setRuleOn(prefs, app, "win-e", false);
    EXPECT_EQ(kb().appOverrides.at(app).disabledRules,
              (std::vector<std::string>{"win-d", "win-e"}));
    appExceptions::done(prefs, app);
    EXPECT_TRUE(kb().appOverrides.contains(app)) << "two shortcuts off stay";
    appExceptions::setRuleOn(prefs, app, "win-d", true);
    appExceptions::setRuleOn(prefs, app, "win-e", true);
    appExceptions::done(prefs, app);
    EXPECT_FALSE(kb().appOverrides.contains(app)) << "nothing off goes at Done";
    // The app has no entry at this point, and the call creates one even though it switches nothing
    // off.
    appExceptions::setAllOff(prefs, app, false);
    EXPECT_EQ(kb().appOverrides.at(app), AppKeyOverride{}) << "created with nothing off";
    appExceptions::remove(prefs, app);
    EXPECT_TRUE(kb().appOverrides.empty());
}

TEST_F(KeyboardPageTest, ChoosingAnAppThatHasAnExceptionKeepsItAndOpensItsSheet) {
    kb().appOverrides["com.apple.Safari"] = {false, {"win-e", "win-d"}};
    // What the faked file panel returns. Safari has an exception and Zed has none, so one choice
    // covers both keeping and adding.
    workspace.chosen =
        std::vector<std::string>{"/Applications/Safari.app", "/Applications/Zed.app"};
    const auto shown = page();
    // Taken after the page is made, so that only writes caused by the choice are counted.
    const std::size_t before = prefs.saved.size();
    ASSERT_TRUE(ui::actOnControl(*shown, "Choose from Applications…"));
    EXPECT_EQ(kb().appOverrides.at("com.apple.Safari"),
              (AppKeyOverride{false, {"win-e", "win-d"}}));
    EXPECT_EQ(kb().appOverrides.at("org.zed.Zed"), (AppKeyOverride{true, {}}));
    EXPECT_EQ(prefs.saved.size(), before + 1) << "only Zed was written";
    ASSERT_NE(shown->sheet(), nullptr);
    EXPECT_TRUE(shows(*shown->sheet(), "Zed")) << "the sheet of the last app chosen";
    ASSERT_EQ(workspace.panels.size(), 1u);
    EXPECT_TRUE(workspace.panels[0].multiple);
}

TEST_F(KeyboardPageTest, TheSheetListsTheRulesInForceWithoutTheWindowKeys) {
    kb().userRules = {lockInFinder()};
    kb().layout = KeyboardLayout::mac;
    // Under the Mac layout the built-in rules are not in force, which leaves just the user's rule.
    EXPECT_EQ(appExceptions::rulesHere(prefs.record), std::vector{lockInFinder()});

    kb().layout = KeyboardLayout::pcStyle;
    kb().appOverrides["com.apple.Safari"] = {false, {"win-e"}};
    const std::vector<KeyRule> here = appExceptions::rulesHere(prefs.record);
    // More than one rule shows that built-in rules are present, so the none_of check below has
    // something to look at.
    ASSERT_GT(here.size(), 1u);
    EXPECT_EQ(here.front(), lockInFinder());
    EXPECT_TRUE(std::ranges::none_of(here, &KeyRule::isWindowsModuleKey));

    const auto shown = page();
    ASSERT_TRUE(ui::actOnControl(*shown, "Safari"));
    ASSERT_NE(shown->sheet(), nullptr);
    // The rule is on because Safari's list names only win-e. It is listed although it applies only
    // in Finder: rulesHere gets the settings, not the app.
    EXPECT_EQ(control(*shown->sheet(), "Lock")->value, "1");
    EXPECT_EQ(control(*shown->sheet(), "All Windows shortcuts off here")->value, "0");
}

TEST_F(KeyboardPageTest, ExceptionsAreListedByNameInCodePointOrderWithTheirSummaries) {
    // The unknown app sorts by its identifier, so the names compared are Safari, Zed,
    // com.example.nothing and things. An order that ignored case would put com.example.nothing
    // first and Zed last.
    kb().appOverrides = {{"com.culturedcode.things", {false, {"a", "b", "c"}}},
                         {"org.zed.Zed", {false, {"gone"}}},
                         {"com.apple.Safari", {true, {}}},
                         {"com.example.nothing", {}}};
    EXPECT_EQ(appExceptions::listedApps(kb(), displayName),
              (std::vector<std::string>{"com.apple.Safari", "org.zed.Zed", "com.example.nothing",
                                        "com.culturedcode.things"}))
        << "Safari, Zed, com.example.nothing, things: capitals first";
    // All off wins over single rules, and one rule takes the singular. A summary counts the listed
    // ids without looking up their rules.
    const std::pair<AppKeyOverride, const char*> summaries[] = {
        {{true, {"a"}}, "All shortcuts off"},
        {{false, {"a", "b", "c"}}, "3 shortcuts off"},
        {{false, {"gone"}}, "1 shortcut off"},
        {{}, "Nothing off"},
    };
    for (const auto& [exception, want] : summaries)
        EXPECT_EQ(appExceptions::summary(exception), want);
}

// Karabiner import, over the real users' files.

std::string contents(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an
    // empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(KarabinerImportSheet, StartsOnTheFirstSelectedProfileElseTheFirst) {
    DOVRANE_REAL_WORLD_FOLDER(folder, "karabiner");
    const std::string twoProfiles =
        contents(folder / "flunderpero-two-profiles-dvorak-variables.json");
    KarabinerImportState state;
    state.load(twoProfiles, KeyboardPrefs{}, {});
    EXPECT_EQ(state.profiles, (std::vector<std::string>{"Default profile", "MacBookPro Dvorak"}));
    EXPECT_EQ(state.profile, "MacBookPro Dvorak");

    // With no selection the first profile is used, and with two the first selected one. In the
    // third case the first selected profile has a number for a name: the answer falls back to A
    // and does not move on to C. Text that is not JSON gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"profiles":[{"name":"A"},{"name":"B"}]})", "A"},
        {R"({"profiles":[{"name":"A"},{"name":"B","selected":true},{"name":"C","selected":true}]})",
         "B"},
        {R"({"profiles":[{"name":"A"},{"name":7,"selected":true},{"name":"C","selected":true}]})",
         "A"},
        {"not json", ""},
    };
    for (const auto& [file, want] : cases)
        EXPECT_EQ(startingProfile(std::string(file), KarabinerImport::profiles(file)), want)
            << file;
}

TEST(KarabinerImportSheet, ImportWritesExactlyThePreviewAndNothingWhenNothingChanges) {
    DOVRANE_REAL_WORLD_FOLDER(folder, "karabiner");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json")
            continue;
        ++files;
        pagetests::FakePrefs prefs;
        KarabinerImportState state;
        state.load(contents(entry.path()), prefs.record.keyboard, {});
        ASSERT_TRUE(state.preview.has_value()) << entry.path();
        // A file that would change nothing has no import to check.
        if (!state.canImport(prefs.record.keyboard))
            continue;
        // Copied before the import, so the comparison does not depend on what importInto does to
        // the state.
        const KarabinerPreview preview = *state.preview;
        const Prefs before = prefs.record;
        state.importInto(prefs);
        ASSERT_EQ(prefs.saved.size(), 1u) << entry.path();
        EXPECT_EQ(prefs.record.keyboard, preview.merged) << entry.path();
        // Putting the old keyboard settings back into a copy leaves any other changed field as a
        // difference.
        Prefs rest = prefs.record;
        rest.keyboard = before.keyboard;
        EXPECT_EQ(rest, before) << "only the keyboard settings change";

        // A second look finds everything imported: Import stays off.
        KarabinerImportState again;
        again.load(contents(entry.path()), prefs.record.keyboard, {});
        EXPECT_FALSE(again.canImport(prefs.record.keyboard)) << entry.path();
    }
    // Fails when the folder holds no JSON file, where the loop alone would pass.
    EXPECT_GT(files, 0);
}

TEST_F(KeyboardPageTest, TheImportSheetSaysWhenThereIsNoFile) {
    const auto shown = page();
    shown->openImport();
    ASSERT_NE(shown->sheet(), nullptr);
    EXPECT_TRUE(shows(*shown->sheet(),
                      "No Karabiner profiles found in ~/.config/karabiner/karabiner.json."));
    EXPECT_FALSE(control(*shown->sheet(), "Import")->enabled);
    ASSERT_TRUE(ui::actOnControl(*shown->sheet(), "Cancel"));
    // The page lets go of the sheet at once, even if the object itself is deleted later.
    EXPECT_EQ(shown->sheet(), nullptr);
    EXPECT_TRUE(prefs.saved.empty());
}

/// The page and its three sheets drawn, with what a person sees on them:
/// written to $DOVRANE_PICTURES (the README's pictures) when it is set.
TEST_F(KeyboardPageTest, ThePageAndItsSheetsAreDrawn) {
    kb().layout = KeyboardLayout::pcStyle;
    kb().userRules = {lockInFinder()};
    kb().appOverrides["com.apple.Safari"] = {false, {"win-e", "win-d", "win-r"}};
    kb().appOverrides["com.apple.TextEdit"] = {true, {}};
    DOVRANE_REAL_WORLD_FOLDER(folder, "karabiner");
    karabinerFile = contents(folder / "wookayin-v2-frontmost-app-home-end-device-mods.json");
    // Null when the variable is unset: the views are still drawn and checked, but no file is
    // written.
    const char* out = std::getenv("DOVRANE_PICTURES");
    auto save = [out](QWidget& view, const char* name) {
        // Grows the view to its size hint where it is smaller and never shrinks it, so the width
        // of 556 set for the page is a minimum.
        view.resize(view.size().expandedTo(view.sizeHint()));
        // Laid out as the loop would before the window is drawn.
        QCoreApplication::processEvents();
        const QImage image = view.grab().toImage();
        EXPECT_FALSE(image.isNull()) << name;
        if (out) {
            EXPECT_TRUE(image.save(QString(out) + "/" + name)) << name;
        }
    };
    const auto shown = page();
    shown->toggleGroup(KeyGroup::window);
    shown->toggleGroup(KeyGroup::finder);
    shown->toggleGroup(KeyGroup::user);
    // Must follow the toggles, because the rows of the opened groups add to the height.
    shown->resize(556, shown->widget()->sizeHint().height());
    QCoreApplication::processEvents();
    save(*shown->widget(), "keyboard-page.png");

    RuleDraft draft(lockInFinder());
    shown->editDraft(draft);
    ASSERT_NE(shown->sheet(), nullptr);
    save(*shown->sheet(), "keyboard-rule-editor.png");
    // Closes this sheet so that sheet() answers with the next one; the same goes for the import
    // sheet below.
    ASSERT_TRUE(ui::actOnControl(*shown->sheet(), "Cancel"));

    shown->openImport();
    ASSERT_NE(shown->sheet(), nullptr);
    save(*shown->sheet(), "keyboard-karabiner-import.png");
    ASSERT_TRUE(ui::actOnControl(*shown->sheet(), "Cancel"));

    ASSERT_TRUE(ui::actOnControl(*shown, "Safari"));
    ASSERT_NE(shown->sheet(), nullptr);
    save(*shown->sheet(), "keyboard-app-exception.png");
}

} // namespace
} // namespace dovrane::settings
