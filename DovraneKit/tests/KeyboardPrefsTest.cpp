/*
 * Checks that saved keyboard preferences load whatever state they are in, and that a load which
 * dropped something says so. An object with missing or unreadable members gives defaults for those
 * members, while a value that isn't an object is refused. Most tests go through read(), which
 * decodes inside a loss scope and reports whether writing the result back would lose data. The
 * last test covers how the layout and custom swaps combine.
 */
#include "DovraneKit/KeyboardPrefs.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// The scope has to be open before decoding starts and be asked before it closes, because losses
// are noted while it is alive. The flag is overwritten on each call, so one variable can serve
// several reads.
KeyboardPrefs read(const std::string& text, bool* lossy = nullptr) {
    LossScope losses;
    auto p = decode<KeyboardPrefs>(Json::parse(text));
    if (lossy)
        *lossy = losses.lossy();
    return p;
}

// Leaves out the members that have defaults. It also serves as the readable neighbour of a broken
// rule further down.
const char* goodRule = R"({"id":"u1","title":"Mine","enabled":true,"from":8,
                           "mandatory":["control"],"to":{"builtin":{"_0":"runBox"}}})";

} // namespace

TEST(KeyboardPrefs, EmptyObjectReadsAsDefaultsAndDefaultsWriteEveryMember) {
    EXPECT_EQ(read("{}"), KeyboardPrefs());
    const Json j = encode(KeyboardPrefs());
    EXPECT_EQ(j, Json::parse(R"({"layout":"mac","disabledRules":[],"disabledGroups":[],
                                 "userRules":[],"appOverrides":{},"customSwaps":[],"remaps":[]})"));
    EXPECT_EQ(decode<KeyboardPrefs>(j), KeyboardPrefs());
    // A bare string is no object, so it fails instead of turning into defaults.
    EXPECT_FALSE(tryDecode<KeyboardPrefs>(Json("pcStyle")));
}

TEST(KeyboardPrefs, FullRecordRoundTrips) {
    KeyboardPrefs p;
    p.layout = KeyboardLayout::pcStyle;
    // Repeated entries must survive the round trip, as these lists aren't reduced to sets.
    p.disabledRules = {"ctrl-c", "ctrl-c"};
    p.disabledGroups = {KeyGroup::finder, KeyGroup::finder};
    p.userRules = {decode<KeyRule>(Json::parse(goodRule))};
    p.appOverrides = {{"com.apple.Terminal", {false, {"ctrl-s"}}}, {"com.x", {true, {}}}};
    p.customSwaps = {{HIDUsage::leftControl, HIDUsage::leftCommand}};
    p.remaps = {{Mods::rightControl, Mods::leftCommand, {"^com\\.google\\.Chrome$"}}};
    EXPECT_EQ(decode<KeyboardPrefs>(encode(p)), p);
}

// A name in the wrong case or of the wrong type falls back to mac, without an exception.
TEST(KeyboardPrefs, LayoutMatchesExactly) {
    EXPECT_EQ(read(R"({"layout":"pcStyle"})").layout, KeyboardLayout::pcStyle);
    EXPECT_EQ(read(R"({"layout":"PcStyle"})").layout, KeyboardLayout::mac);
    EXPECT_EQ(read(R"({"layout":7})").layout, KeyboardLayout::mac);
}

TEST(KeyboardPrefs, DisabledGroupsKeepKnownNamesAndDuplicates) {
    bool lossy = false;
    // There are two degrees of loss. An unknown name is dropped alone, so "window","tabs","window"
    // keeps both windows, while an entry that isn't a string, like the 3 below, empties the whole
    // list.
    EXPECT_EQ(read(R"({"disabledGroups":["window","tabs","window"]})", &lossy).disabledGroups,
              (std::vector<KeyGroup>{KeyGroup::window, KeyGroup::window}));
    EXPECT_TRUE(lossy); // "tabs" would not be written back
    EXPECT_TRUE(read(R"({"disabledGroups":["window",3]})", &lossy).disabledGroups.empty());
    EXPECT_TRUE(lossy);
    EXPECT_EQ(read(R"({"disabledGroups":["finder"]})", &lossy).disabledGroups,
              std::vector<KeyGroup>{KeyGroup::finder});
    EXPECT_FALSE(lossy);
}

TEST(KeyboardPrefs, AListWithOneUnreadableRecordFallsBackWhole) {
    struct Row {
        const char* name;
        std::string text;
    };
    // The rows pair a good record with a bad one: a rule with just an id, a swap without "to", a
    // remap whose 8.5 is no integer and an override that isn't an object. The good record goes
    // too, leaving plain defaults, and the loss flag is what reveals it.
    const Row rows[] = {
        {"userRules", std::string(R"({"userRules":[)") + goodRule + R"(,{"id":"broken"}]})"},
        {"customSwaps", R"({"customSwaps":[{"from":1,"to":2},{"from":1}]})"},
        {"remaps", R"({"remaps":[{"from":8,"to":1,"notIn":[]},{"from":8.5,"to":1,"notIn":[]}]})"},
        {"appOverrides", R"({"appOverrides":{"com.a":{"allOff":true},"com.b":true}})"},
    };
    for (const auto& row : rows) {
        bool lossy = false;
        EXPECT_EQ(read(row.text, &lossy), KeyboardPrefs()) << row.name;
        EXPECT_TRUE(lossy) << row.name;
    }
}

TEST(KeyboardPrefs, OverridesReadTolerantly) {
    // Inside an override, a bad member falls back alone: "yes" is no boolean and reads as false,
    // yet the rule list beside it is kept.
    const auto p =
        read(R"({"appOverrides":{"com.a":{},"com.b":{"allOff":"yes","disabledRules":["x"]}}})");
    EXPECT_EQ(p.appOverrides.at("com.a"), AppKeyOverride());
    EXPECT_EQ(p.appOverrides.at("com.b"), (AppKeyOverride{false, {"x"}}));
}

// Custom swaps replace those of the layout instead of adding to them, whichever layout is set. The
// layout's own swaps apply while the custom list is empty, and mac has none.
TEST(KeyboardPrefs, SwapsInForce) {
    KeyboardPrefs p;
    EXPECT_TRUE(p.swaps().empty());
    p.layout = KeyboardLayout::pcStyle;
    EXPECT_EQ(p.swaps(), swaps(KeyboardLayout::pcStyle));
    p.customSwaps = {{1, 2}};
    EXPECT_EQ(p.swaps(), p.customSwaps);
    p.layout = KeyboardLayout::mac;
    EXPECT_EQ(p.swaps(), p.customSwaps);
}
