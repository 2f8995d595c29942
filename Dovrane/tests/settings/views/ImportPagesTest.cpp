// The Windows, Quit on close and Menu bar pages over fakes of their
// services: what each import takes into the settings record and in how
// many saves, the line it leaves, and the controls that follow the record
// and the modules.

#include "DovraneKit/Product.h"
#include "PagesFixture.h"
#include "settings/pages/MenuBarPage.h"
#include "settings/pages/QuitOnClosePage.h"
#include "settings/pages/WindowsPage.h"

#include <algorithm>

namespace dovrane::settings {
namespace {

using pagetests::SettingsPages;

// A rule with just the two fields an import looks at: the source decides whether it is replaced,
// and the identifier lets the test recognise it. The rest keep their defaults.
KeyRule ruleFrom(const std::string& id, const std::string& source) {
    KeyRule rule;
    rule.id = id;
    rule.source = source;
    return rule;
}

// The identifiers in stored order, so comparing them checks the order of the rules as well as
// which ones are left.
std::vector<std::string> ruleIds(const Prefs& p) {
    std::vector<std::string> ids;
    for (const KeyRule& rule : p.keyboard.userRules)
        ids.push_back(rule.id);
    return ids;
}

// Rules whose source is "rectangle" go, the others keep their order, and the imported ones follow
// at the end: u1, r1, k1, r2 with Ra and Rb becomes u1, k1, Ra, Rb. An import with no rules still
// removes the earlier ones.
TEST_F(SettingsPages, ARectangleImportReplacesOnlyEarlierRectangleRulesInOneSave) {
    struct Row {
        const char* name;
        std::vector<KeyRule> before;
        // Filled below as the rules, the repeat setting if there is one, and the names of what was
        // skipped. Without a repeat setting cycleDisplays keeps its value; otherwise it takes the
        // imported one.
        RectangleImport imported;
        bool cycleBefore;
        std::vector<std::string> want;
        // The count picks the word: "1 shortcut", but "0 shortcuts" and "2 shortcuts". The skipped
        // names are added only when there are some.
        const char* line;
        bool cycleAfter;
    };
    const std::vector<KeyRule> mixed{ruleFrom("u1", "user"), ruleFrom("r1", "rectangle"),
                                     ruleFrom("k1", "karabiner"), ruleFrom("r2", "rectangle")};
    const Row rows[] = {
        {"two rules, two skipped",
         mixed,
         {{ruleFrom("Ra", "rectangle"), ruleFrom("Rb", "rectangle")}, std::nullopt, {"A", "B"}},
         true,
         {"u1", "k1", "Ra", "Rb"},
         "Imported 2 shortcuts. Skipped: A, B.",
         true},
        {"one rule, repeat setting off",
         mixed,
         {{ruleFrom("Ra", "rectangle")}, false, {}},
         true,
         {"u1", "k1", "Ra"},
         "Imported 1 shortcut.",
         false},
        {"nothing usable still clears the earlier import",
         mixed,
         {{}, std::nullopt, {"Todo mode"}},
         false,
         {"u1", "k1"},
         "Imported 0 shortcuts. Skipped: Todo mode.",
         false},
        {"repeat setting on",
         {},
         {{ruleFrom("Ra", "rectangle")}, true, {}},
         false,
         {"Ra"},
         "Imported 1 shortcut.",
         true},
    };
    for (const Row& row : rows) {
        // The rows share one record, so it starts afresh each time; otherwise the last row's rules
        // and save count would carry over.
        prefs.record = Prefs::fresh();
        prefs.record.keyboard.userRules = row.before;
        prefs.record.windows.cycleDisplays = row.cycleBefore;
        prefs.saves = 0;
        EXPECT_EQ(takeRectangleImport(prefs, row.imported), row.line) << row.name;
        EXPECT_EQ(ruleIds(prefs.record), row.want) << row.name;
        EXPECT_EQ(prefs.record.windows.cycleDisplays, row.cycleAfter) << row.name;
        // The rules and the repeat setting change together in one save, so an observer never sees
        // one without the other.
        EXPECT_EQ(prefs.saves, 1) << row.name;

        // Again: the same rules, so nothing more to save.
        takeRectangleImport(prefs, row.imported);
        EXPECT_EQ(ruleIds(prefs.record), row.want) << row.name;
        EXPECT_EQ(prefs.saves, 1) << row.name;
    }

    // No settings at all is not the same as an import without rules: the record is left alone and
    // the count stays at 1 from the last row.
    EXPECT_EQ(importRectangle(prefs, std::nullopt),
              "Rectangle’s settings weren’t found on this Mac.");
    EXPECT_EQ(prefs.saves, 1);
}

TEST_F(SettingsPages, TheRectangleRowShowsTheImportUntilThePageIsMadeAgain) {
    const auto windows = page(SettingsTab::windows);
    // Nothing is stored for Rectangle yet, so the page asks for its domain, reports that it found
    // nothing and saves nothing.
    ASSERT_TRUE(ui::actOnControl(*windows, "Import Rectangle’s Settings"));
    EXPECT_EQ(apps.exported, std::vector<std::string>{"com.knollsoft.Rectangle"});
    EXPECT_TRUE(shows(*windows, "Rectangle’s settings weren’t found on this Mac."));
    EXPECT_EQ(prefs.saves, 0);

    // Rectangle with nothing set of its own: its built-in shortcuts.
    apps.domains["com.knollsoft.Rectangle"] = PlistMap{{"launchOnLogin", true}};
    ASSERT_TRUE(ui::actOnControl(*windows, "Import Rectangle’s Settings"));
    EXPECT_EQ(prefs.saves, 1);
    const std::vector<KeyRule>& rules = prefs.record.keyboard.userRules;
    // Checked first because all_of is true for an empty list and would pass with no rules
    // imported.
    ASSERT_FALSE(rules.empty());
    EXPECT_TRUE(
        std::ranges::all_of(rules, [](const KeyRule& r) { return r.source == "rectangle"; }));
    const std::string line = "Imported " + std::to_string(rules.size()) + " shortcuts.";
    // Only the start is compared, since a list of skipped names may follow the count.
    EXPECT_TRUE(valueOf(*windows, "Rectangle").starts_with(line)) << valueOf(*windows, "Rectangle");

    // The result line belongs to the page and is not in the record, so a newly made page shows the
    // description again.
    EXPECT_TRUE(shows(*page(SettingsTab::windows), "Bring over Rectangle’s shortcuts."));
}

// A greyed control shows and keeps its stored value. Turning Snap off and on again must not switch
// Next display back on.
TEST_F(SettingsPages, NextDisplayGreysWithSnapAndKeepsItsValue) {
    prefs.record.windows.cycleDisplays = false;
    const auto windows = page(SettingsTab::windows);
    EXPECT_TRUE(enabled(*windows, "Next display"));

    ASSERT_TRUE(ui::actOnControl(*windows, "Snap and maximise", "0"));
    EXPECT_FALSE(enabled(*windows, "Next display"));
    EXPECT_FALSE(ui::actOnControl(*windows, "Next display")) << "not operable while greyed";
    EXPECT_EQ(valueOf(*windows, "Next display"), "0");

    ASSERT_TRUE(ui::actOnControl(*windows, "Snap and maximise", "1"));
    EXPECT_TRUE(enabled(*windows, "Next display"));
    EXPECT_EQ(valueOf(*windows, "Next display"), "0");
    // One save for each change of Snap; the refused action on the greyed control adds none.
    EXPECT_EQ(prefs.saves, 2);
    EXPECT_FALSE(prefs.record.windows.cycleDisplays);
}

// The line needs two things at once: the green button option on and its tap refused. Each is
// switched in turn, and the line must go as soon as either no longer holds.
TEST_F(SettingsPages, TheOrangeLineShowsWhileTheGreenButtonWaitsForItsTap) {
    const std::string waiting =
        "Waiting for Accessibility: macOS hasn’t let " + Product::name() + " watch clicks yet.";
    const auto windows = page(SettingsTab::windows);
    EXPECT_FALSE(shows(*windows, waiting));
    greenButtonRefused.set(true);
    EXPECT_TRUE(shows(*windows, waiting));
    ui::actOnControl(*windows, "Green button maximises", "0");
    EXPECT_FALSE(shows(*windows, waiting)) << "the option off hides it while still refused";
    ui::actOnControl(*windows, "Green button maximises", "1");
    // The option is on again here, so only the lifted refusal can hide the line.
    greenButtonRefused.set(false);
    EXPECT_FALSE(shows(*windows, waiting));
}

// With the module off and the app paused, the page's own switches still work and write to the
// record. Changing them must not turn the module on, which only the "Windows" switch does.
TEST_F(SettingsPages, TheWindowsSwitchesAreIndependentOfTheModuleAndOfPause) {
    prefs.record.enabled = {};
    prefs.record.paused = true;
    const auto windows = page(SettingsTab::windows);
    EXPECT_TRUE(shows(*windows, Product::name() +
                                    " is paused. Resume it from the menu-bar icon or General."));
    EXPECT_EQ(valueOf(*windows, "Windows"), "0");
    ASSERT_TRUE(ui::actOnControl(*windows, "Shake", "1"));
    ASSERT_TRUE(ui::actOnControl(*windows, "Linear pointer", "1"));
    EXPECT_TRUE(prefs.record.windows.shake);
    EXPECT_TRUE(prefs.record.windows.linearPointer);
    // Still empty after two changes, so neither switch enabled a module by itself.
    EXPECT_TRUE(prefs.record.enabled.empty());
    ASSERT_TRUE(ui::actOnControl(*windows, "Windows", "1"));
    EXPECT_EQ(prefs.record.enabled, EnumSet<Module>{Module::windows});
    // One save each for Shake, Linear pointer and Windows.
    EXPECT_EQ(prefs.saves, 3);
}

// Fields read in the order hover, delay, hide again, interval. An interval of 0 is not taken and
// becomes 15, a delay given as the text "0.5" is read as a number, and 20 is kept although the
// picker doesn't offer it.
TEST_F(SettingsPages, AnIceImportReplacesTheWholeMenuBarRecord) {
    struct Row {
        const char* name;
        PlistMap ice;
        MenuBarPrefs want;
    };
    const Row rows[] = {
        {"no interval", PlistMap{{"RehideInterval", 0}}, {false, 0.2, false, 15}},
        {"a text delay and an interval off the picker",
         PlistMap{{"ShowOnHoverDelay", "0.5"}, {"RehideInterval", 20}},
         {false, 0.5, false, 20}},
        {"everything",
         PlistMap{{"ShowOnHover", true},
                  {"ShowOnHoverDelay", 1.0},
                  {"AutoRehide", true},
                  {"RehideInterval", 30}},
         {true, 1.0, true, 30}},
    };
    for (const Row& row : rows) {
        // What Ice lacks comes from the import's defaults, not from before.
        prefs.record.menuBar = {true, 3.0, true, 60};
        prefs.saves = 0;
        EXPECT_EQ(importIce(prefs, row.ice), "Imported Ice’s hover and hide-again settings.")
            << row.name;
        // The record held true, 3.0, true and 60 before, so any field the import failed to replace
        // would show up here.
        EXPECT_EQ(prefs.record.menuBar, row.want) << row.name;
        EXPECT_EQ(prefs.saves, 1) << row.name;
    }
    // Without Ice's settings only the message changes; the one save counted is the last row's.
    EXPECT_EQ(importIce(prefs, std::nullopt), "Ice’s settings weren’t found on this Mac.");
    EXPECT_EQ(prefs.saves, 1);
}

TEST_F(SettingsPages, AfterShowsOnlyWhileHidingAgainAndAnOffListValueSelectsNothing) {
    const auto menuBar = page(SettingsTab::menuBar);
    // The control is absent, not greyed, while hiding again is off.
    EXPECT_FALSE(control(*menuBar, "After"));
    ASSERT_TRUE(ui::actOnControl(*menuBar, "Hide them again automatically", "1"));
    EXPECT_EQ(valueOf(*menuBar, "After"), "15 seconds");
    ASSERT_TRUE(ui::actOnControl(*menuBar, "After", "5 seconds"));
    EXPECT_EQ(prefs.record.menuBar.rehideAfter, 5);
    // One save for turning the option on and one for picking 5 seconds.
    EXPECT_EQ(prefs.saves, 2);

    apps.domains["com.jordanbaird.Ice"] = PlistMap{{"AutoRehide", true}, {"RehideInterval", 20}};
    ASSERT_TRUE(ui::actOnControl(*menuBar, "Import Ice’s Settings"));
    EXPECT_EQ(prefs.saves, 3);
    // The stored 20 matches none of the picker's choices, so it has no selection and reads as
    // empty.
    EXPECT_EQ(valueOf(*menuBar, "After"), "");
    // Tells the page of a change although the record is the same. The picker reads 20 again, and
    // having no selection must not turn into a write that replaces it.
    prefs.observers.tell();
    EXPECT_EQ(prefs.record.menuBar.rehideAfter, 20) << "shown, not written back";
    EXPECT_EQ(prefs.saves, 3);
    EXPECT_TRUE(shows(*menuBar, "Imported Ice’s hover and hide-again settings."));
    EXPECT_TRUE(
        shows(*page(SettingsTab::menuBar), "Bring over Ice's hover and hide-again settings."));
}

TEST_F(SettingsPages, TheNotchRowNamesWhatTheModuleFoundAsOneList) {
    const auto menuBar = page(SettingsTab::menuBar);
    // With nothing found the row is not shown at all.
    EXPECT_FALSE(shows(*menuBar, "Behind the notch when shown"));
    // The page is already open, so this also checks that it follows the module's finding without
    // being made again.
    behindNotch.set({"Dropbox", "Slack", "1Password"});
    EXPECT_TRUE(shows(*menuBar, "Behind the notch when shown"));
    EXPECT_TRUE(shows(*menuBar, "Dropbox, Slack and 1Password"));
    // US English puts a comma before the last "and", unlike the fixture's starting locale. A new
    // page is made to pick up the change.
    apps.localeIdentifier = "en_US";
    EXPECT_TRUE(shows(*page(SettingsTab::menuBar), "Dropbox, Slack, and 1Password"));

    ASSERT_TRUE(ui::actOnControl(*menuBar, "Menu Bar Settings…"));
    EXPECT_EQ(apps.opened,
              std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.ControlCenter-Settings.extension"});
    // Opening the system's own settings leaves the record as it was.
    EXPECT_EQ(prefs.saves, 0);
}

} // namespace
} // namespace dovrane::settings

namespace dovrane::settings {
namespace {

using pagetests::SettingsPages;

// Ostrafel's list goes into the list of the mode it names, and the other mode's list stays as it
// was. A missing mode ends as exceptListed and a missing list as empty.
TEST_F(SettingsPages, AnOstrafelImportSavesTheModeThenThatModesListAndNamesTheApps) {
    struct Row {
        const char* name;
        PlistMap ostrafel;
        QuitPrefs want;
        // One save for the mode if it differs and one for the list: going from exceptListed to
        // onlyListed takes two, while a new list under the same mode takes one.
        int saves;
        const char* line;
    };
    // The second app is not installed, so the line has to name it by its identifier.
    const PlistValue::Array two{"com.apple.TextEdit", "com.example.gone"};
    const Row rows[] = {
        {"only two apps",
         PlistMap{{"mode", "onlyListed"}, {"list", two}},
         {QuitMode::onlyListed, {"com.apple.Safari"}, {"com.apple.TextEdit", "com.example.gone"}},
         2,
         "Imported: only TextEdit and com.example.gone."},
        {"nothing set",
         PlistMap{{"other", 1}},
         {QuitMode::exceptListed, {}, {"com.apple.Mail"}},
         1,
         "Imported: all apps, no exceptions."},
        {"only, with an empty list",
         PlistMap{{"mode", "onlyListed"}, {"list", PlistValue::Array{}}},
         {QuitMode::onlyListed, {"com.apple.Safari"}, {}},
         2,
         "Imported: only listed apps, and Ostrafel’s list was empty."},
        {"all but three",
         PlistMap{{"mode", "exceptListed"},
                  {"list",
                   PlistValue::Array{"com.apple.TextEdit", "com.apple.Mail", "com.apple.Notes"}}},
         {QuitMode::exceptListed,
          {"com.apple.TextEdit", "com.apple.Mail", "com.apple.Notes"},
          {"com.apple.Mail"}},
         1,
         "Imported: all apps except TextEdit, Mail and Notes."},
    };
    // Installed so that the line can call them Mail and Notes instead of showing their
    // identifiers.
    workspace.installed["com.apple.Mail"] = "/Applications/Mail.app";
    workspace.installed["com.apple.Notes"] = "/Applications/Notes.app";
    for (const Row& row : rows) {
        // Set directly, without a save, so the observer added below hears nothing but the import.
        prefs.record.quit = {QuitMode::exceptListed, {"com.apple.Safari"}, {"com.apple.Mail"}};
        prefs.saves = 0;
        std::vector<QuitMode> modes;
        // Notes the mode in force at each save. The returned value is kept for as long as the row
        // runs, and it is destroyed before the vector its callback fills.
        const auto heard = prefs.observe([&] { modes.push_back(prefs.record.quit.mode); });
        EXPECT_EQ(importOstrafel(prefs, row.ostrafel, workspace, apps), row.line) << row.name;
        EXPECT_EQ(prefs.record.quit, row.want) << row.name;
        EXPECT_EQ(prefs.saves, row.saves) << row.name;
        // Every save must already see the new mode. With the list saved first, the rows that
        // change the mode would start with the old one.
        EXPECT_EQ(modes, std::vector<QuitMode>(static_cast<std::size_t>(row.saves), row.want.mode))
            << row.name << ": the mode is saved first";
    }
    prefs.saves = 0;
    EXPECT_EQ(importOstrafel(prefs, std::nullopt, workspace, apps),
              "Ostrafel’s settings weren’t found on this Mac.");
    EXPECT_EQ(prefs.saves, 0);
}

// Each mode has a list of its own, and picking a mode changes which one is shown and edited
// without moving entries between them.
TEST_F(SettingsPages, TheModePickerShowsEachModesOwnListAndMergesNone) {
    prefs.record.quit = {QuitMode::exceptListed, {"com.apple.Safari"}, {"com.apple.TextEdit"}};
    const auto quit = page(SettingsTab::quitOnClose);
    EXPECT_EQ(valueOf(*quit, "Which apps"), "All apps except…");
    EXPECT_TRUE(shows(*quit, "Never quit"));
    EXPECT_TRUE(shows(*quit, "Safari"));

    ASSERT_TRUE(ui::actOnControl(*quit, "Which apps", "Only these apps"));
    EXPECT_TRUE(shows(*quit, "Quit only these"));
    EXPECT_TRUE(shows(*quit, "TextEdit"));
    EXPECT_FALSE(shows(*quit, "Safari"));
    EXPECT_EQ(prefs.record.quit.exceptApps, std::vector<std::string>{"com.apple.Safari"});
    EXPECT_EQ(prefs.record.quit.onlyApps, std::vector<std::string>{"com.apple.TextEdit"});

    // Works on the list now shown, so TextEdit leaves onlyApps while Safari stays in exceptApps.
    ASSERT_TRUE(ui::actOnControl(*quit, "Remove TextEdit"));
    EXPECT_TRUE(shows(*quit, "None yet."));
    ui::actOnControl(*quit, "Which apps", "All apps except…");
    EXPECT_EQ(prefs.record.quit, (QuitPrefs{QuitMode::exceptListed, {"com.apple.Safari"}, {}}));
    // Mode, removal, mode again: three changes with one save each.
    EXPECT_EQ(prefs.saves, 3);
}

TEST_F(SettingsPages, TheOstrafelRowShowsItsLineAndThePageFollowsTheImport) {
    // On from the start, so that turning the switch off at the end is a real change.
    prefs.record.enabled.insert(Module::quitOnClose);
    apps.domains["uk.co.kestovan.ostrafel"] =
        PlistMap{{"mode", "onlyListed"}, {"list", PlistValue::Array{"com.apple.TextEdit"}}};
    const auto quit = page(SettingsTab::quitOnClose);
    EXPECT_TRUE(shows(*quit, "Bring over Ostrafel’s mode and app list."));
    ASSERT_TRUE(ui::actOnControl(*quit, "Import Ostrafel’s Settings"));
    EXPECT_EQ(valueOf(*quit, "Ostrafel"), "Imported: only TextEdit.");
    // The same page, not a new one, has moved to the imported mode and its list.
    EXPECT_EQ(valueOf(*quit, "Which apps"), "Only these apps");
    EXPECT_TRUE(shows(*quit, "Quit only these"));

    // Off: the module stops, the lists stay.
    ASSERT_TRUE(ui::actOnControl(*quit, "Quit on close", "0"));
    EXPECT_FALSE(prefs.record.enabled.contains(Module::quitOnClose));
    EXPECT_EQ(prefs.record.quit.onlyApps, std::vector<std::string>{"com.apple.TextEdit"});
}

} // namespace
} // namespace dovrane::settings
