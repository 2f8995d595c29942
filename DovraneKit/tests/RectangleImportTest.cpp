/*
 * Feeds defaults domains to rectangleImport and checks the key rules, the skipped texts and the
 * display cycling it returns. The helpers build shortcut entries, find a rule by its id and turn
 * an exported JSON file back into a domain. Many cases set a single key and let the default
 * shortcuts fill the other rows: 14 in the standard set, 19 or 20 in the alternate one. A count
 * one below that therefore means a dropped row, not a replaced one. The last two tests run whole
 * settings of real users through the same path.
 */
#include "DovraneKit/RectangleImport.h"

#include "DovraneKit/Json.h"
#include "RealWorldData.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>

using namespace dovrane;

namespace {

// Keeps the order of the rules, so a comparison checks their sequence as well as their presence.
std::vector<std::string> ids(const RectangleImport& r) {
    std::vector<std::string> out;
    for (const auto& rule : r.rules)
        out.push_back(rule.id);
    return out;
}

// The pointer leads into r.rules and is good only while r lives. With a temporary import it may be
// used within the same expression only, as the checks of "from" below do. A null result means that
// the row was dropped.
const KeyRule* ruleFor(const RectangleImport& r, const std::string& key) {
    for (const auto& rule : r.rules) {
        if (rule.id == "rectangle-" + key)
            return &rule;
    }
    return nullptr;
}

PlistValue shortcut(PlistValue keyCode, std::optional<PlistValue> flags = std::nullopt) {
    PlistMap m{{"keyCode", std::move(keyCode)}};
    // Without flags the entry is left out altogether, which the import reads as a shortcut without
    // modifiers.
    if (flags)
        m.emplace("modifierFlags", *flags);
    return m;
}

// These two rows have default shortcuts but no window action to become, so an import with nothing
// else to report skips exactly them.
const std::vector<std::string> bothSizeTexts{"Make larger", "Make smaller"};

// Rectangle's "Export" file: {"shortcuts": {...}, "defaults": {"key": {"int"|"float"|"bool": v}}},
// turned into the defaults domain it came from.
PlistMap domainOfExport(const std::filesystem::path& file) {
    std::ifstream in(file);
    const Json j = Json::parse(in);
    PlistMap out;
    for (const auto& [key, s] : j.at("shortcuts").items())
        out.emplace(key, shortcut(s.at("keyCode").get<std::int64_t>(),
                                  s.at("modifierFlags").get<std::int64_t>()));
    for (const auto& [key, typed] : j.at("defaults").items()) {
        // The first type found wins, and an entry with none of the three is left out. The types
        // must stay apart because the import tells them apart: the number 1 is a repeat mode, the
        // value true is not.
        if (typed.contains("int"))
            out.emplace(key, typed.at("int").get<std::int64_t>());
        else if (typed.contains("float"))
            out.emplace(key, typed.at("float").get<double>());
        else if (typed.contains("bool"))
            out.emplace(key, typed.at("bool").get<bool>());
    }
    return out;
}

} // namespace

