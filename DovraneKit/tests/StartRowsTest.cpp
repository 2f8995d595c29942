/*
 * Checks how a list of app names and a query become the rows of a start list. A blank query lists
 * the names in their given order under letter headers; another query yields a best match followed
 * by the remaining hits, ranked by where the query occurs. Rows refer to names by their index in
 * the input, so the expected values depend on the order of each test's `names`. Matching folds
 * case and diacritics but works on whole characters.
 */
#include "DovraneKit/StartRows.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace dovrane;

namespace dovrane {
void PrintTo(const StartRow& row, std::ostream* os) {
    using namespace startrow;
    std::visit(
        [os](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            // The last branch has no check of its own, so a further alternative in the variant
            // would print as "results".
            if constexpr (std::is_same_v<T, Letter>)
                *os << "letter(" << r.letter << ")";
            else if constexpr (std::is_same_v<T, App>)
                *os << "app(" << r.index << ")";
            else if constexpr (std::is_same_v<T, BestMatch>)
                *os << "bestMatch";
            else
                *os << "results";
        },
        row);
}
} // namespace dovrane

// This file's subject's names, for its tests alone: the test programs are
// unity builds.
namespace start_rows_test {
using namespace dovrane::startrow;

namespace {
using Rows = std::vector<StartRow>;
using Names = std::vector<std::string>;
} // namespace

TEST(StartRows, IndexLetters) {
    // Digits, symbols, emoji, a leading space and the empty name all go under "#". Accents and the
    // voicing mark of ガ are removed whether the input is composed or not, while Ø stays a letter
    // of its own. Upper case can lengthen the result: ß gives the two-letter header "SS".
    const std::pair<const char*, const char*> cases[] = {
        {"", "#"},          {"safari", "S"},   {"Éclair", "E"},  {"e\u0301cole", "E"},
        {"1Password", "#"}, {"@Home", "#"},    {" Space", "#"},  {"ßtudio", "SS"},
        {"Ørsted", "Ø"},    {"ελληνικά", "Ε"}, {"Ángel", "A"},   {"ガレージ", "カ"},
        {"한글", "한"},     {"日本語", "日"},  {"😀 Smile", "#"}, {"Ⅻ Roman", "Ⅻ"},
    };
    for (const auto& [name, letter] : cases)
        EXPECT_EQ(indexLetter(name), letter) << name;
}

TEST(StartRows, EmptyQueryListsUnderLetters) {
    const Names names{"1Password", "@Work", "Anki", "Ärger", "Books", "Éclair", "Excel"};
    // "Ärger" shares the header of "Anki", and "1Password" and "@Work" share "#".
    const Rows want{Letter{"#"}, App{0}, App{1},      Letter{"A"}, App{2}, App{3},
                    Letter{"B"}, App{4}, Letter{"E"}, App{5},      App{6}};
    EXPECT_EQ(startRows(names, ""), want);
    // The ideographic space U+3000 counts as blank too, so this query is an empty one.
    EXPECT_EQ(startRows(names, " \t \u3000"), want);
    EXPECT_TRUE(startRows({}, "").empty());

    // A letter that comes back gets a header again.
    const Names unordered{"Mail", "Notes", "Maps"};
    // A header depends on the name just before, not on the letters already seen, so the caller has
    // to sort the names to get one header per letter.
    EXPECT_EQ(startRows(unordered, ""),
              (Rows{Letter{"M"}, App{0}, Letter{"N"}, App{1}, Letter{"M"}, App{2}}));
}

TEST(StartRows, AKeptSearchAnswersAsTheFreeFunctionForEveryQuery) {
    const Names names{"1Password", "Anki", "Ärger", "Éclair", "Excel", "Zoom — Видео", "Mail"};
    // Built once and asked repeatedly: no query may change what a later one returns.
    const StartSearch search(names);
    for (const char* query : {"", " \t ", "e", "ÉC", "видео", "zz"})
        EXPECT_EQ(search.rows(query), startRows(names, query)) << query;
}

TEST(StartRows, SearchRanksBeginningThenWordStartThenInside) {
    const Names names{"Visual Studio Code", "Xcode",      "Code Signer", "QR-Code Maker",
                      "Unicode Table",      "CodeRunner", "Calculator"};
    // "Code Signer" and "CodeRunner" begin with the query, names 0 and 3 have a word that does,
    // and 1 and 4 hold it inside a word. Within a rank the input order stays, so index 2 is the
    // best match and 5 heads the rest.
    EXPECT_EQ(startRows(names, "code"),
              (Rows{BestMatch{}, App{2}, Results{}, App{5}, App{0}, App{3}, App{1}, App{4}}));
    // The query is trimmed first. A lone hit gets no Results header.
    EXPECT_EQ(startRows(names, "  CALC\t"), (Rows{BestMatch{}, App{6}}));
    EXPECT_TRUE(startRows(names, "zzz").empty());
    // Words do not split at a change of case: "Runner" is inside "CodeRunner".
    EXPECT_EQ(startRows(names, "runner"), (Rows{BestMatch{}, App{5}}));
    EXPECT_EQ(startRows(Names{"Studio Pro", "Visual Studio"}, "studio"),
              (Rows{BestMatch{}, App{0}, Results{}, App{1}}));
    // Both "Studio" names rank equal, so "Studio Pro" wins by coming first in the input, not by
    // the alphabet.
    EXPECT_EQ(startRows(Names{"Visual Studio", "Studio Pro", "Studio One"}, "studio"),
              (Rows{BestMatch{}, App{1}, Results{}, App{2}, App{0}}));
}

TEST(StartRows, QueriesWithSpacesOrLineBreaks) {
    // The second name begins with the whole query, rank 0; the first merely contains it, rank 2.
    const Names names{"My Visual Studio", "Visual Studio Code"};
    // Words hold no spaces, so a query with one ranks 0 or 2.
    EXPECT_EQ(startRows(names, "visual studio"), (Rows{BestMatch{}, App{1}, Results{}, App{0}}));
    // A line break is not trimmed, and no name holds one.
    EXPECT_TRUE(startRows(names, "visual\n").empty());
}

TEST(StartRows, SearchIgnoresCaseAndDiacriticsInEveryScript) {
    const Names names{"Café Manager",  "RÉSUMÉ BUILDER", "Ελληνικό Λεξικό",
                      "Кинотеатр",     "Straße Maps",    "ガイドブック",
                      "비디오 편집기", "Photos 写真",    "किताबें"};
    EXPECT_EQ(startRows(names, "cafe"), (Rows{BestMatch{}, App{0}}));
    EXPECT_EQ(startRows(names, "resume b"), (Rows{BestMatch{}, App{1}}));
    EXPECT_EQ(startRows(names, "λεξικο"), (Rows{BestMatch{}, App{2}}));
    EXPECT_EQ(startRows(names, "КИНО"), (Rows{BestMatch{}, App{3}}));
    // ß folds to "ss", so name and query may differ in length.
    EXPECT_EQ(startRows(names, "strasse"), (Rows{BestMatch{}, App{4}}));
    // Folding drops the voicing marks, which turns ガイド into カイト.
    EXPECT_EQ(startRows(names, "カイト"), (Rows{BestMatch{}, App{5}}));
    EXPECT_EQ(startRows(names, "편집"), (Rows{BestMatch{}, App{6}}));
    EXPECT_EQ(startRows(names, "写真"), (Rows{BestMatch{}, App{7}}));
    EXPECT_EQ(startRows(names, "किता"), (Rows{BestMatch{}, App{8}}));
    // Part of a character matches nothing: "कि" is one character.
    EXPECT_TRUE(startRows(names, "क").empty());
}

TEST(StartRows, WordsOfMixedScriptNames) {
    const Names names{"Zoom — Видео", "Видеоредактор", "Notes (Заметки)", "Fotos·Видео"};
    // "Видеоредактор" begins with the query and so passes "Zoom — Видео", which is listed before
    // it.
    EXPECT_EQ(startRows(names, "видео"), (Rows{BestMatch{}, App{1}, Results{}, App{0}, App{3}}));
    EXPECT_EQ(startRows(names, "заметки"), (Rows{BestMatch{}, App{2}}));
    // A hit inside a word still becomes the best match when there is no better one.
    EXPECT_EQ(startRows(names, "метки"), (Rows{BestMatch{}, App{2}}));
}

} // namespace start_rows_test
