/*
 * Checks how preferences are read from JSON, written back and turned into the set of modules to
 * run. Reading is forgiving: a bad member falls back to its default while its neighbours load, and
 * the result says what was lost through a backup text, a lossy flag and a list of dropped paths.
 * Writing is checked by round trips and by comparing the direct writer with the text of the
 * encoded tree. One record with altered fields feeds both, so its coverage decides how much those
 * tests can notice.
 */
#include "DovraneKit/Prefs.h"

#include "DovraneKit/KarabinerImport.h"
#include "RealWorldData.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace dovrane;

namespace {

using Modules = EnumSet<Module>;

Prefs::Loaded load(std::string_view text) {
    return Prefs::load(text);
}

/// A record with every field changed from its default.
Prefs everythingChanged() {
    // The round trip, byte comparison and member tests build on this record. A new preference
    // needs a non-default value here, or they cannot notice that it is left out of reading or
    // writing.
    Prefs p;
    p.enabled = {Module::keyboard, Module::quitOnClose, Module::switcher,
                 Module::previews, Module::extras,      Module::menuBar};
    p.paused = true;

    TaskbarPrefs& t = p.taskbar;
    t.excluded = {"com.example.hidden"};
    t.pinned = {"com.apple.Safari", "com.apple.mail"};
    t.height = 40.5;
    t.combine = CombineMode::always;
    t.hideDock = false;
    t.keepWindowsClear = false;
    t.displays = BarDisplays::main;
    t.position = BarPosition::top;
    t.showLabels = false;
    t.minButtonWidth = 60;
    t.maxButtonWidth = 240;
    t.smallIcons = true;
    t.badges = false;
    t.startButton = false;
    t.winKeyStart = false;
    t.showDesktopButton = false;
    t.peek = false;
    t.trayApps = false;
    t.battery = false;
    t.sound = false;
    t.bluetooth = false;
    t.clock = false;
    t.calendarOnClick = false;
    t.clockStyle = ClockStyle::timeAndDate;
    t.use24Hour = false;
    t.glass = true;
    t.autoHide = true;
    t.buttonsOn = ButtonsOn::all;
    t.notifications = true;
    t.quickLaunch = {"/Applications", "/Users/me/notes.txt"};
    t.theme = BarTheme::xp;

    KeyboardPrefs& k = p.keyboard;
    k.layout = KeyboardLayout::pcStyle;
    // The repeated id is kept in the list, so the round trip also shows that duplicates survive
    // and order is not lost to a set.
    k.disabledRules = {"win-e", "win-e"};
    k.disabledGroups = {KeyGroup::finder, KeyGroup::text};
    KeyRule rule;
    rule.id = "user-1";
    rule.title = "Open notes";
    rule.from = KeyCode::n;
    rule.mandatory = {ModReq::control};
    rule.to = KeyRule::OpenApp{"com.apple.Notes"};
    rule.notIn = {"com\\.apple\\.Terminal"};
    rule.source = "user";
    rule.group = KeyGroup::user;
    k.userRules = {rule};
    // Covers both shapes of an override: the flag set with no rule ids, and the flag clear with
    // one id listed.
    k.appOverrides = {{"com.apple.Terminal", AppKeyOverride{true, {}}},
                      {"com.example.game", AppKeyOverride{false, {"ctrl-c"}}}};
    k.customSwaps = {ModifierSwap{HIDUsage::leftCommand, HIDUsage::leftControl}};
    k.remaps = {ModifierRemap{Mods::leftControl, Mods::leftCommand, {"vim"}}};

    p.quit = QuitPrefs{QuitMode::onlyListed, {"com.a"}, {"com.b"}};
    // With designated initialisers, a member not named here silently keeps its default, so new
    // ones must be added by hand. The names must also stay in declaration order.
    p.windows = WindowsPrefs{.winArrows = false,
                             .cycleDisplays = false,
                             .minimiseAll = false,
                             .minimiseOthers = false,
                             .windowMenu = false,
                             .dragSnap = false,
                             .shake = true,
                             .greenButton = false,
                             .doubleClick = false,
                             .fitFill = false,
                             .linearPointer = true};
    p.extras = ExtrasPrefs{.runBox = false,
                           .powerMenu = false,
                           .emoji = false,
                           .altMenuBar = false,
                           .printScreen = false,
                           .taskView = true,
                           .settingsKey = false,
                           .searchKey = false,
                           .clipboardKey = false,
                           .desktops = false};
    p.menuBar = MenuBarPrefs{true, 0.75, true, 42};
    p.menuBarIcon = false;
    p.sendCrashReports = false;
    return p;
}

} // namespace

