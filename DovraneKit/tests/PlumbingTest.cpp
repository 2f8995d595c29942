// The shared plumbing: tolerant records, numbers, text and geometry.

#include "DovraneKit/EnumSet.h"
#include "DovraneKit/Geometry.h"
#include "DovraneKit/Json.h"
#include "DovraneKit/PropertyList.h"
#include "DovraneKit/Text.h"
#include "DovraneKit/WindowAction.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

// Each default differs from zero, false or empty, so a kept default cannot be mistaken for a value
// that was merely cleared.
struct Sample {
    int count = 3;
    bool on = true;
    std::vector<Arrow> arrows{Arrow::up};
    double ratio = 0.5;
};

// Members start at their defaults and the reader overwrites only those it can read, one at a time,
// so the result is a full record whatever is missing.
Sample readSample(const Json& j) {
    TolerantReader r(j, "Sample");
    Sample s;
    r.field("count", s.count);
    r.field("on", s.on);
    r.field("arrows", s.arrows);
    r.field("ratio", s.ratio);
    return s;
}

} // namespace

TEST(TolerantReader, UnreadableMembersKeepDefaultsAndReportLoss) {
    // The scope has to be open before the read, since it notes losses that happen while it lives.
    LossScope scope;
    // Text for a number, a wrongly capitalised case and null are each a loss; the unknown "extra"
    // is simply passed over.
    const Sample s = readSample(Json::parse(
        R"({"count":"7","on":false,"arrows":["left","Right"],"ratio":null,"extra":1})"));
    EXPECT_EQ(s.count, 3);
    EXPECT_FALSE(s.on);
    EXPECT_EQ(s.arrows, std::vector{Arrow::up}); // one bad element loses the list
    EXPECT_EQ(s.ratio, 0.5);
    EXPECT_TRUE(scope.lossy());
}

TEST(TolerantReader, CleanReadReportsNoLossAndRejectsNonObjects) {
    LossScope scope;
    // "on" is absent here. A missing member takes its default without counting as a loss, unlike
    // one that is present but unreadable.
    const Sample s = readSample(Json::parse(R"({"count":-4,"arrows":[],"ratio":2.5})"));
    EXPECT_EQ(s.count, -4);
    EXPECT_TRUE(s.arrows.empty());
    EXPECT_FALSE(scope.lossy());
    // Tolerance ends at the record itself: with no object there are no members to fall back on, so
    // the read throws.
    EXPECT_THROW(readSample(Json::array()), DecodingError);
}

TEST(JsonNumbers, NonFiniteAndOutOfRangeAreUnreadable) {
    EXPECT_EQ(tryDecode<double>(Json(HUGE_VAL)), std::nullopt);
    EXPECT_EQ(tryDecode<int>(Json(-HUGE_VAL)), std::nullopt);
    EXPECT_EQ(tryDecode<double>(Json(std::nan(""))), std::nullopt);
    // 2147483648 is one past the largest 32-bit value, while its negative is exactly the smallest
    // and must pass.
    EXPECT_EQ(tryDecode<std::int32_t>(Json::parse("2147483648")), std::nullopt);
    EXPECT_EQ(tryDecode<std::int32_t>(Json::parse("-2147483648")), INT32_MIN);
    EXPECT_EQ(tryDecode<std::int64_t>(Json::parse("9223372036854775808")), std::nullopt);
    // The number is written as a real, so the range check has to work on doubles too: 9.3e18 lies
    // above the limit of about 9.22e18.
    EXPECT_EQ(tryDecode<std::int64_t>(Json::parse("9.3e18")), std::nullopt);
    EXPECT_EQ(tryDecode<std::uint64_t>(Json::parse("18446744073709551615")), UINT64_MAX);
    // As a double this is exactly 2 to the 64th, and the largest unsigned value rounds to the same
    // double. A plain "not greater than the maximum" test would therefore let it through.
    EXPECT_EQ(tryDecode<std::uint64_t>(Json::parse("1.8446744073709552e19")), std::nullopt);
    // Booleans and numbers do not stand in for each other, in either direction.
    EXPECT_EQ(tryDecode<int>(Json::parse("true")), std::nullopt);
    EXPECT_EQ(tryDecode<bool>(Json::parse("1")), std::nullopt);
}

