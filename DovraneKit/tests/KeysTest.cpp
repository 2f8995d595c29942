/*
 * Checks the modifier-key sets, the modifier requirements and the stored key strokes, mostly by
 * fixed bit patterns. A set is first converted from event flags and back, then compared with
 * requirements that either accept one side of a key or both. The JSON tests build on the same
 * sets, since a stroke holds a key code and the raw bits of its modifiers. Table rows print the
 * failing input, so a broken row can be told from its neighbours.
 */
#include "DovraneKit/Keys.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// The bits are not contiguous: the eighth is 0x2000 rather than 0x80, so a subset number cannot
// serve as a raw value and has to go through this table.
constexpr std::array<std::uint64_t, 8> sideBits{0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x2000};

// Bit i of the subset picks entry i of the table. Subset 0x81, for instance, takes the first and
// the last entry and gives 0x2001.
Mods fromSubset(unsigned subset) {
    std::uint64_t raw = 0;
    for (unsigned i = 0; i < sideBits.size(); ++i)
        if (subset & (1u << i))
            raw |= sideBits[i];
    return Mods(raw);
}

} // namespace

TEST(Mods, FromFlagsTakesFamilyFlagWithoutSideAsLeftKey) {
    struct Row {
        std::uint64_t flags;
        Mods want;
    };
    const Row rows[] = {
        {0x20000, Mods::leftShift},
        {0x20004, Mods::rightShift},
        {0x100010, Mods::rightCommand},
        {0x80000, Mods::leftOption},
        {0x40000, Mods::leftControl},
        {0x2000, Mods::rightControl}, // side bit stays without its family flag
        {0x10000 | 0x800000 | 0x100, Mods()},
        {0x1e0000, Mods{Mods::leftShift, Mods::leftControl, Mods::leftOption, Mods::leftCommand}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Mods::fromCGFlags(row.flags), row.want) << std::hex << row.flags;
}

TEST(Mods, FlagsAddOnlyFamilyBits) {
    // The side bit 0x2000 stays and the family flag 0x40000 joins it, which makes 0x42000.
    EXPECT_EQ(Mods::rightControl.cgFlags(), 0x42000u);
    // Both Shift sides share one family flag: 0x2 + 0x4 + 0x20000.
    EXPECT_EQ((Mods{Mods::leftShift, Mods::rightShift}).cgFlags(), 0x20006u);
    EXPECT_EQ(Mods().cgFlags(), 0u);
    // A bit that belongs to no side passes through and brings no family flag with it.
    EXPECT_EQ(Mods(0x100000000).cgFlags(), 0x100000000u);
}

TEST(Mods, EveryCombinationOfSideBitsRoundTripsThroughFlags) {
    // Eight side bits give 256 subsets, so the loop covers the empty set and both sides of a
    // family held together.
    for (unsigned subset = 0; subset < 256; ++subset) {
        const Mods m = fromSubset(subset);
        EXPECT_EQ(Mods::fromCGFlags(m.cgFlags()), m) << "subset " << subset;
    }
}

TEST(Mods, SetOperationsFollowTheBits) {
    const Mods a{Mods::leftCommand, Mods::leftShift};
    // Left Command is 0x8 and left Shift 0x2, so the set is 10 whatever the order of listing.
    EXPECT_EQ(a.rawValue(), 10u);
    EXPECT_TRUE(a.contains(Mods::leftShift));
    // Containment needs every bit asked for; right Shift is absent, so one match out of two is not
    // enough.
    EXPECT_FALSE(a.contains(Mods{Mods::leftShift, Mods::rightShift}));
    EXPECT_EQ(a.subtracting(Mods::leftShift), Mods::leftCommand);
    EXPECT_EQ(a ^ Mods::leftShift, Mods::leftCommand);
    EXPECT_EQ(a & Mods::rightShift, Mods());
}

TEST(ModReq, UnsidedListsFamiliesInFixedOrder) {
    // The result follows the order command, control, option, shift, even where another listing
    // order was given. With both sides held a family still appears once, as the full subset below
    // shows.
    EXPECT_EQ(unsided(Mods{Mods::leftCommand, Mods::rightShift}),
              (std::vector{ModReq::command, ModReq::shift}));
    EXPECT_EQ(unsided(Mods()), std::vector<ModReq>{});
    EXPECT_EQ(unsided(fromSubset(255)),
              (std::vector{ModReq::command, ModReq::control, ModReq::option, ModReq::shift}));
}

TEST(ModReq, MetByEitherSideOfUnsidedCase) {
    EXPECT_TRUE(isMet(ModReq::control, Mods::rightControl));
    EXPECT_TRUE(isMet(ModReq::control, Mods::leftControl));
    EXPECT_FALSE(isMet(ModReq::leftControl, Mods::rightControl));
    // An unsided requirement stands for both side bits, here 0x8 and 0x10.
    EXPECT_EQ(bits(ModReq::command), Mods(0x18));
}

TEST(ModReq, RawValuesAreExact) {
    for (ModReq r : allCases<ModReq>())
        EXPECT_EQ(fromRaw<ModReq>(rawValue(r)), r);
    EXPECT_EQ(allCases<ModReq>().size(), 12u);
    EXPECT_EQ(fromRaw<ModReq>("Control"), std::nullopt);
    EXPECT_EQ(tryDecode<ModReq>(Json("Control")), std::nullopt);
    EXPECT_EQ(fromRaw<OptionalMods>("any"), OptionalMods::any);
    EXPECT_EQ(fromRaw<OptionalMods>("Any"), std::nullopt);
}

// An enumeration's names come from its one list of cases, comments and line
// breaks left out; the modifier keys' table answers both ways.
static_assert(RawNames<ModReq>::names.front() == "control" &&
              RawNames<ModReq>::names.back() == "rightCommand");
static_assert(RawNames<OptionalMods>::names.size() == 3);
static_assert(modifierOfKey(55) == Mods::leftCommand && modifierOfKey(62) == Mods::rightControl &&
              modifierOfKey(57) == Mods());
// A key can be named only for a single modifier; 0x18 holds both Command sides and so has no
// answer.
static_assert(keyOfModifier(Mods::rightShift) == 60 && !keyOfModifier(Mods(0x18)));

TEST(KeyStroke, JsonNeedsBothMembers) {
    EXPECT_EQ(decode<KeyStroke>(Json::parse(R"({"key":8,"mods":10,"other":1})")),
              (KeyStroke{8, Mods(10)}));
    EXPECT_EQ(tryDecode<KeyStroke>(Json::parse(R"({"key":8})")), std::nullopt);
    EXPECT_EQ(tryDecode<KeyStroke>(Json::parse(R"({"key":"8","mods":0})")), std::nullopt);
    EXPECT_EQ(encode(KeyStroke{8, Mods(10)}), Json::parse(R"({"key":8,"mods":10})"));
}

// 4294967296 is 2 to the 32nd, above all the side bits: decoding must keep it, yet it yields no
// family.
TEST(KeyStroke, ModsKeepBitsBeyondTheEightKeys) {
    const auto s = decode<KeyStroke>(Json::parse(R"({"key":1,"mods":4294967296})"));
    EXPECT_EQ(s.mods.rawValue(), 4294967296u);
    EXPECT_EQ(unsided(s.mods), std::vector<ModReq>{});
}

TEST(KeyStroke, KeyCodeOutOfRangeFailsInsteadOfWrapping) {
    // Cut to 16 bits, 70000 would become 4464 and -1 would become 65535, both plausible key codes.
    // 1.0e20 is past the largest unsigned 64-bit value, about 1.8e19.
    const char* bad[] = {
        R"({"key":70000,"mods":0})", R"({"key":-1,"mods":0})",   R"({"key":1.5,"mods":0})",
        R"({"key":1,"mods":-1})",    R"({"key":1e30,"mods":0})", R"({"key":1,"mods":1.0e20})",
    };
    for (const char* text : bad)
        EXPECT_EQ(tryDecode<KeyStroke>(Json::parse(text)), std::nullopt) << text;
    // A whole number written with a fraction part is still accepted, unlike 1.5 above.
    EXPECT_EQ(decode<KeyStroke>(Json::parse(R"({"key":8.0,"mods":0})")).key, 8);
}