TEST(Module, CasesInOrderRoundTrip) {
    const auto cases = allCases<Module>();
    // The loop indexes names by the position of each case, so a differing count must end the test
    // before it reads past the array.
    ASSERT_EQ(cases.size(), 8u);
    // These strings are also what the saved enabled list holds, so renaming one changes how
    // existing files are read.
    const std::array<std::string_view, 8> names{"taskbar",  "keyboard", "quitOnClose", "switcher",
                                                "previews", "windows",  "extras",      "menuBar"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rawValue(cases[i]), names[i]);
        EXPECT_EQ(fromRaw<Module>(names[i]), cases[i]);
    }
    EXPECT_EQ(fromRaw<Module>("Taskbar"), std::nullopt);
}

TEST(Prefs, FreshDiffersFromPlainDefaultsInThreeFields) {
    Prefs expected;
    // Plain defaults enable the taskbar alone; a fresh record adds windows and extras.
    expected.enabled = {Module::taskbar, Module::windows, Module::extras};
    expected.taskbar.combine = CombineMode::whenFull;
    expected.taskbar.notifications = true;
    EXPECT_EQ(Prefs::fresh(), expected);
    EXPECT_NE(Prefs::fresh(), Prefs());
}

TEST(Prefs, LoadWithoutDataGivesFreshDefaults) {
    // Having no data at all is the only input here that yields the fresh record. It is not a loss:
    // no backup, no flag, no dropped paths.
    EXPECT_EQ(Prefs::load(std::nullopt), (Prefs::Loaded{Prefs::fresh(), std::nullopt, false, {}}));
}

TEST(Prefs, LoadOfUnreadableDocumentsGivesPlainDefaultsAndBackup) {
    // Valid JSON that is not an object fails just like broken syntax, trailing text after an
    // object, or bytes that are not UTF-8. Empty text counts as an unreadable document too, unlike
    // the absent data in the test above.
    for (std::string_view text : {"[]", "\"prefs\"", "42", "null", "not json", "",
                                  "{\"paused\":", "{\"a\":1}x", "\xff\xfe{}"}) {
        const auto loaded = load(text);
        EXPECT_EQ(loaded.prefs, Prefs()) << text;
        // The backup is the input byte for byte. For empty text it is therefore an empty string,
        // not nullopt.
        EXPECT_EQ(loaded.backup, std::string(text)) << text;
        EXPECT_TRUE(loaded.lossy) << text;
    }
}

TEST(Prefs, LoadOfEmptyObjectGivesPlainDefaults) {
    EXPECT_EQ(load("{}"), (Prefs::Loaded{Prefs(), std::nullopt, false, {}}));
    // An unknown member and a null one are both treated as absent, so neither raises the lossy
    // flag.
    EXPECT_EQ(load(R"({"future":{"x":1},"menuBarIcon":null})"),
              (Prefs::Loaded{Prefs(), std::nullopt, false, {}}));
}

TEST(Prefs, VersionIsNeverRead) {
    for (std::string_view text : {R"({"version":7})", R"({"version":"x"})", R"({"paused":true})"}) {
        const auto loaded = load(text);
        // A stored 7 or a string is ignored without being reported as a loss, and the record is
        // written as version 2 again.
        EXPECT_EQ(loaded.prefs.version, 2) << text;
        EXPECT_FALSE(loaded.lossy) << text;
        EXPECT_EQ(encode(loaded.prefs)["version"], 2);
    }
}