TEST(EnumSet, ComparesAsSetAndWritesEachCaseOnce) {
    EnumSet<Arrow> a{Arrow::down, Arrow::left};
    EnumSet<Arrow> b{Arrow::left, Arrow::down, Arrow::left};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 2u);
    // The set was filled with down first, yet left is written first: the output does not depend on
    // the order of insertion, so equal sets give equal text.
    EXPECT_EQ(encode(a), Json::parse(R"(["left","down"])"));
    EXPECT_EQ(decode<EnumSet<Arrow>>(Json::parse(R"(["up","up"])")), EnumSet<Arrow>{Arrow::up});
}

TEST(Text, CharactersAreGraphemeClusters) {
    // The first letter is an e followed by a combining accent and the last is one precomposed code
    // point. Each counts as one, so six bytes make three characters.
    EXPECT_EQ(text::characterCount("e\u0301t\u00e9"), 3u);
    EXPECT_EQ(text::characterCount("\U0001F1EC\U0001F1E7"), 1u); // a flag
    EXPECT_EQ(text::characters("ab"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(text::characterCount(""), 0u);
}

TEST(Text, FullCaseMapping) {
    // Full mapping may change the length: one sharp s becomes two letters, so case cannot be
    // changed in place, letter by letter.
    EXPECT_EQ(text::uppercased("stra\u00dfe"), "STRASSE");
    EXPECT_EQ(text::lowercased("\u0130"), "i\u0307");
    EXPECT_EQ(text::lowercased("\u00c9COLE"), "\u00e9cole");
    // Capitalising also lowers the rest of each word, accented letters included.
    EXPECT_EQ(text::capitalized("mON tue \u00e9t\u00c9"), "Mon Tue \u00c9t\u00e9");
}

TEST(Text, RegexSearchIsUnanchoredCaseSensitiveAndSafe) {
    EXPECT_TRUE(text::regexSearch("apple\\.Term", "com.apple.Terminal"));
    EXPECT_FALSE(text::regexSearch("^apple", "com.apple.Terminal"));
    EXPECT_FALSE(text::regexSearch("terminal", "com.apple.Terminal"));
    // A pattern that does not compile matches nothing, even when the subject is the same text, and
    // does not throw.
    EXPECT_FALSE(text::regexSearch("(unclosed", "(unclosed"));
    EXPECT_FALSE(text::Regex::compile("[a-").has_value());
    const auto re = text::Regex::compile("\\p{L}+\\.finder$");
    ASSERT_TRUE(re);
    // A copy has to search as the first object does, so a compiled pattern can be passed around by
    // value.
    const text::Regex copy = *re;
    EXPECT_TRUE(copy.search("com.apple.finder"));
}

// Kept patterns of plain text are compared as text; every answer must be
// the compiled pattern's, the second time (kept) as the first.
TEST(Text, RegexSearchAnswersAsTheCompiledPattern) {
    // The list mixes patterns that are plain text once escapes and anchors are taken off with some
    // that need real matching, such as "a.b" and "\\d". "a\\$" ends in a literal dollar, "\\$$" in
    // a literal dollar and then an anchor: telling the two apart is the delicate part. The last
    // one does not compile.
    const std::vector<std::string> patterns{"^com\\.apple\\.finder$",
                                            "com\\.apple",
                                            "^com",
                                            "finder$",
                                            "",
                                            "^",
                                            "$",
                                            "^$",
                                            "a\\$",
                                            "\\$$",
                                            "x\\\\y",
                                            "com\\-apple",
                                            "a b#",
                                            "a.b",
                                            "\\d",
                                            "^finder",
                                            "\\^com",
                                            "caf\u00e9",
                                            "finder$$",
                                            "[a-"};
    // The subject with a closing line break is here because an end anchor may also match just
    // before it, where a simple suffix comparison would say no. The last one puts a two-byte
    // character where "a.b" expects one character.
    const std::vector<std::string> subjects{"com.apple.finder",
                                            "com.apple.finder\n",
                                            "com.apple.finderX",
                                            "",
                                            "x\\y",
                                            "a$",
                                            "com-apple",
                                            "^com",
                                            "a b#",
                                            "caf\u00e9",
                                            "a\u00e9b"};
    for (int round = 0; round < 2; ++round)
        for (const std::string& p : patterns)
            for (const std::string& s : subjects) {
                // Compiled afresh each time, so the expected answer owes nothing to a kept
                // pattern. Where compiling fails, the expected answer is false.
                const auto re = text::Regex::compile(p);
                EXPECT_EQ(text::regexSearch(p, s), re && re->search(s))
                    << "pattern " << p << " subject " << s;
            }
}

TEST(Text, UuidsAreVersionFourUpperCase) {
    const std::string a = text::uuidString();
    // The third group starts with the version, 4. The fourth starts with 8, 9, A or B because its
    // top two bits are fixed at 1 and 0.
    EXPECT_TRUE(text::regexSearch(
        "^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$", a))
        << a;
    EXPECT_NE(a, text::uuidString());
}

TEST(Geometry, NormalisedEdgesAndHalfOpenContainment) {
    // A negative size extends back from the origin: from x 100 with width -100 the rectangle
    // covers 0 to 100, so the smaller edge is not the origin.
    const Rect r{100, 50, -100, -50};
    EXPECT_EQ(r.minX(), 0);
    EXPECT_EQ(r.maxY(), 50);
    EXPECT_EQ(r.standardized(), (Rect{0, 0, 100, 50}));
    const Rect s{0, 0, 100, 50};
    EXPECT_TRUE(s.contains({0, 0}));
    // The left and top edges in these numbers belong to the rectangle, but x 100 and y 50 do not,
    // so a point on a shared edge falls in only one of two neighbours.
    EXPECT_FALSE(s.contains({100, 10}));
    EXPECT_FALSE(s.contains({10, 50}));
    // Rectangles that merely touch give the zero rectangle, not one of zero width placed at x 100.
    EXPECT_EQ(s.intersection(Rect{100, 0, 10, 10}), Rect());
    // The overlap runs from 90 to 100 across and from 40 to 50 down, which is 10 by 10.
    EXPECT_EQ(s.intersection(Rect{90, 40, 20, 20}), (Rect{90, 40, 10, 10}));
}

TEST(PlistValue, KindsAndMembers) {
    const PlistValue v = PlistValue::Dictionary{{"delay", 0.5}, {"on", true}, {"n", 3}};
    ASSERT_TRUE(v.member("delay"));
    EXPECT_EQ(*v.member("delay")->asReal(), 0.5);
    EXPECT_TRUE(v.member("on")->isBool());
    EXPECT_EQ(*v.member("n")->asInteger(), 3);
    // A missing name and a value that is no dictionary both give a null pointer, so a lookup needs
    // no check of the kind first but its result must be checked before use.
    EXPECT_EQ(v.member("missing"), nullptr);
    EXPECT_EQ(PlistValue(3).member("x"), nullptr);
}

TEST(PlistValue, ReadFromJsonKeepsIntegersApartFromRealsAndNullIsAnEmptyDictionary) {
    // The parse result is dereferenced unchecked, so each text given to this helper has to be
    // valid JSON.
    const auto read = [](const char* text) { return decode<PlistValue>(*parseJson(text)); };
    EXPECT_EQ(read("3"), PlistValue(3));
    // A fraction part makes the value a real even when it is whole, which keeps 3.0 from turning
    // into the integer 3.
    EXPECT_EQ(read("3.0"), PlistValue(3.0));
    EXPECT_EQ(read("true"), PlistValue(true));
    EXPECT_EQ(read(R"("text")"), PlistValue("text"));
    EXPECT_EQ(read("null"), PlistValue(PlistValue::Dictionary{}));
    EXPECT_EQ(read(R"({"a": [1, 2.5, {"b": false}], "c": {}})"),
              PlistValue(PlistValue::Dictionary{
                  {"a", PlistValue::Array{1, 2.5, PlistValue::Dictionary{{"b", false}}}},
                  {"c", PlistValue::Dictionary{}}}));
}

TEST(JsonTolerantParse, OverflowingNumbersReadAsNullAndReportLoss) {
    {
        // Each block has its own scope, so the loss reported here cannot colour the clean read
        // that follows.
        LossScope scope;
        // 1e400 is beyond the largest double, about 1.8e308, and becomes null wherever it stands.
        // The same characters in quotes stay text, and 1e-400 is too small instead of too large
        // and reads as 0.0.
        const auto j = parseJsonTolerant(R"({"a":1e400,"b":[-1E+999,2.5],"c":"1e400","d":1e-400})");
        ASSERT_TRUE(j);
        EXPECT_EQ(*j, Json::parse(R"({"a":null,"b":[null,2.5],"c":"1e400","d":0.0})"));
        EXPECT_TRUE(scope.lossy());
    }
    {
        LossScope scope;
        // The escaped quotes must not end the string early, or the 1e400 inside it would be taken
        // for a number.
        EXPECT_EQ(parseJsonTolerant(R"({"s":"a \"quoted\" 1e400","n":-0.5})"),
                  Json::parse(R"({"s":"a \"quoted\" 1e400","n":-0.5})"));
        EXPECT_FALSE(scope.lossy());
    }
    // Not JSON stays not JSON, whether the fault comes before or after.
    for (const char* text : {"", "{", "[1e400,", "[01, 1e400]", "[1e400, 01]", "1e400x", "nul"})
        EXPECT_EQ(parseJsonTolerant(text), std::nullopt) << text;
    // A lone overflowing number gives a JSON null, which is a successful read and differs from the
    // empty result for text that is not JSON.
    EXPECT_EQ(parseJsonTolerant("1e400"), Json());
}

// A string of megabytes is read without the lexer (see parseJsonTolerant):
// each document must read as the plain parser reads it, or fail as it fails.
TEST(JsonTolerantParse, LongStringsReadAsTheParserReadsThem) {
    const std::string x(5000, 'x');
    // Characters of two, three and four bytes and a plain z make ten bytes a round, so the text
    // ends at 6000 bytes and sequences of every length recur throughout.
    const std::string accents = [] {
        std::string s;
        while (s.size() < 6000)
            s += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"
                 "z";
        return s;
    }();
    // The order matters, since the checks at the end pick the first and the seventh entry by
    // index. The rows cover long strings as values and as keys, and faults inside, after and
    // before one.
    const std::vector<std::pair<std::string, std::string>> documents{
        {"a value", R"({"pinned":[")" + x + R"("],"b":"short"})"},
        {"two, between short ones", R"(["a",")" + x + R"(",1,{"k":"v","l":")" + x + "y\"}],\"z\"]"},
        {"multi-byte characters", R"({"s":")" + accents + R"("})"},
        {"a key, left to the parser", R"({")" + x + R"(" : ")" + x + R"("})"},
        {"escapes, left to the parser", R"({"s":")" + x + R"(\"\u00e9\n"})"},
        {"the whole document", "\"" + x + "\""},
        {"a control character", R"({"s":")" + x + "\t\"}"},
        {"a lone continuation byte", R"({"s":")" + x + "\x80\"}"},
        {"an overlong encoding", R"({"s":")" + x + "\xc0\xaf\"}"},
        {"unterminated", R"({"s":")" + x},
        {"not JSON after it", R"({"s":")" + x + R"(",})"},
        {"not JSON before it", R"({"s" ")" + x + R"("})"},
    };
    for (const auto& [name, text] : documents) {
        const std::optional<Json> plain = parseJson(text);
        const std::optional<Json> read = parseJsonTolerant(text);
        // Two failures also compare equal, which is what the faulty documents need.
        EXPECT_EQ(read, plain) << name;
    }
    // Without these two, a parser that refused everything would pass the comparison above.
    EXPECT_TRUE(parseJson(documents[0].second)) << "the cases must include readable ones";
    EXPECT_FALSE(parseJson(documents[6].second)) << "and unreadable ones";
}

