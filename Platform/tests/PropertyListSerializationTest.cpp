/*
 * Writes property list values as binary and XML bytes and reads them back, checking which values
 * must survive and which reason is given when a value or a file is refused. The helpers that
 * unwrap the writer's optional result suit only values the chosen form can hold, so the tests of
 * refused writes call the writer directly and look at its error string. A round trip alone would
 * miss a mistake made the same way in both directions, so the last test also passes the bytes
 * through libplist. Beyond the constants at the top the tests share no state, and their order does
 * not matter.
 */
#include "mac/PropertyListSerialization.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <plist/plist.h>

namespace {

using dovrane::PlistValue;
using mac::PropertyListFormat;

// value() throws on an empty optional, so a refused write ends the test as a failure instead of
// passing on an empty string.
std::string binary(const PlistValue& value) {
    return mac::dataFromPropertyList(value, PropertyListFormat::binary).value();
}

std::string xml(const PlistValue& value) {
    return mac::dataFromPropertyList(value, PropertyListFormat::xml).value();
}

// A literal turned into a string ends at its first NUL, so the NUL is added as a single char
// between the halves. nul("key", "") gives four characters, the last of them the NUL.
std::string nul(std::string_view a, std::string_view b) {
    return std::string(a) + '\0' + std::string(b);
}

// Foundation's distantPast and distantFuture.
constexpr double distantPast = -63114076800.0;
// 2000 Gregorian years are five cycles of 146097 days, 730485 days in all, and times 86400 that is
// 63113904000. distantPast is not its mirror image: it lies 172800 seconds, or two days, further
// from zero.
constexpr double distantFuture = 63113904000.0;

// Everything a settings file may hold, at the ends of each kind's range.
PlistValue everyKind() {
    const double inf = std::numeric_limits<double>::infinity();
    // The integers straddle the widths of the binary form: 255 is the last to fit one byte, 65536
    // needs four and 4294967296 eight. The string of 20 letters is longer than the 14 a binary
    // marker byte can count, so its length has to be stored as an integer after the marker. 5e-324
    // is the smallest double above zero.
    return PlistValue(PlistValue::Dictionary{
        {"bools", PlistValue::Array{true, false}},
        {"integers", PlistValue::Array{0, 255, 256, 65536, std::int64_t{4294967296}, -1,
                                       std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max()}},
        {"reals", PlistValue::Array{0.1, -0.0, 1e308, 5e-324, inf, -inf}},
        {"text", PlistValue::Array{"", "plain", "Café", "日本語", "🎹 keys", "a<b>&c\r\n\t",
                                   nul("before", "after"), std::string(20, 'x')}},
        {nul("key", "with NUL"), PlistValue(nul("", ""))},
        {"dates", PlistValue::Array{PlistValue::Date{0}, PlistValue::Date{distantPast},
                                    PlistValue::Date{distantFuture}, PlistValue::Date{-3.0e12},
                                    PlistValue::Date{3.0e12}}},
        {"data", PlistValue::Data{0, 1, 2, 0xFF, '<', '&'}},
        {"empty",
         PlistValue::Array{PlistValue::Array{}, PlistValue::Dictionary{}, PlistValue::Data{}}},
    });
}

TEST(PropertyListSerialization, KeepsEveryValueAcrossAWriteAndARead) {
    const PlistValue value = everyKind();
    // XML carries no NUL, not even as a reference: those go in the binary
    // form only.
    PlistValue::Dictionary text = *value.asDictionary();
    text.erase(nul("key", "with NUL"));
    // strings is a copy, so erasing from it changes nothing in text until insert_or_assign puts
    // the shortened list back under the same key.
    auto strings = *text.at("text").asArray();
    std::erase(strings, PlistValue(nul("before", "after")));
    text.insert_or_assign("text", PlistValue(strings));
    // Each format is paired with the fullest value it can hold: everything for binary, everything
    // but the two NUL entries for XML.
    for (auto [format, kept] : {std::pair{PropertyListFormat::binary, value},
                                std::pair{PropertyListFormat::xml, PlistValue(text)}}) {
        const auto bytes = mac::dataFromPropertyList(kept, format);
        ASSERT_TRUE(bytes);
        std::string error;
        EXPECT_EQ(mac::propertyListFromData(*bytes, &error), kept) << error;
    }
    EXPECT_TRUE(binary(value).starts_with("bplist00"));
    EXPECT_TRUE(xml(PlistValue(text)).starts_with("<?xml"));

    // A NUL in a value, a bell in a value and a NUL in a dictionary key must all be refused as
    // XML, for the same reason, and still pass through the binary form unchanged.
    for (const PlistValue& control :
         {PlistValue(nul("a", "b")), PlistValue(std::string("bell\a")),
          PlistValue(PlistValue::Dictionary{{nul("key", ""), PlistValue(true)}})}) {
        std::string why;
        EXPECT_FALSE(mac::dataFromPropertyList(control, PropertyListFormat::xml, &why));
        EXPECT_EQ(why, "a string holding a control character, which XML cannot carry");
        EXPECT_EQ(mac::propertyListFromData(binary(control)), control);
    }
}

TEST(PropertyListSerialization, KeepsDatesToTheBitInBinaryFiles) {
    // Binary files hold dates as doubles: every one comes back as it was,
    // far past and future, fractions of a second and NaN included, and a
    // second write gives the same bytes.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double seconds : {distantPast, distantFuture, -1.0e300, 1.0e300, 0.25, -0.5, nan,
                           std::numeric_limits<double>::infinity()}) {
        const std::string bytes = binary(PlistValue(PlistValue::Array{PlistValue::Date{seconds}}));
        const auto read = mac::propertyListFromData(bytes);
        ASSERT_TRUE(read) << seconds;
        const double back = read->asArray()->at(0).asDate()->secondsSinceReferenceDate;
        // Compared byte by byte because NaN is not equal to itself: comparing the doubles would
        // fail for it even when it came back intact.
        EXPECT_EQ(std::memcmp(&back, &seconds, sizeof back), 0) << seconds;
        EXPECT_EQ(binary(*read), bytes) << seconds;
    }
}