TEST(Prefs, EnabledIsReadAsNames) {
    struct Case {
        // Only the value of the enabled member; the loop wraps it in an object.
        const char* json;
        Modules enabled;
        bool lossy;
    };
    // An unknown name is skipped and a repeated one collapses, neither being a loss. A value of
    // the wrong type, or a single element that is not a string, rejects the whole list:
    // ["windows",3] gives the default taskbar, not windows. Null leaves the default without a
    // loss, while an empty list really means no modules.
    const Case cases[]{
        {R"(["taskbar","tray","windows","windows"])", {Module::taskbar, Module::windows}, false},
        {R"([])", {}, false},
        {R"(["Taskbar"])", {}, false},
        {R"(["menuBar","quitOnClose"])", {Module::menuBar, Module::quitOnClose}, false},
        {R"("taskbar")", {Module::taskbar}, true},
        {R"(["windows",3])", {Module::taskbar}, true},
        {R"({"windows":true})", {Module::taskbar}, true},
        {R"(null)", {Module::taskbar}, false},
    };
    for (const Case& c : cases) {
        const auto loaded = load(std::string(R"({"enabled":)") + c.json + "}");
        EXPECT_EQ(loaded.prefs.enabled, c.enabled) << c.json;
        EXPECT_EQ(loaded.lossy, c.lossy) << c.json;
        // A backup belongs to documents that cannot be read as a whole; a bad member sets only the
        // flag.
        EXPECT_EQ(loaded.backup, std::nullopt) << c.json;
    }
}

TEST(Prefs, AnUnreadableMemberKeepsItsDefaultAndTheRestLoads) {
    // Four members have the wrong type: taskbar, paused, windows and sendCrashReports, where 0
    // does not pass for false. The other three must still take effect.
    const auto loaded = load(R"({"taskbar":5,"paused":"yes","menuBarIcon":false,
                                 "windows":[],"quit":{"mode":"onlyListed"},
                                 "sendCrashReports":0,"enabled":["keyboard"]})");
    Prefs expected;
    expected.menuBarIcon = false;
    expected.quit.mode = QuitMode::onlyListed;
    expected.enabled = {Module::keyboard};
    EXPECT_EQ(loaded.prefs, expected);
    EXPECT_EQ(loaded.backup, std::nullopt);
    EXPECT_TRUE(loaded.lossy);
}

TEST(Prefs, OneUnreadableElementLosesItsListButIsReported) {
    // The whole rule list falls back, as the rule says; the flag tells the
    // store to keep the user's bytes before it writes over them.
    const auto loaded = load(R"({"paused":true,"keyboard":{"layout":"pcStyle",
        "userRules":[{"id":"broken"}],"disabledRules":["win-e"]}})");
    EXPECT_TRUE(loaded.prefs.paused);
    EXPECT_EQ(loaded.prefs.keyboard.layout, KeyboardLayout::pcStyle);
    EXPECT_EQ(loaded.prefs.keyboard.disabledRules, std::vector<std::string>{"win-e"});
    EXPECT_TRUE(loaded.prefs.keyboard.userRules.empty());
    EXPECT_EQ(loaded.backup, std::nullopt);
    EXPECT_TRUE(loaded.lossy);

    // A map behaves like a list: one entry that is not an override record empties the whole map.
    const auto nested = load(R"({"keyboard":{"appOverrides":{"com.a":true}}})");
    EXPECT_TRUE(nested.prefs.keyboard.appOverrides.empty());
    EXPECT_TRUE(nested.lossy);
}

TEST(Prefs, WhatCannotBeReadIsNamedByItsPath) {
    // Paths are joined with dots and stop at the member: the bad element in disabledGroups is
    // reported without its index.
    auto dropped = load(R"({"enabled":"keyboard","keyboard":{"layout":5,"disabledGroups":[1]},
                            "taskbar":{"pinned":"com.a"},"paused":true})")
                       .dropped;
    // Sorting keeps the test independent of the order in which members are read.
    std::ranges::sort(dropped);
    EXPECT_EQ(dropped, (std::vector<std::string>{"enabled", "keyboard.disabledGroups",
                                                 "keyboard.layout", "taskbar.pinned"}));
    EXPECT_EQ(load(R"({"paused":true})").dropped, std::vector<std::string>{});
}

TEST(Prefs, NonFiniteNumbersCountAsNoNumber) {
    // 1e400 and -1e999 are valid JSON syntax but lie outside the range of a double. Each costs
    // only its own field: height returns to 32 and hoverDelay to 0.2, while pinned and rehideAfter
    // beside them load.
    const auto loaded = load(R"({"taskbar":{"height":1e400,"pinned":["com.a"]},
                                 "menuBar":{"hoverDelay":-1e999,"rehideAfter":30},
                                 "paused":true})");
    EXPECT_EQ(loaded.backup, std::nullopt);
    EXPECT_TRUE(loaded.lossy);
    EXPECT_EQ(loaded.prefs.taskbar.height, 32.0);
    EXPECT_EQ(loaded.prefs.taskbar.pinned, std::vector<std::string>{"com.a"});
    EXPECT_EQ(loaded.prefs.menuBar, (MenuBarPrefs{false, 0.2, false, 30}));
    EXPECT_TRUE(loaded.prefs.paused);
    // JSON has no way to write infinity, so one that slipped through loading would get in the way
    // of the next save.
    EXPECT_TRUE(writeJson(encode(loaded.prefs)));
}