TEST(JsonTolerantParse, LongStringsStayInPlaceWhenANumberOverflows) {
    const std::string x(5000, 'x');
    LossScope scope;
    // The overflow sits between two long strings, so replacing the number must neither shift nor
    // mix up their contents. The added z tells the second string from the first.
    const auto j = parseJsonTolerant(R"({"a":[")" + x + R"(",1e400,"b"],"c":")" + x + R"(z"})");
    ASSERT_TRUE(j);
    EXPECT_EQ(*j, (Json{{"a", {x, nullptr, "b"}}, {"c", x + "z"}}));
    EXPECT_TRUE(scope.lossy());
}

TEST(JsonWrite, RefusesWhatJsonCannotSpell) {
    EXPECT_EQ(writeJson(Json{{"a", 1.5}, {"b", {true, "x"}}}), R"({"a":1.5,"b":[true,"x"]})");
    // One value that cannot be written spoils the whole text, however deep it lies; there is no
    // partial result and no null in its place.
    EXPECT_EQ(writeJson(Json{{"a", {1, HUGE_VAL}}}), std::nullopt);
    EXPECT_EQ(writeJson(Json(std::nan(""))), std::nullopt);
    // A lone 0xff byte is not valid UTF-8, so the string is refused too.
    EXPECT_EQ(writeJson(Json("\xff")), std::nullopt);
}