TEST(RectangleImport, DefaultShortcutsFollowTheAlternateSwitchAndInstallVersion) {
    const auto alternate = rectangleImport({{"alternateDefaultShortcuts", true}});
    EXPECT_EQ(ids(alternate),
              (std::vector<std::string>{
                  "rectangle-leftHalf", "rectangle-rightHalf", "rectangle-bottomHalf",
                  "rectangle-topHalf", "rectangle-bottomLeft", "rectangle-bottomRight",
                  "rectangle-topLeft", "rectangle-topRight", "rectangle-maximize",
                  "rectangle-maximizeHeight", "rectangle-previousDisplay", "rectangle-nextDisplay",
                  "rectangle-center", "rectangle-restore", "rectangle-firstThird",
                  "rectangle-firstTwoThirds", "rectangle-centerThird", "rectangle-lastTwoThirds",
                  "rectangle-lastThird"}));
    EXPECT_EQ(alternate.skipped, bothSizeTexts);
    EXPECT_EQ(alternate.cycleDisplays, std::nullopt);

    // A number, a text and a fraction from 95 upwards each add one row to the 19 above. The switch
    // is the number 1 here, which counts as true.
    for (const PlistValue& version : {PlistValue(95), PlistValue("102"), PlistValue(95.5)}) {
        const auto recent =
            rectangleImport({{"alternateDefaultShortcuts", 1}, {"installVersion", version}});
        ASSERT_EQ(recent.rules.size(), 20u);
        EXPECT_EQ(recent.rules.back().id, "rectangle-centerTwoThirds");
        EXPECT_EQ(recent.rules.back().from, 15);
    }
    // 94 is the last version without the extra row.
    EXPECT_EQ(
        rectangleImport({{"alternateDefaultShortcuts", true}, {"installVersion", 94}}).rules.size(),
        19u);

    // Each of these means the standard set. The text "1" does not turn the switch on, although a
    // text is accepted as the install version.
    for (const PlistMap& standard : {PlistMap{}, PlistMap{{"alternateDefaultShortcuts", false}},
                                     PlistMap{{"alternateDefaultShortcuts", 0.0}},
                                     PlistMap{{"alternateDefaultShortcuts", "1"}}}) {
        const auto r = rectangleImport(standard);
        // The alternate set's 19 rows without the five for thirds, which come last; that is why
        // restore ends the list here.
        ASSERT_EQ(r.rules.size(), 14u);
        EXPECT_EQ(r.rules.front().id, "rectangle-leftHalf");
        EXPECT_EQ(r.rules.back().id, "rectangle-restore");
        EXPECT_EQ(r.skipped, bothSizeTexts);
    }
}

TEST(RectangleImport, RuleCarriesTheShortcutAndWindowAction) {
    const auto r =
        rectangleImport({{"leftHalf", shortcut(0, 0x100000)}, {"maximize", shortcut(3)}});
    // Comparing whole rules also covers the fields that are not set here, which have to keep their
    // defaults.
    KeyRule want;
    want.id = "rectangle-leftHalf";
    want.title = std::string(title(WindowAction::leftHalf));
    want.from = 0;
    // 0x100000 is the Command bit of the modifier flags.
    want.mandatory = {ModReq::command};
    want.to = KeyRule::Window{WindowAction::leftHalf};
    want.source = "rectangle";
    ASSERT_TRUE(ruleFor(r, "leftHalf"));
    EXPECT_EQ(*ruleFor(r, "leftHalf"), want);
    // The group is not set on the rule; the one shown follows from the source.
    EXPECT_EQ(ruleFor(r, "leftHalf")->shownGroup(), KeyGroup::rectangle);

    ASSERT_TRUE(ruleFor(r, "maximize"));
    EXPECT_TRUE(ruleFor(r, "maximize")->mandatory.empty());
    EXPECT_EQ(ruleFor(r, "maximize")->to, KeyRule::Output(KeyRule::Window{WindowAction::maximise}));
    // Defaults without a "center" entry: Option+Command+C.
    EXPECT_EQ(ruleFor(r, "center")->mandatory, (std::vector{ModReq::option, ModReq::command}));
}