TEST(Prefs, WritesElevenMembersAndReadsBackEqual) {
    for (const Prefs& p : {Prefs(), Prefs::fresh(), everythingChanged()}) {
        const Json j = encode(p);
        // The version plus the ten members that everythingChanged sets. Unset or default values
        // are written too, since the plain defaults give the same count.
        EXPECT_EQ(j.size(), 11u);
        const auto text = writeJson(j);
        ASSERT_TRUE(text);
        const auto loaded = Prefs::load(*text);
        // Comparing the whole result also proves that reading our own output reports no loss and
        // no dropped path.
        EXPECT_EQ(loaded, (Prefs::Loaded{p, std::nullopt, false, {}}));
    }
    EXPECT_EQ(encode(Prefs())["enabled"], Json::parse(R"(["taskbar"])"));
    Prefs none;
    none.enabled = {};
    // An empty set must be written as an empty list. Were it left out, the next load would fall
    // back to the default and switch the taskbar on again.
    EXPECT_EQ(encode(none)["enabled"], Json::array());
    // Unknown members are not carried along, so saving a loaded document discards them.
    EXPECT_FALSE(encode(load(R"({"extra":1})").prefs).contains("extra"));
}

// A save writes the text directly; it must be the very text the tree gives,
// byte for byte, for every kind of document.
TEST(Prefs, ASaveWritesTheTreesTextByteForByte) {
    // Compares two overloads: one writes from the record, the other from the encoded tree. A
    // failed assertion leaves only this lambda, so later records are still compared.
    const auto same = [](const Prefs& p, const std::string& what) {
        const auto direct = writeJson(p);
        ASSERT_TRUE(direct) << what;
        EXPECT_EQ(*direct, writeJson(encode(p))) << what;
    };
    same(Prefs(), "defaults");
    same(Prefs::fresh(), "fresh");
    same(everythingChanged(), "everything changed");

    // A heavy user's: many rules of every kind of output, per-app
    // exceptions, names that need escaping.
    Prefs heavy = everythingChanged();
    heavy.taskbar.use24Hour = true;
    // The quotes and the newline in the shell command need escaping in JSON. The last output is a
    // key without modifiers, in contrast to the first.
    const std::vector<KeyRule::Output> outputs{
        KeyRule::Key{KeyCode::c, Mods::leftCommand | Mods::leftShift},
        KeyRule::Keys{{KeyStroke{KeyCode::a, Mods::leftCommand}, KeyStroke{KeyCode::c, Mods()}}},
        KeyRule::OpenApp{"com.apple.Notes"}, KeyRule::Shell{"open ~/\"Read me\".txt\n"},
        KeyRule::Key{KeyCode::escape, Mods()}};
    // The remainders vary the optional parts from rule to rule. Rule 21, for instance, has the
    // title with accents and a tab, is enabled, sends the key sequence at index 1, comes from
    // "user", and keeps the default group because 21 divides by 3.
    for (int i = 0; i < 300; ++i) {
        KeyRule r;
        r.id = "user-" + std::to_string(i);
        r.title =
            i % 7 == 0 ? "R\u00e8gle \u2318\t" + std::to_string(i) : "Rule " + std::to_string(i);
        r.from = static_cast<std::uint16_t>(i % 60);
        r.enabled = i % 5 != 0;
        r.mandatory = {ModReq::control, ModReq::shift};
        r.optional = OptionalMods::any;
        r.to = outputs[i % outputs.size()];
        r.onlyIn = {"com\\.example\\.app" + std::to_string(i % 20)};
        r.notIn = {"com\\.apple\\.Terminal", "^org\\.vim"};
        r.source = i % 2 ? "user" : "karabiner";
        if (i % 3)
            r.group = KeyGroup::user;
        heavy.keyboard.userRules.push_back(std::move(r));
    }
    // These keys differ from the two already in the record, so the map grows to 102 overrides.
    for (int i = 0; i < 100; ++i)
        heavy.keyboard.appOverrides["com.example.app" + std::to_string(i)] =
            AppKeyOverride{i % 3 == 0, {"win-e", "ctrl-c"}};
    same(heavy, "heavy");

    // Real users' rules, as imported.
    const auto withImport = [](const KarabinerImport::Result& r) {
        // Only rules, remaps and swaps come from the import; everything else stays as in a fresh
        // record.
        Prefs p = Prefs::fresh();
        p.keyboard.userRules = r.rules;
        p.keyboard.remaps = r.remaps;
        p.keyboard.customSwaps = r.swaps;
        return p;
    };
    const auto readFile = [](const std::filesystem::path& path) {
        // Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields
        // empty text, not an error.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const auto own = std::filesystem::path(DOVRANE_TEST_DATA) / "karabiner/every-reason.json";
    const std::string ownText = readFile(own);
    for (const std::string& profile : KarabinerImport::profiles(ownText))
        same(withImport(KarabinerImport::rules(ownText, profile)), own.filename().string());

    DOVRANE_REAL_WORLD_FOLDER(folder, "karabiner");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string text = readFile(entry.path());
        // One file can hold several profiles, so each is imported by itself and named in the
        // failure message.
        for (const std::string& profile : KarabinerImport::profiles(text))
            same(withImport(KarabinerImport::rules(text, profile)),
                 entry.path().filename().string() + " / " + profile);
    }
}

