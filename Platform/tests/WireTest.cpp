// The values that cross between the programs and the world: each reads back
// as it was written, and the forms the other side relies on hold.

#include "sim/wire/Wire.h"

#include <gtest/gtest.h>

namespace {

using dovrane::Json;
using mac::AXUIElement;
using mac::AXValue;
using mac::CGEvent;
using mac::CGEventType;

// Encodes events, Accessibility values and rectangles as Json and decodes them again, checking
// equality both ways and, for values and rectangles, the exact text. Decoding has three tempers
// here: an event falls back to defaults member by member, an Accessibility value of unknown form
// becomes the empty value, and a malformed known form or rectangle is refused. decode throws
// DecodingError on refusal, while tryDecode gives an empty result.
TEST(Wire, EventsReadBackWhole) {
    CGEvent key;
    key.type = CGEventType::keyDown;
    key.flags = mac::flags::command | mac::flags::shift;
    key.keycode = 12;
    key.autorepeat = true;
    key.keyboardType = 40;
    key.sourcePid = 4242;
    key.userData = -7;
    key.sourceState = mac::CGEventSourceStateID::privateState;
    // The emoji takes two UTF-16 units, a surrogate pair, which must join into one character in
    // the UTF-8 string on the wire.
    key.unicode = u"é😀";
    key.timestamp = 1234.5;

    CGEvent click;
    click.type = CGEventType::leftMouseDown;
    click.location = {-300.5, 812.25};
    click.mouseButton = 2;
    click.clickState = 3;
    // Above 2147483647, so passing through a signed 32-bit integer would lose it.
    click.windowUnderPointer = 4'000'000'000u;

    for (const CGEvent& e : {key, click, CGEvent{}}) {
        const Json j = dovrane::encode(e);
        EXPECT_EQ(dovrane::decode<CGEvent>(j), e) << j.dump();
    }
    EXPECT_EQ(dovrane::encode(key)["unicode"], "é😀");
    EXPECT_EQ(dovrane::encode(click)["x"], -300.5);
}

TEST(Wire, AnEventMemberMissingOrUnreadableKeepsItsDefault) {
    EXPECT_EQ(dovrane::decode<CGEvent>(Json::object()), CGEvent{});
    EXPECT_EQ(dovrane::decode<CGEvent>(Json::object()).sourceState,
              mac::CGEventSourceStateID::hidSystemState);

    // A string for the keycode and a negative number for the flags each leave 0, and neither stops
    // the pid after them from being read.
    const CGEvent e = dovrane::decode<CGEvent>(
        Json{{"type", 10}, {"keycode", "twelve"}, {"flags", -1}, {"pid", 9}});
    EXPECT_EQ(e.type, CGEventType::keyDown);
    EXPECT_EQ(e.keycode, 0);
    EXPECT_EQ(e.flags, 0u);
    EXPECT_EQ(e.sourcePid, 9);
}

TEST(Wire, AccessibilityValuesOfEveryKindReadBack) {
    // Whole coordinates are written with a decimal point, 10 as 10.0, and an empty element list
    // keeps its own form, apart from null.
    const std::vector<std::pair<AXValue, const char*>> cases{
        {std::monostate{}, "null"},
        {true, "true"},
        {std::int64_t{-3}, "-3"},
        {2.5, "2.5"},
        {std::string("AXWindow"), R"("AXWindow")"},
        {dovrane::Point{10, -20.5}, R"({"point":[10.0,-20.5]})"},
        {dovrane::Size{800, 600}, R"({"size":[800.0,600.0]})"},
        {AXUIElement{12, 7}, R"({"element":[12,7]})"},
        {std::vector<AXUIElement>{}, R"({"elements":[]})"},
        {std::vector<AXUIElement>{{12, 7}, {12, 8}}, R"({"elements":[[12,7],[12,8]]})"},
        {mac::AXURL{"/Applications/Safari.app"}, R"({"url":"/Applications/Safari.app"})"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(dovrane::encode(value).dump(), text);
        EXPECT_EQ(dovrane::decode<AXValue>(*dovrane::parseJson(text)), value) << text;
    }
}

TEST(Wire, AnAccessibilityValueOfNoKnownFormIsNoValueAndABrokenOneDoesNotRead) {
    // An unknown key, two known keys together and a bare array all read as the empty value without
    // an error.
    for (const char* text : {R"({"colour":"red"})", R"({"point":[1,2],"size":[3,4]})", "[1,2]"})
        EXPECT_EQ(dovrane::decode<AXValue>(*dovrane::parseJson(text)), AXValue{}) << text;
    // Here the single key is known but its content does not fit, down to one bad entry in a list,
    // so the whole value is refused.
    for (const char* text : {R"({"point":[1]})", R"({"size":"big"})", R"({"element":[1,-2]})",
                             R"({"elements":[[1,2],3]})", R"({"url":7})"})
        EXPECT_FALSE(dovrane::tryDecode<AXValue>(*dovrane::parseJson(text))) << text;
}

TEST(Wire, AFrameIsFourNumbersOnTheWireAndTheBoundsDictionaryInTheWindowList) {
    const dovrane::Rect frame{-1440, 24.5, 800, 600};
    EXPECT_EQ(dovrane::writeJson(dovrane::encode(frame)), "[-1440.0,24.5,800.0,600.0]");
    // The keys come out in alphabetical order, which the exact text depends on.
    EXPECT_EQ(dovrane::writeJson(dovrane::encode(sim::BoundsDictionary{frame})),
              R"({"Height":600.0,"Width":800.0,"X":-1440.0,"Y":24.5})");
    EXPECT_EQ(dovrane::decode<dovrane::Rect>(*dovrane::parseJson("[-1440, 24.5, 800, 600]")),
              frame);
    // Members are found by name, so their order does not matter and the extra Z is ignored.
    EXPECT_EQ(dovrane::decode<sim::BoundsDictionary>(
                  *dovrane::parseJson(R"({"X":-1440,"Y":24.5,"Width":800,"Height":600,"Z":1})"))
                  .frame,
              frame);
    // Too few, too many, a string or a boolean among the numbers, an object and null all give the
    // same message.
    for (const char* text :
         {"[1,2,3]", "[1,2,3,4,5]", R"([1,2,"3",4])", "[1,2,true,4]", R"({"x":1})", "null"}) {
        try {
            dovrane::decode<dovrane::Rect>(*dovrane::parseJson(text));
            ADD_FAILURE() << text << " read as a frame";
        } catch (const dovrane::DecodingError& e) {
            EXPECT_STREQ(e.what(), "a frame is [x, y, width, height]") << text;
        }
    }
    for (const char* text :
         {R"({"X":1,"Y":2,"Width":3})", R"({"X":1,"Y":2,"Width":3,"Height":"4"})", "[1,2,3,4]"})
        EXPECT_FALSE(dovrane::tryDecode<sim::BoundsDictionary>(*dovrane::parseJson(text))) << text;
}

} // namespace