TEST(RectangleImport, ModifierFlagsInFixedOrderIgnoringOtherBits) {
    struct Case {
        PlistValue flags;
        std::vector<ModReq> want;
    };
    // 0x1C0000 is 0x40000 + 0x80000 + 0x100000, that is Control, Option and Command; 0x1E0000 adds
    // 0x20000 for Shift. 1835008 is 0x1C0000 in decimal, so decimal text is read, while the
    // hexadecimal text counts as no flags. Flags that cannot be read leave a rule without
    // modifiers instead of dropping it.
    const std::vector<Case> cases{
        {0x1C0000, {ModReq::control, ModReq::option, ModReq::command}},
        {0x1E0000, {ModReq::control, ModReq::option, ModReq::shift, ModReq::command}},
        {0x800000 | 0x10000 | 0x20000, {ModReq::shift}},
        {"1835008", {ModReq::control, ModReq::option, ModReq::command}},
        {std::nan(""), {}},
        {"0x40000", {}},
    };
    for (const auto& c : cases) {
        const auto r = rectangleImport({{"leftHalf", shortcut(4, c.flags)}});
        ASSERT_TRUE(ruleFor(r, "leftHalf"));
        EXPECT_EQ(ruleFor(r, "leftHalf")->mandatory, c.want);
    }
}

TEST(RectangleImport, ABrokenOwnShortcutDropsTheRowButANonMapKeepsTheDefault) {
    // A key code has to fit 0 to 65535, so 70000 and -1 fail, as does an entry without one.
    // Negative flags drop the row too, unlike the unreadable flags above. 1e19 is finite but
    // beyond a signed 64-bit integer, whose limit is about 9.2e18.
    const std::vector<PlistValue> broken{
        shortcut(70000),
        shortcut(-1),
        PlistMap{{"modifierFlags", 0}},
        shortcut(4, -0x40000),
        shortcut("12a"),
        shortcut("+-12"),
        shortcut("99999999999999999999"),
        // Not integers at all: no conversion may be attempted.
        shortcut(std::numeric_limits<double>::quiet_NaN()),
        shortcut(std::numeric_limits<double>::infinity()),
        shortcut(-1e300),
        shortcut(1e19),
    };
    for (const auto& value : broken) {
        const auto r = rectangleImport({{"leftHalf", value}});
        // 14 standard rows less this one: the default does not step in for a broken shortcut,
        // since the user had replaced it.
        EXPECT_EQ(r.rules.size(), 13u);
        EXPECT_EQ(ruleFor(r, "leftHalf"), nullptr);
    }
    // Truncated toward zero; a signed text counts.
    EXPECT_EQ(ruleFor(rectangleImport({{"leftHalf", shortcut(3.9)}}), "leftHalf")->from, 3);
    EXPECT_EQ(ruleFor(rectangleImport({{"leftHalf", shortcut("+40")}}), "leftHalf")->from, 40);
    // The largest key code that fits 16 bits.
    EXPECT_EQ(ruleFor(rectangleImport({{"leftHalf", shortcut(65535)}}), "leftHalf")->from, 65535);

    // A value that is not a map counts as not set, so the default key code 123 comes back.
    const auto notAMap = rectangleImport({{"leftHalf", true}});
    ASSERT_TRUE(ruleFor(notAMap, "leftHalf"));
    EXPECT_EQ(ruleFor(notAMap, "leftHalf")->from, 123);
    // A user's shortcut for a thirds row counts without any default.
    EXPECT_EQ(ruleFor(rectangleImport({{"lastThird", shortcut(5)}}), "lastThird")->from, 5);
    // "larger" set by the user is still reported, not converted.
    EXPECT_EQ(rectangleImport({{"larger", shortcut(70000)}}).skipped,
              std::vector<std::string>{"Make smaller"});
}

TEST(RectangleImport, SkippedTextsInTheirOrder) {
    const auto r = rectangleImport({
        {"zoomIn", shortcut("7")},
        {"almostMaximize", shortcut(36, 0xC0000)},
        {"cascadeAll", PlistMap{{"modifierFlags", 1}}},
        {"moveUp", 12},
        {"tinyWindow", shortcut(std::numeric_limits<double>::quiet_NaN())},
        {"reflowTodo", shortcut(45)},
        {"todo", false},
        {"gapSize", 2.5},
    });
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"Make larger", "Make smaller", "almostMaximize",
                                                   "zoomIn", "Todo mode", "Gaps (2.5 pt)"}));

    // Whole sizes are shown without a decimal point.
    EXPECT_EQ(rectangleImport({{"gapSize", 5}}).skipped.back(), "Gaps (5 pt)");
    EXPECT_EQ(rectangleImport({{"gapSize", 1e-7}}).skipped.back(), "Gaps (1e-07 pt)");
    // Zero and negative sizes mean no gap, and unlike a key code the size is not read from text.
    for (const PlistValue& noGap : {PlistValue(0), PlistValue(-3.0), PlistValue("5")})
        EXPECT_EQ(rectangleImport({{"gapSize", noGap}}).skipped, bothSizeTexts);
}