TEST(Prefs, EveryMemberIsRead) {
    const Prefs changed = everythingChanged();
    // Each member of the changed record, put into the defaults on its own,
    // gives a record unequal to the defaults.
    const Json all = encode(changed);
    for (const auto& [key, value] : all.items()) {
        // Version is ignored on reading, so it could not make the decoded record differ.
        if (key == "version")
            continue;
        Json one = encode(Prefs());
        one[key] = value;
        EXPECT_NE(decode<Prefs>(one), Prefs()) << key;
    }
    // The loop swaps whole members and would not show one nested field missing from the
    // comparison. This changes a single field to check that equality sees it.
    Prefs a, b;
    b.taskbar.use24Hour = false;
    EXPECT_NE(a, b);
}

TEST(ModulesToRun, FollowsTrustPauseKeyboardAndTaskbar) {
    struct Case {
        const char* name;
        Modules enabled;
        KeyboardLayout layout;
        // Trust is passed beside the record, as it is not a stored preference.
        bool trusted;
        bool paused;
        Modules run;
    };
    const Modules all{Module::taskbar,  Module::keyboard, Module::quitOnClose, Module::switcher,
                      Module::previews, Module::windows,  Module::extras,      Module::menuBar};
    // Without trust, or while paused, nothing runs whatever is enabled. Previews need the taskbar,
    // and switcher and extras need the keyboard module. The switcher also needs the PC layout:
    // with the Mac layout it is dropped while taskbar, keyboard and previews stay. Extras are not
    // enabled in the Mac case, so these rows don't settle that combination.
    const Case cases[]{
        {"untrusted", all, KeyboardLayout::pcStyle, false, false, {}},
        {"paused", all, KeyboardLayout::pcStyle, true, true, {}},
        {"everything", all, KeyboardLayout::pcStyle, true, false, all},
        {"no keyboard, no taskbar",
         {Module::switcher, Module::extras, Module::previews},
         KeyboardLayout::pcStyle,
         true,
         false,
         {}},
        {"keyboard with PC layout",
         {Module::keyboard, Module::switcher, Module::extras, Module::previews},
         KeyboardLayout::pcStyle,
         true,
         false,
         {Module::keyboard, Module::switcher, Module::extras}},
        {"keyboard with Mac layout",
         {Module::taskbar, Module::keyboard, Module::switcher, Module::previews},
         KeyboardLayout::mac,
         true,
         false,
         {Module::taskbar, Module::keyboard, Module::previews}},
        {"nothing enabled", {}, KeyboardLayout::pcStyle, true, false, {}},
    };
    // The enabled set only limits what may run; modulesToRun narrows it by the other three inputs.
    for (const Case& c : cases) {
        Prefs p;
        p.enabled = c.enabled;
        p.keyboard.layout = c.layout;
        p.paused = c.paused;
        EXPECT_EQ(modulesToRun(p, c.trusted), c.run) << c.name;
    }
}