TEST(PropertyListSerialization, WritesXmlDatesAsCalendarDates) {
    const auto text = [](double seconds) {
        const std::string out = xml(PlistValue(PlistValue::Date{seconds}));
        // The opening tag is 6 characters long, so start is the first character of the date.
        // substr takes a length, hence the subtraction below.
        const auto start = out.find("<date>") + 6;
        return out.substr(start, out.find("</date>") - start);
    };
    EXPECT_EQ(text(0), "2001-01-01T00:00:00Z");
    // Half a second before the reference date goes down to the whole second before it. Cutting the
    // fraction off toward zero would give midnight, the same text as for 0.
    EXPECT_EQ(text(-0.5), "2000-12-31T23:59:59Z");
    EXPECT_EQ(text(-63113904000.0), "0001-01-01T00:00:00Z");
    EXPECT_EQ(text(distantFuture), "4001-01-01T00:00:00Z");
    // Years before 1 count through a year 0. This is 63158400 seconds, or 731 days, before the
    // start of year 1: 365 for year -1 and 366 for year 0, a leap year.
    EXPECT_EQ(text(-63177062400.0), "-0001-01-01T00:00:00Z");
    // The reader takes a bare date element, with no plist element or XML declaration around it.
    // Several cases further down rely on that too.
    EXPECT_EQ(mac::propertyListFromData("<date>-0001-01-01T00:00:00Z</date>"),
              PlistValue(PlistValue::Date{-63177062400.0}));
    // 9480 days after the reference date are 819072000 seconds, and 09:30:05 adds 34205.
    EXPECT_EQ(mac::propertyListFromData("<date>2026-12-16T09:30:05Z</date>"),
              PlistValue(PlistValue::Date{819106205}));

    // XML has no date that is not a number.
    std::string error;
    EXPECT_FALSE(mac::dataFromPropertyList(
        PlistValue(PlistValue::Date{std::numeric_limits<double>::quiet_NaN()}),
        PropertyListFormat::xml, &error));
    EXPECT_EQ(error, "a date an XML property list cannot hold");
}