TEST(RectangleImport, CycleDisplaysFromTheRepeatMode) {
    struct Case {
        PlistValue mode;
        std::optional<bool> want;
    };
    // Modes 1, 3 and 4 cycle through displays; 0, 2, 5 and 6 do not. Outside 0 to 6 the result
    // stays empty, so an unknown mode differs from a plain no. 2.7 is cut to 2 and gives false,
    // where rounding to 3 would give true. NaN, infinity and -1e300 have to be refused before any
    // conversion to an integer.
    const std::vector<Case> cases{
        {0, false},
        {1, true},
        {2, false},
        {3, true},
        {4, true},
        {5, false},
        {6, false},
        {7, std::nullopt},
        {-1, std::nullopt},
        {"1", true},
        {2.7, false},
        {true, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {-1e300, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rectangleImport({{"subsequentExecutionMode", c.mode}}).cycleDisplays, c.want);
}

TEST(RectangleImport, ReadsRealSettings) {
    // The defaults domain of one user (property list beside the tests,
    // transcribed by hand: the bookmark data is left out).
    const auto domain = rectangleImport({
        {"SUEnableAutomaticChecks", false},
        {"SUHasLaunchedBefore", true},
        {"allowAnyShortcut", true},
        {"alternateDefaultShortcuts", true},
        {"installVersion", "102"},
        {"internalTilingNotified", true},
        {"lastVersion", "102"},
        {"launchOnLogin", true},
        {"reflowTodo", shortcut(45, 786432)},
        {"subsequentExecutionMode", 1},
        {"toggleTodo", shortcut(11, 786432)},
    });
    // The alternate set's 19 rows plus one, because the text "102" is at least 95.
    EXPECT_EQ(domain.rules.size(), 20u);
    EXPECT_EQ(domain.skipped,
              (std::vector<std::string>{"Make larger", "Make smaller", "Todo mode"}));
    EXPECT_EQ(domain.cycleDisplays, true);
}

TEST(RectangleImport, ReadsRealExports) {
    DOVRANE_REAL_WORLD_FOLDER(folder, "rectangle");
    // Three users' exports; each holds the todo mode's "todo" setting.
    const auto older =
        rectangleImport(domainOfExport(folder / "ladislas-rectangle-config-v49.json"));
    EXPECT_EQ(older.rules.size(), 19u);
    EXPECT_EQ(older.skipped, (std::vector<std::string>{"Make larger", "Make smaller",
                                                       "almostMaximize", "Todo mode"}));
    // A definite false, not an empty result: the export holds a known repeat mode.
    EXPECT_EQ(older.cycleDisplays, false);

    const auto gaps =
        rectangleImport(domainOfExport(folder / "harsilspatel-RectangleConfig-v54.json"));
    EXPECT_EQ(gaps.rules.size(), 19u);
    // The gap passes through the export's typed values and is still shown as a whole number.
    EXPECT_EQ(gaps.skipped, (std::vector<std::string>{"Make larger", "Make smaller", "Todo mode",
                                                      "Gaps (12 pt)"}));
    EXPECT_EQ(gaps.cycleDisplays, true);

    EXPECT_EQ(rectangleImport(domainOfExport(folder / "TommasoAmici-RectangleConfig-v63.json"))
                  .rules.size(),
              19u);
}
