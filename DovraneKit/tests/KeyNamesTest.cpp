/*
 * Pins down the words shown for keys, modifiers, key strokes and rule shortcuts, and the lookup
 * from a key's name back to its code. Modifier words come in two styles, chosen by a flag: true
 * gives the PC words, where Command reads Ctrl and Control reads Win, and false the Mac ones.
 * Strokes and rules order their words differently: a stroke sorts its modifiers, while a rule
 * keeps them as stored.
 */
#include "DovraneKit/KeyNames.h"

#include "DovraneKit/KeyRule.h"

#include <gtest/gtest.h>
#include <set>

using namespace dovrane;

// A code without a name falls back to "Key" and its number, right up to 65535, so a caller gets
// printable text for any code.
TEST(KeyNames, DisplayTextOfKeys) {
    // clang-format off
    const std::vector<std::pair<std::uint16_t, std::string>> cases{
        {36, "Enter"}, {76, "Keypad Enter"}, {10, "\u00A7"}, {110, "Menu"}, {57, "Caps Lock"},
        {116, "Page Up"}, {82, "Keypad 0"}, {55, "Left Command"}, {114, "Help"}, {115, "Home"},
        {8, "C"}, {96, "F5"}, {105, "F13"}, {26, "7"}, {42, "\\"}, {50, "`"},
        // Names of three letters or fewer are upper-cased whole.
        {48, "TAB"}, {119, "END"}, {63, "Key 63"}, {52, "Key 52"}, {127, "Key 127"},
        {65535, "Key 65535"}
    };
    // clang-format on
    for (const auto& [code, text] : cases)
        EXPECT_EQ(KeyNames::name(code), text) << code;
}

TEST(KeyNames, ExactlyTheTableGapsAndCodesPast126AreUnnamed) {
    std::set<std::uint16_t> named;
    // The counter is wider than the code on purpose: a 16-bit one would wrap from 65535 to 0 and
    // the loop would not end.
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
        const auto code = static_cast<std::uint16_t>(c);
        if (KeyNames::name(code) != "Key " + std::to_string(c))
            named.insert(code);
    }
    // The three checks together fix the exact set. Codes 0 to 126 are 127 codes, less the 16 gaps
    // listed below makes 111, and no named code lies above 126.
    EXPECT_EQ(named.size(), 111u);
    EXPECT_EQ(*named.rbegin(), 126);
    for (std::uint16_t unnamed :
         {52, 63, 66, 68, 70, 72, 73, 74, 77, 93, 94, 95, 102, 104, 108, 112})
        EXPECT_FALSE(named.count(unnamed)) << unnamed;
}

TEST(KeyNames, CodeLookupIsExact) {
    EXPECT_EQ(KeyNames::code("escape"), 53);
    EXPECT_EQ(KeyNames::code("keypad_enter"), 76);
    // Code 0 is a real key, so a missing name has to be reported as nullopt and a caller must not
    // test the code itself for zero.
    EXPECT_EQ(KeyNames::code("a"), 0);
    EXPECT_EQ(KeyNames::code("up_arrow"), 126);
    // Case matters, and neither short forms nor the empty string are accepted, even though 53 is
    // displayed as "Esc".
    EXPECT_EQ(KeyNames::code("Escape"), std::nullopt);
    EXPECT_EQ(KeyNames::code("esc"), std::nullopt);
    EXPECT_EQ(KeyNames::code("fn"), std::nullopt);
    EXPECT_EQ(KeyNames::code(""), std::nullopt);
}

TEST(KeyNames, ModifierNamesInBothStyles) {
    EXPECT_EQ(KeyNames::name(ModReq::control, true), "Win");
    EXPECT_EQ(KeyNames::name(ModReq::rightControl, false), "Right Control");
    EXPECT_EQ(KeyNames::name(ModReq::command, true), "Ctrl");
    EXPECT_EQ(KeyNames::name(ModReq::leftCommand, false), "Left Cmd");
    EXPECT_EQ(KeyNames::name(ModReq::rightOption, true), "Right Alt");
    // A sided name is the side followed by the unsided name of its style.
    for (bool pc : {false, true}) {
        for (auto [plain, left, right] :
             {std::tuple{ModReq::control, ModReq::leftControl, ModReq::rightControl},
              std::tuple{ModReq::shift, ModReq::leftShift, ModReq::rightShift},
              std::tuple{ModReq::option, ModReq::leftOption, ModReq::rightOption},
              std::tuple{ModReq::command, ModReq::leftCommand, ModReq::rightCommand}}) {
            // In the PC style, for example, rightControl must read "Right Win", because control
            // alone reads "Win".
            EXPECT_EQ(KeyNames::name(left, pc), "Left " + std::string(KeyNames::name(plain, pc)));
            EXPECT_EQ(KeyNames::name(right, pc), "Right " + std::string(KeyNames::name(plain, pc)));
        }
    }
}

TEST(KeyNames, StrokeWordsFollowTheFixedOrder) {
    // Shift comes before Cmd although the stroke names Command first. The order is Control,
    // Option, Shift, Cmd, then the key, and the side is dropped, so rightControl reads just
    // "Control".
    const KeyStroke shiftCmdC{8, {Mods::leftCommand, Mods::leftShift}};
    EXPECT_EQ(KeyNames::keys(shiftCmdC), (std::vector<std::string>{"Shift", "Cmd", "C"}));
    EXPECT_EQ(KeyNames::text(shiftCmdC), "Shift+Cmd+C");
    EXPECT_EQ(KeyNames::text({8, Mods::rightControl}), "Control+C");
    EXPECT_EQ(KeyNames::text({49, {}}), "Space");
    EXPECT_EQ(
        KeyNames::text(
            {0, {Mods::rightCommand, Mods::rightOption, Mods::rightShift, Mods::rightControl}}),
        "Control+Option+Shift+Cmd+A");
}

TEST(KeyNames, RuleShortcutFollowsStoredOrder) {
    KeyRule rule;
    rule.from = 1;
    rule.mandatory = {ModReq::command, ModReq::shift};
    // Tolerated modifiers are left out of the shortcut text; only the mandatory ones are shown.
    rule.optional = OptionalMods::any;
    EXPECT_EQ(rule.shortcut(true), "Ctrl+Shift+S");
    EXPECT_EQ(rule.shortcut(false), "Cmd+Shift+S");
    rule.mandatory = {ModReq::shift, ModReq::command};
    EXPECT_EQ(rule.shortcut(true), "Shift+Ctrl+S");
    // Repeats are not merged either, so a modifier stored twice is shown twice.
    rule.mandatory = {ModReq::control, ModReq::control};
    EXPECT_EQ(rule.shortcutKeys(true), (std::vector<std::string>{"Win", "Win", "S"}));
    // With no modifiers the text is the bare key name, without a leading plus sign.
    rule.mandatory.clear();
    rule.from = 53;
    EXPECT_EQ(rule.shortcut(true), "Esc");
    EXPECT_EQ(rule.shortcut(false), "Esc");
}

TEST(KeyNames, ActionTitles) {
    EXPECT_EQ(title(KeyAction::lockScreen), "Lock screen");
    EXPECT_EQ(title(KeyAction::powerMenu), "Power-user menu");
    EXPECT_EQ(title(KeyAction::pasteImage), "Paste image as file");
    EXPECT_EQ(title(KeyAction::desktopRight), "Next desktop");
}