TEST(PropertyListSerialization, ReadsLatin1TextAsTheTextItSpells) {
    // A binary string marked ASCII holding Latin-1, as some writers leave it.
    std::string file = binary(PlistValue("Caf?"));
    // The question mark keeps the string plain ASCII while it is written. Swapping one byte for
    // one byte leaves the lengths and offsets in the file valid. 0xE9 is é in Latin-1, but cannot
    // stand alone in UTF-8.
    file[file.find("Caf?") + 3] = '\xE9';
    EXPECT_EQ(mac::propertyListFromData(file), PlistValue("Café"));
    EXPECT_EQ(mac::propertyListFromData(binary(PlistValue("Café"))), PlistValue("Café"));

    // An XML file saved in Latin-1, whatever it declares.
    EXPECT_EQ(mac::propertyListFromData("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<plist version=\"1.0\"><dict><key>Caf\xE9</key>"
                                        "<string>cr\xE8me</string></dict></plist>"),
              PlistValue(PlistValue::Dictionary{{"Café", "crème"}}));
}

TEST(PropertyListSerialization, RefusesToWriteAStringThatIsNotUtf8) {
    for (auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
        // 0xE9 opens a three-byte sequence that never comes, and 0xC0 0xAF is an overlong slash,
        // which UTF-8 forbids. One stands as a value and the other as a key, so both places are
        // checked.
        for (const PlistValue& value :
             {PlistValue("Caf\xE9"), PlistValue(PlistValue::Dictionary{{"\xC0\xAF", 1}})}) {
            std::string error;
            EXPECT_EQ(mac::dataFromPropertyList(value, format, &error), std::nullopt);
            EXPECT_EQ(error, "a string that is not UTF-8");
        }
    }
}

TEST(PropertyListSerialization, ReadsXmlAsRealMacsWriteIt) {
    const auto read = mac::propertyListFromData(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- exported -->
<dict>
	<key>a &amp; b</key> <string>&lt;&#233;&#x1F3B9;&gt;<![CDATA[<raw>]]></string>
	<key>n</key><integer> -0x10 </integer>
	<key>r</key><real>-infinity</real>
	<key>e</key><string/>
	<key>d</key><data>
	AAEC
	/w==
	</data>
	<key>t</key><true/>
</dict>
</plist>
)");
    // The blanks around -0x10 are dropped and hexadecimal 10 is 16. AAEC decodes to 0, 1, 2 and
    // /w== to 0xFF, with the line breaks and tabs between them passed over. The first string joins
    // named, decimal and hexadecimal references to the CDATA text, whose angle brackets stay as
    // they are.
    EXPECT_EQ(read, PlistValue(PlistValue::Dictionary{
                        {"a & b", "<é🎹><raw>"},
                        {"n", -16},
                        {"r", -std::numeric_limits<double>::infinity()},
                        {"e", ""},
                        {"d", PlistValue::Data{0, 1, 2, 0xFF}},
                        {"t", true},
                    }));
}

