/*
 * Checks how a keyboard layout becomes the arguments for the hidutil tool. A layout yields a list
 * of swaps between key usages, and the arguments combine that list with a fixed description of the
 * keyboards it applies to. Both parts are compared as exact text, so key order and spacing matter.
 * Swaps are also stored as JSON, whose reader refuses what it cannot take exactly.
 */
#include "DovraneKit/ModifierSwap.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// Members are in alphabetical order with no blanks, as the generated text must be. The four
// entries are alternatives, and the matchers tested below appear in the same order.
const std::string appleKeyboards =
    R"([{"Built-In":true,"PrimaryUsage":6,"PrimaryUsagePage":1},)"
    R"({"PrimaryUsage":6,"PrimaryUsagePage":1,"VendorID":76},)"
    R"({"PrimaryUsage":6,"PrimaryUsagePage":1,"Transport":"USB","VendorID":1452},)"
    R"({"PrimaryUsage":6,"PrimaryUsagePage":1,"Transport":"Bluetooth","VendorID":1452}])";

// Everything but the mapping is fixed, so a test states only the part that varies.
std::vector<std::string> arguments(const std::string& mapping) {
    return {"property", "--matching", appleKeyboards, "--set", mapping};
}

} // namespace

TEST(ModifierSwap, UsagesAreOnTheKeyboardPage) {
    // The keyboard page 7 sits in the upper 32 bits and the key's usage in the lower: 7 *
    // 4294967296 + 224 gives 30064771296, and adding 231 instead gives right Command.
    EXPECT_EQ(HIDUsage::leftControl, 30064771296u);
    EXPECT_EQ(HIDUsage::rightCommand, 30064771303u);
}

TEST(ModifierSwap, LayoutsAndTheirSwaps) {
    EXPECT_EQ(allCases<KeyboardLayout>().size(), 2u);
    EXPECT_EQ(title(KeyboardLayout::mac), "Mac");
    EXPECT_EQ(title(KeyboardLayout::pcStyle), "PC-style (Ctrl, Win, Alt)");
    EXPECT_EQ(fromRaw<KeyboardLayout>("PcStyle"), std::nullopt);
    EXPECT_TRUE(swaps(KeyboardLayout::mac).empty());
    // Each pair reads from, then to. On the left the three keys change places in a ring: Command
    // to Option, Control to Command, Option to Control. On the right only two keys are sources,
    // since no entry starts from right Control.
    const std::vector<ModifierSwap> pc{
        {30064771299, 30064771298}, {30064771296, 30064771299}, {30064771298, 30064771296},
        {30064771303, 30064771302}, {30064771302, 30064771300},
    };
    EXPECT_EQ(swaps(KeyboardLayout::pcStyle), pc);
}

TEST(ModifierSwap, HidutilArgumentsAreExact) {
    EXPECT_EQ(AppleKeyboards::json(), appleKeyboards);
    // No swaps still give a complete set of arguments with an empty list, because setting the
    // empty list is how an earlier mapping is taken away.
    EXPECT_EQ(hidutilArguments({}), arguments(R"({"UserKeyMapping":[]})"));
    EXPECT_EQ(hidutilArguments({{HIDUsage::leftControl, HIDUsage::leftCommand}}),
              arguments(R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":30064771296,)"
                        R"("HIDKeyboardModifierMappingDst":30064771299}]})"));
    EXPECT_EQ(
        hidutilArguments(swaps(KeyboardLayout::pcStyle)),
        arguments(
            R"({"UserKeyMapping":[)"
            R"({"HIDKeyboardModifierMappingSrc":30064771299,"HIDKeyboardModifierMappingDst":30064771298},)"
            R"({"HIDKeyboardModifierMappingSrc":30064771296,"HIDKeyboardModifierMappingDst":30064771299},)"
            R"({"HIDKeyboardModifierMappingSrc":30064771298,"HIDKeyboardModifierMappingDst":30064771296},)"
            R"({"HIDKeyboardModifierMappingSrc":30064771303,"HIDKeyboardModifierMappingDst":30064771302},)"
            R"({"HIDKeyboardModifierMappingSrc":30064771302,"HIDKeyboardModifierMappingDst":30064771300}]})"));
    // Entries follow the list: neither sorted nor de-duplicated.
    const ModifierSwap a{2, 1};
    // The mapping is the last argument, so it can be looked at alone.
    EXPECT_EQ(
        hidutilArguments({a, a}).back(),
        R"({"UserKeyMapping":[{"HIDKeyboardModifierMappingSrc":2,"HIDKeyboardModifierMappingDst":1},)"
        R"({"HIDKeyboardModifierMappingSrc":2,"HIDKeyboardModifierMappingDst":1}]})");
}

TEST(ModifierSwap, MatchersDescribeAppleKeyboards) {
    const auto m = AppleKeyboards::matchers();
    // The checks below index up to m[3], so a wrong count has to end the test here.
    ASSERT_EQ(m.size(), 4u);
    for (const auto& matcher : m) {
        EXPECT_EQ(matcher.at("PrimaryUsagePage"), PlistValue(1));
        EXPECT_EQ(matcher.at("PrimaryUsage"), PlistValue(6));
    }
    EXPECT_EQ(m[0].at("Built-In"), PlistValue(true));
    EXPECT_EQ(m[3].at("Transport"), PlistValue("Bluetooth"));
}

// An unknown member is ignored, but a missing or unreadable one refuses the whole swap; half a
// swap would have no meaning.
TEST(ModifierSwap, ReadsStrictly) {
    const ModifierSwap s{HIDUsage::leftOption, HIDUsage::leftControl};
    EXPECT_EQ(encode(s), Json::parse(R"({"from":30064771298,"to":30064771296})"));
    EXPECT_EQ(decode<ModifierSwap>(encode(s)), s);
    EXPECT_EQ(decode<ModifierSwap>(Json::parse(R"({"from":1,"to":2,"note":"x"})")),
              (ModifierSwap{1, 2}));
    // 18446744073709551616 is 2 to the 64th, one more than the usage type can hold, and 1e300 is
    // far beyond it. The fraction, the negative number and null must fail too and not be rounded
    // or read as zero.
    for (const char* bad :
         {R"({"from":1})", R"({"from":1,"to":"2"})", R"({"from":1,"to":-2})",
          R"({"from":1,"to":2.5})", R"({"from":1,"to":1e300})",
          R"({"from":1,"to":18446744073709551616})", R"({"from":1,"to":null})", "[1,2]"})
        EXPECT_FALSE(tryDecode<ModifierSwap>(Json::parse(bad))) << bad;
}
