/*
 * Pins the JSON form of a key rule, of the output it carries and of a modifier remap. The tests
 * encode values, compare them with literal JSON and decode them again, so a renamed member or
 * changed default shows up here before it breaks saved data. Reading is strict about members a
 * rule can't work without and lenient about the rest, and a rejected rule yields no value instead
 * of a half-filled one. The later tests leave JSON aside and check when two rules count as the
 * same shortcut and which group a rule is shown under.
 */
#include "DovraneKit/KeyRule.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// Sets just the members without a useful default. The others stay at their defaults, which the
// literal JSON in the first test spells out, so a change here or to a default must be matched
// there.
KeyRule sampleRule() {
    KeyRule r;
    r.id = "ctrl-c";
    r.title = "Copy";
    r.from = KeyCode::c;
    r.mandatory = {ModReq::control, ModReq::shift};
    r.to = KeyRule::Key{KeyCode::c, Mods::leftCommand};
    return r;
}

// Gives "(read)" when decoding succeeds, so a comparison with an expected message fails legibly.
// Other exception types pass through and fail the calling test.
std::string decodeError(const char* text) {
    try {
        decode<KeyRule::Output>(Json::parse(text));
    } catch (const DecodingError& e) {
        return e.what();
    }
    return "(read)";
}

} // namespace

TEST(KeyRule, WritesEveryMemberButAnAbsentGroup) {
    const Json j = encode(sampleRule());
    // In "to", "_0" holds the key code and "_1" the modifier bits. Both happen to be 8 here, as
    // KeyCode::c and Mods::leftCommand share that number.
    EXPECT_EQ(j, Json::parse(R"({
        "id":"ctrl-c","title":"Copy","enabled":true,"from":8,
        "mandatory":["control","shift"],"optional":"none",
        "to":{"key":{"_0":8,"_1":8}},"onlyIn":[],"notIn":[],
        "source":"windows","postAtHID":false})"));
    EXPECT_EQ(decode<KeyRule>(j), sampleRule());

    KeyRule grouped = sampleRule();
    grouped.group = KeyGroup::text;
    EXPECT_EQ(encode(grouped)["group"], "text");
    EXPECT_EQ(decode<KeyRule>(encode(grouped)), grouped);
}

TEST(KeyRule, OptionalMembersTakeDefaults) {
    // A null "postAtHID" reads like an absent one, and an unknown group name becomes no group
    // without rejecting the rule. With no group and the source "windows", shownGroup() then
    // answers user.
    const auto r = decode<KeyRule>(Json::parse(R"({
        "id":"x","title":"X","enabled":false,"from":1,"mandatory":[],
        "to":{"shell":{"_0":"say hi"}},"postAtHID":null,"group":"nonsense"})"));
    EXPECT_EQ(r.source, "windows");
    EXPECT_FALSE(r.postAtHID);
    EXPECT_EQ(r.group, std::nullopt);
    EXPECT_EQ(r.shownGroup(), KeyGroup::user);
    EXPECT_EQ(r.optional, OptionalMods::none);
}

TEST(KeyRule, StrictReaderRejectsWholeRule) {
    const char* base = R"({"id":"x","title":"X","enabled":true,"from":1,"mandatory":["command"],
                           "to":{"builtin":{"_0":"runBox"}}})";
    // The base has to read by itself, or the rows below would be rejected for reasons other than
    // their patch.
    ASSERT_TRUE(tryDecode<KeyRule>(Json::parse(base)));
    struct Row {
        const char* name;
        const char* patch; // merged into the base rule
    };
    // A merge patch removes a member when its value is null and replaces a number, string or array
    // whole, so {"id":null} yields a rule without an id. The number 70000 is above 65535, the
    // 16-bit maximum, and must be refused, not wrapped to 4464.
    const Row rows[] = {
        {"missing id", R"({"id":null})"},
        {"from out of range", R"({"from":70000})"},
        {"from negative", R"({"from":-1})"},
        {"from not a number", R"({"from":"1"})"},
        {"unknown requirement", R"({"mandatory":["Control"]})"},
        {"unknown optional", R"({"optional":"some"})"},
        {"onlyIn not strings", R"({"onlyIn":[1]})"},
        {"unknown action", R"({"to":{"builtin":{"_0":"reboot"}}})"},
        {"key without modifiers", R"({"to":{"key":{"_0":1}}})"},
        {"enabled as number", R"({"enabled":1})"},
    };
    for (const auto& row : rows) {
        Json j = Json::parse(base);
        j.merge_patch(Json::parse(row.patch));
        EXPECT_EQ(tryDecode<KeyRule>(j), std::nullopt) << row.name;
    }
    // The output has no default either, unlike "optional" or "source".
    Json missingTo = Json::parse(base);
    missingTo.erase("to");
    EXPECT_EQ(tryDecode<KeyRule>(missingTo), std::nullopt);
}

