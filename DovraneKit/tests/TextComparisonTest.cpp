// Comparing text as people read it: characters, canonical equivalence,
// case and diacritic folding, Finder's order.

#include "DovraneKit/Text.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace dovrane;

TEST(TextComparison, TrimmingKnowsSpacesFromLineBreaks) {
    EXPECT_EQ(text::trimmed(" \t\u00a0\u3000a b\n\r\u2029"), "a b");
    // The final line break is not a space or tab, so trimming stops there and the space before it
    // stays as well.
    EXPECT_EQ(text::trimmedSpacesAndTabs(" \t\u2003a b \n"), "a b \n");
    EXPECT_EQ(text::trimmed("\n\t "), "");
    EXPECT_TRUE(text::containsWhiteSpace("a\u00a0b"));
    EXPECT_FALSE(text::containsWhiteSpace("a\u200bb")); // zero-width space is no White_Space
}

TEST(TextComparison, PrefixesEndBetweenCharacters) {
    EXPECT_TRUE(text::hasPrefix("café", "cafe\u0301"));
    EXPECT_TRUE(text::hasPrefix("cafe\u0301s", "café"));
    // The combining accent belongs to the same character as the e, so this prefix would end inside
    // a character. The next two cases do the same with CR LF, which is one character, and with an
    // emoji and its skin tone.
    EXPECT_FALSE(text::hasPrefix("cafe\u0301", "cafe"));
    EXPECT_FALSE(text::hasPrefix("a\r\nb", "a\r"));
    EXPECT_FALSE(text::hasPrefix("👍🏽", "👍"));
    EXPECT_TRUE(text::hasPrefix("anything", ""));
    EXPECT_TRUE(text::sameText("é", "e\u0301"));
    EXPECT_FALSE(text::sameText("e", "é"));
}

TEST(TextComparison, CaseAndDiacriticFolding) {
    // Full case folding turns ß into ss, so the two strings match despite their different lengths.
    EXPECT_TRUE(text::equalIgnoringCase("STRASSE", "straße"));
    EXPECT_TRUE(text::equalIgnoringCase("ÉTÉ", "e\u0301te\u0301"));
    EXPECT_FALSE(text::equalIgnoringCase("ete", "été"));
    EXPECT_EQ(text::searchFolded("Crème Brûlée"), "creme brulee");
    // The final sigma folds to the ordinary one, so a word matches wherever the letter stands in
    // it.
    EXPECT_EQ(text::searchFolded("ΆΓΙΟΣ"), "αγιοσ");
    EXPECT_EQ(text::searchFolded("ガイド"), "カイト");
    EXPECT_EQ(text::searchFolded("İstanbul"), "istanbul");
    // Ø, Æ and Ł have no canonical decomposition into a base letter and a mark, so they stay,
    // while ó and ź lose their accents.
    EXPECT_EQ(text::withoutDiacritics("Ørsted Ærø Łódź"), "Ørsted Ærø Łodz");
    // A vowel sign is part of the letter, not a diacritic.
    EXPECT_EQ(text::withoutDiacritics("कि"), "कि");
    EXPECT_EQ(text::withoutDiacritics("한국"), "한국");
}

TEST(TextComparison, FindCharactersSkipsMatchesInsideACharacter) {
    // Offsets are in UTF-8 bytes: seven code points of three bytes and one space make 22. The
    // earlier क carries a vowel sign and is passed over.
    EXPECT_EQ(text::findCharacters("बिल्कुल कम", "क"), 22u);
    EXPECT_EQ(text::findCharacters("कि", "क"), std::nullopt);
    EXPECT_EQ(text::findCharacters("한국", "하"), std::nullopt);
    EXPECT_EQ(text::findCharacters("abc", "bc"), 1u);
    EXPECT_EQ(text::findCharacters("abc", ""), 0u);
    // The CR at offset 1 is half of a CR LF, so the match is the lone one at offset 4.
    EXPECT_EQ(text::findCharacters("x\r\ny\rz", "\r"), 4u);
}

TEST(TextComparison, FinderOrder) {
    std::vector<std::string> names{"file10", "File 2", "file2", "éclair", "Eclair",   "zebra",
                                   "Apple",  "apple",  "10",    "9",      "Ångström", "angle"};
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return text::finderOrder(a, b) < 0; });
    // Digit runs compare by value, which puts 9 before 10 and file2 before file10. Accents and
    // case merely break ties, with apple ahead of Apple.
    EXPECT_EQ(names,
              (std::vector<std::string>{"9", "10", "angle", "Ångström", "apple", "Apple", "Eclair",
                                        "éclair", "File 2", "file2", "file10", "zebra"}));
    EXPECT_EQ(text::finderOrder("a", "a"), std::strong_ordering::equal);
}
