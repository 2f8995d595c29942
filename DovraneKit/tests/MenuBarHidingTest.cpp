/*
 * Checks the menu bar preferences, in both their import from another property list and their own
 * JSON, and then the helpers that work on menu bar items. The import is lenient about how numbers
 * are spelled but falls back to a default for each value it cannot use. The JSON reader also
 * treats each field separately, with stricter types. The item tests cover which names lie behind
 * the notch and which status item positions still need a starting value.
 */
#include "DovraneKit/MenuBarHiding.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace dovrane;

TEST(MenuBarPrefs, IceImportEmptyGivesItsOwnDefaults) {
    EXPECT_EQ(MenuBarPrefs::fromIce({}), (MenuBarPrefs{false, 0.2, false, 15.0}));
    // The whole number 1 is taken as a delay of 1.0; a number need not be stored as a real.
    EXPECT_EQ(MenuBarPrefs::fromIce({{"ShowOnHover", true},
                                     {"ShowOnHoverDelay", 1},
                                     {"AutoRehide", true},
                                     {"RehideInterval", 30.5}}),
              (MenuBarPrefs{true, 1.0, true, 30.5}));
}

TEST(MenuBarPrefs, IceImportNumberRules) {
    struct Case {
        const char* name;
        PlistValue value;
        double delay;    // as "ShowOnHoverDelay"
        double interval; // as "RehideInterval"
    };
    const double inf = HUGE_VAL;
    const Case cases[]{
        {"negative", -1, -1.0, 15.0},
        {"zero", 0, 0.0, 15.0},
        {"real", 0.5, 0.5, 0.5},
        {"text", "0.5", 0.5, 0.5},
        {"whole text", "30", 30.0, 30.0},
        {"plus sign", "+2", 2.0, 2.0},
        {"exponent", "1e1", 10.0, 10.0},
        {"leading blank", " 0.5", 0.2, 15.0},
        {"trailing blank", "0.5 ", 0.2, 15.0},
        {"trailing letters", "5s", 0.2, 15.0},
        {"not a number", "soon", 0.2, 15.0},
        {"empty text", "", 0.2, 15.0},
        {"hexadecimal", "0x10", 0.2, 15.0},
        {"boolean", true, 0.2, 15.0},
        {"list", PlistValue::Array{1}, 0.2, 15.0},
        {"infinite", inf, 0.2, 15.0},
        {"negative infinite", -inf, 0.2, 15.0},
        {"NaN", std::nan(""), 0.2, 15.0},
        {"text inf", "inf", 0.2, 15.0},
        {"text nan", "nan", 0.2, 15.0},
        {"text too large", "1e400", 0.2, 15.0},
    };
    for (const Case& c : cases) {
        const auto p =
            MenuBarPrefs::fromIce({{"ShowOnHoverDelay", c.value}, {"RehideInterval", c.value}});
        EXPECT_EQ(p.hoverDelay, c.delay) << c.name;
        EXPECT_EQ(p.rehideAfter, c.interval) << c.name;
        // A non-finite number has no JSON spelling and would show up as null in the text, so this
        // catches one that slipped through either field.
        EXPECT_TRUE(encode(p).dump().find("null") == std::string::npos) << c.name;
    }
}

TEST(MenuBarPrefs, IceFlagsMustBeBooleans) {
    // Numbers may come as text, but flags may not: neither 1 nor "YES" turns a flag on.
    for (const PlistValue& v : {PlistValue("true"), PlistValue(1), PlistValue("YES")}) {
        const auto p = MenuBarPrefs::fromIce({{"ShowOnHover", v}, {"AutoRehide", v}});
        EXPECT_FALSE(p.showOnHover);
        EXPECT_FALSE(p.autoRehide);
    }
    EXPECT_FALSE(MenuBarPrefs::fromIce({{"ShowOnHover", false}}).showOnHover);
}

TEST(MenuBarPrefs, JsonReadsEachFieldOnItsOwn) {
    // The import accepts "0.5" as a number; this reader does not and keeps the default delay.
    EXPECT_EQ(decode<MenuBarPrefs>(Json::parse(R"({"hoverDelay":"0.5"})")), MenuBarPrefs());
    // One unreadable member does not cost the others: null and 1 fall back to 0.2 and false, while
    // true and 3 are kept.
    EXPECT_EQ(decode<MenuBarPrefs>(Json::parse(
                  R"({"showOnHover":true,"hoverDelay":null,"autoRehide":1,"rehideAfter":3})")),
              (MenuBarPrefs{true, 0.2, false, 3.0}));
    EXPECT_THROW(decode<MenuBarPrefs>(Json::array()), DecodingError);

    // A negative delay and a zero interval survive the round trip, so the import's range rule does
    // not apply to stored preferences.
    const MenuBarPrefs changed{true, -2.5, true, 0.0};
    const Json j = encode(changed);
    EXPECT_EQ(j.size(), 4u);
    EXPECT_EQ(decode<MenuBarPrefs>(j), changed);
}

TEST(MenuBarHiding, BehindNotch) {
    // The frames are out of order on purpose: the answer runs from left to right. Zero width
    // leaves "Empty" out, "Edge" starts exactly at 800 and so is not behind, and the two equal
    // "Wi-Fi" items both stay.
    const std::vector<MenuBarItemFrame> items{
        {"Clock", 700, 40}, {"Wi-Fi", 500, 30}, {"Empty", 400, 0},
        {"Edge", 800, 20},  {"Wi-Fi", 500, 25}, {"Sound", 900, 30},
    };
    EXPECT_TRUE(behindNotch(items, std::nullopt).empty());
    EXPECT_EQ(behindNotch(items, 800.0), (std::vector<std::string>{"Wi-Fi", "Wi-Fi", "Clock"}));
    EXPECT_TRUE(behindNotch({}, 800.0).empty());
}

TEST(MenuBarHiding, StatusItemSeeds) {
    const auto key = StatusItemName::positionKey;
    // Only the presence of a key counts, so a stored "x" or false is as good as a number and is
    // not seeded again.
    const auto seedsFor = [](const PlistMap& existing) {
        return statusItemSeeds([&](std::string_view k) { return existing.contains(k); });
    };
    EXPECT_EQ(key(StatusItemName::chevron), "NSStatusItem Preferred Position DovraneChevron");
    EXPECT_TRUE(seedsFor({{key(StatusItemName::icon), 5},
                          {key(StatusItemName::chevron), "x"},
                          {key(StatusItemName::spacer), false}})
                    .empty());
    // The remaining items keep their own numbers: with the chevron present the spacer still gets 2
    // and does not move up to 1.
    EXPECT_EQ(seedsFor({{key(StatusItemName::chevron), 7}}),
              (std::map<std::string, int>{{key(StatusItemName::icon), 0},
                                          {key(StatusItemName::spacer), 2}}));
    EXPECT_EQ(seedsFor({}).size(), 3u);
}