// Files that cannot be read in full are not read at all, with the reason.
TEST(PropertyListSerialization, RefusesWhatItCannotReadInFull) {
    const std::string good = binary(PlistValue(PlistValue::Array{1, 2}));
    std::string cycle = good; // the array's first item is the array itself
    // 0xA2 marks an array of two, and the byte after it is the reference to the first item. The
    // array is object 0, so a 0 there makes it hold itself.
    cycle[cycle.find('\xA2') + 1] = '\0';
    std::string uid = good;
    // The first 0x10 marks a one-byte integer; 0x80 marks a one-byte UID. The file keeps its size,
    // so the trailer still fits.
    uid[uid.find('\x10')] = '\x80';

    // Each pair is the bytes and the exact reason. 9223372036854775808 is one more than the
    // largest signed 64-bit integer. A binary trailer is found from the end of the file, so
    // dropping one byte shifts all its fields. The last case replaces just the eight header bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<plist><dict><key>k</key><widget/></dict></plist>", "an unknown element <widget>"},
        {"<plist><dict><key>k</key><integer>1</integer>", "an unclosed <dict> element"},
        {"<plist><integer>twelve</integer></plist>",
         "<integer>twelve</integer>, which is no 64-bit integer"},
        {"<integer>9223372036854775808</integer>",
         "<integer>9223372036854775808</integer>, which is no 64-bit integer"},
        {"<real>1,5</real>", "<real>1,5</real>, which is no number"},
        {"<date>2026-13-01T00:00:00Z</date>",
         "<date>2026-13-01T00:00:00Z</date>, which is no date"},
        {"<dict><key>k</key></dict>", "a <key> without a value"},
        {"<data>AB*C</data>", "<data> that is not Base64"},
        {"<string>a &nbsp; b</string>", "an unknown reference &nbsp;"},
        {"<string>&;</string>", "an unknown reference &;"},
        {"<string>&#;</string>", "an unknown reference &#;"},
        {"<string>a</string><string>b</string>", "text after the property list"},
        {"", "an empty file"},
        {good.substr(0, good.size() - 1),
         "a binary property list whose trailer does not fit the file"},
        {cycle, "a binary property list holding itself"},
        {uid, "a binary property list holding a UID, which only archives use"},
        {"bplist15" + good.substr(8), "a binary property list of a later version than 00"},
    };
    for (const auto& [bytes, why] : cases) {
        // Declared inside the loop, so a reason left by one case cannot satisfy the next.
        std::string error;
        EXPECT_EQ(mac::propertyListFromData(bytes, &error), std::nullopt) << why;
        EXPECT_EQ(error, why);
    }
}

// libplist, written apart from this code, reads what it writes and writes
// what it reads.
TEST(PropertyListSerialization, AgreesWithAnotherImplementation) {
    const PlistValue value(PlistValue::Dictionary{
        {"n", PlistValue::Array{-2, 300, std::numeric_limits<std::int64_t>::max()}},
        {"s", PlistValue::Array{"plain", "Café 🎹"}},
        {"r", 0.5},
        {"b", true},
        {"d", PlistValue::Data{1, 2, 3}},
        {"t", PlistValue::Date{819106205}},
    });
    for (auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
        const std::string ours = mac::dataFromPropertyList(value, format).value();
        plist_t theirs = nullptr;
        plist_from_memory(ours.data(), static_cast<std::uint32_t>(ours.size()), &theirs);
        ASSERT_NE(theirs, nullptr);
        std::uint64_t length = 0;
        // The pointer leads into libplist's own node, so it may be used only until plist_free
        // below. The text is measured by length.
        const char* text = plist_get_string_ptr(
            plist_array_get_item(plist_dict_get_item(theirs, "s"), 1), &length);
        EXPECT_EQ(std::string_view(text, length), "Café 🎹");
        std::uint64_t number = 0;
        // libplist hands the integer over unsigned, so -2 arrives as 2 to the 64th less 2, and the
        // cast to a signed type brings it back.
        plist_get_uint_val(plist_array_get_item(plist_dict_get_item(theirs, "n"), 0), &number);
        EXPECT_EQ(static_cast<std::int64_t>(number), -2);

        char* bytes = nullptr;
        std::uint32_t size = 0;
        format == PropertyListFormat::binary ? plist_to_bin(theirs, &bytes, &size)
                                             : plist_to_xml(theirs, &bytes, &size);
        // The binary form can contain zero bytes, so the size given by libplist marks the end, not
        // a terminator.
        EXPECT_EQ(mac::propertyListFromData(std::string_view(bytes, size)), value);
        std::free(bytes);
        plist_free(theirs);
    }
}

} // namespace