TEST(KeyRuleOutput, NeedsExactlyOneCaseMember) {
    // The count covers known case names: two in the first text, none in {} and none in
    // {"other":...}, all giving the same message. An unknown member beside one known case, such as
    // "note", is ignored.
    const std::string wrong = "Invalid number of keys found, expected one.";
    EXPECT_EQ(decodeError(R"({"key":{"_0":1,"_1":0},"shell":{"_0":"ls"}})"), wrong);
    EXPECT_EQ(decodeError(R"({})"), wrong);
    EXPECT_EQ(decodeError(R"({"other":{"_0":1}})"), wrong);
    EXPECT_EQ(decode<KeyRule::Output>(Json::parse(R"({"key":{"_0":1,"_1":0},"note":1})")),
              KeyRule::Output(KeyRule::Key{1, Mods()}));
}

TEST(KeyRuleOutput, EveryCaseRoundTrips) {
    // The order matters, since outputs[5] below is taken to be the Window entry.
    const KeyRule::Output outputs[] = {
        KeyRule::Key{KeyCode::v, Mods::leftCommand},
        KeyRule::Keys{{{KeyCode::space, Mods::leftCommand}, {KeyCode::a, Mods()}}},
        KeyRule::OpenApp{"com.apple.Terminal"},
        KeyRule::Shell{"open -a 'Notes'"},
        KeyRule::Builtin{KeyAction::lockScreen},
        KeyRule::Window{WindowAction::leftHalf},
    };
    for (const auto& o : outputs)
        EXPECT_EQ(decode<KeyRule::Output>(encode(o)), o) << encode(o).dump();
    EXPECT_EQ(encode(outputs[5]).dump(), R"({"window":{"_0":"leftHalf"}})");
}

TEST(KeyRule, SameShortcutIgnoresIdentityAndRequirementOrder) {
    const KeyRule a = sampleRule();
    KeyRule b = a;
    b.id = "other";
    b.title = "Other";
    b.enabled = false;
    b.source = "user";
    b.postAtHID = true;
    b.group = KeyGroup::system;
    // Reversed and with shift repeated, this still matches {control, shift}, so requirements are
    // compared as a set.
    b.mandatory = {ModReq::shift, ModReq::control, ModReq::shift};
    EXPECT_TRUE(a.sameShortcut(b));
    // Plain equality compares the identity members too, so the two rules differ although their
    // shortcut is the same.
    EXPECT_NE(a, b);

    // The apps a rule is limited to are part of its shortcut, so the same keys with another scope
    // don't match.
    KeyRule scoped = a;
    scoped.onlyIn = {"com.apple.finder"};
    EXPECT_FALSE(a.sameShortcut(scoped));
}

// Without a group of its own, a rule is shown under the one its source names. The match is
// case-sensitive, so "Rectangle" falls back to user, and an explicit group wins over any source.
TEST(KeyRule, ShownGroupFollowsSource) {
    KeyRule r = sampleRule();
    r.source = "karabiner";
    EXPECT_EQ(r.shownGroup(), KeyGroup::karabiner);
    r.source = "rectangle";
    EXPECT_EQ(r.shownGroup(), KeyGroup::rectangle);
    r.source = "Rectangle";
    EXPECT_EQ(r.shownGroup(), KeyGroup::user);
    r.group = KeyGroup::finder;
    EXPECT_EQ(r.shownGroup(), KeyGroup::finder);
    EXPECT_EQ(title(KeyGroup::finder), "Finder like Explorer");
}

TEST(ModifierRemap, AllMembersRequired) {
    const ModifierRemap m{Mods::leftOption, Mods::leftCommand, {"com\\.vmware"}};
    EXPECT_EQ(decode<ModifierRemap>(encode(m)), m);
    // The app list is missing here, and a remap is refused for that instead of reading it as
    // empty.
    EXPECT_EQ(tryDecode<ModifierRemap>(Json::parse(R"({"from":32,"to":8})")), std::nullopt);
}