// The direct writer must give the tree's text byte for byte (the stored
// settings are compared and diffed as text), and fail where it fails.
TEST(JsonWrite, TheDirectWriterGivesTheTreesText) {
    // Finishing takes the writer as an rvalue, so each text comes from a fresh writer used once.
    const auto written = [](auto write) {
        JsonWriter w;
        write(w);
        return std::move(w).finish();
    };
    // The text with a zero byte is given its length, since a bare literal would end at that byte.
    const std::vector<std::string> strings{
        "", "plain", "a \"quoted\" \\ back", "\b\f\n\r\t", std::string("nul\0in", 6),
        "\x01\x1f\x7f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf",
        // Not UTF-8: a lone continuation, overlong forms, a surrogate, past
        // U+10FFFF, a cut sequence at the end and in the middle.
        "\x80", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf0\x80\x80\xaf",
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "ab\xe2\x82", "\xe2\x82x"};
    for (const std::string& s : strings)
        EXPECT_EQ(written([&](JsonWriter& w) { w.string(s); }), writeJson(Json(s))) << s;

    // The values include negative zero, whose sign has to survive, the largest double and the
    // smallest one above zero. The last three cannot be written, so both sides must come out
    // empty.
    for (double d : {0.0, -0.0, 1.0, 32.0, 0.1, 0.75, -1.5e-7, 1e21, 1.7976931348623157e308,
                     4.9e-324, HUGE_VAL, -HUGE_VAL, std::nan("")})
        EXPECT_EQ(written([&](JsonWriter& w) { w.real(d); }), writeJson(Json(d))) << d;
    for (std::int64_t n :
         {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()})
        EXPECT_EQ(written([&](JsonWriter& w) { w.integer(n); }), writeJson(Json(n)));
    // This does not fit a signed 64-bit integer, so the writer has to keep unsigned values
    // unsigned or it would print -1.
    EXPECT_EQ(written([](JsonWriter& w) { w.integer(std::numeric_limits<std::uint64_t>::max()); }),
              writeJson(Json(std::numeric_limits<std::uint64_t>::max())));

    // Members listed out of order (nested too) come out in the tree's order;
    // empty containers and a value built as a tree on the way.
    const auto members = [](auto& out) {
        out("zeta", std::vector<int>{3, 1});
        // Names sort by their bytes: the outer object comes out as B, a, b, zeta and this inner
        // one as the empty name, x, y. The writer has to reorder at each level, not just at the
        // top.
        out.object("b", [](auto& inner) {
            inner("y", std::string("\n"));
            inner("x", std::map<std::string, bool>{{"\xc3\xa9", true}, {"Z", false}, {"a", true}});
            inner("", std::vector<std::string>{});
        });
        out("a", std::map<std::string, int>{});
        out("B", Arrow::up);
    };
    const Json tree = buildObject(members);
    EXPECT_EQ(written([&](JsonWriter& w) { w.object(members); }), writeJson(tree));
    // Mixes a finished tree with directly written values in one array, so the commas between them
    // have to be right for both kinds.
    EXPECT_EQ(written([&](JsonWriter& w) {
                  w.beginArray();
                  w.json(tree);
                  w.null();
                  w.boolean(false);
                  w.endArray();
              }),
              writeJson(Json::array({tree, nullptr, false})));

    // A name given twice keeps its first value, in order or not, as the
    // tree keeps it: the text never holds a name twice.
    const auto check = [&](auto twice) {
        // The second check below dereferences this text, so the members passed in must be ones
        // that can be written.
        const auto text = written([&](JsonWriter& w) { w.object(twice); });
        EXPECT_EQ(text, writeJson(buildObject(twice)));
        EXPECT_EQ(parseJson(*text), buildObject(twice));
    };
    // The repeat follows at once, so the names are still in sorted order; the result is {"a":1}.
    check([](auto& out) {
        out("a", 1);
        out("a", 2);
    });
    // Here the repeat is apart from the first and the names need sorting too. The first b must win
    // after the reordering, which gives {"a":2,"b":1}.
    check([](auto& out) {
        out("b", 1);
        out("a", 2);
        out("b", 3);
    });
}
