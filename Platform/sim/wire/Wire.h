#pragma once

// Private to the simulation: the values that cross between the programs and
// the world in JSON (verbs, notices on the session bus, `simmac`). Each has a
// codec of the library's, read and written through `dovrane::decode` and
// `dovrane::encode` on both sides:
//  - events are records whose members are listed once, read tolerantly (a
//    member missing or unreadable keeps its default);
//  - Accessibility values take the JSON scalars as themselves and every
//    other kind as a one-member object naming it: {"point": [x, y]},
//    {"size": [w, h]}, {"element": [pid, id]}, {"elements": [...]},
//    {"url": "/path"}; anything else reads as no value;
//  - a frame is [x, y, width, height] everywhere (verbs, answers, notices,
//    scenario files) except in the window list, which gives macOS's bounds
//    dictionary; both forms are read and written only here.

#include "DovraneKit/Geometry.h"
#include "DovraneKit/Json.h"
#include "mac/Accessibility.h"
#include "mac/CGEvent.h"

#include <string>

namespace sim {

/// A frame as the window list gives it (kCGWindowBounds):
/// {"X": x, "Y": y, "Width": w, "Height": h}.
struct BoundsDictionary {
    dovrane::Rect frame;
};

} // namespace sim

namespace dovrane {

/// [x, y, width, height], four finite numbers; anything else fails with
/// "a frame is [x, y, width, height]".
template <>
struct Codec<Rect> {
    static Rect decode(const Json& j);
    static Json encode(const Rect& rect);
};

/// The four members as numbers, whole or not; other members are ignored.
template <>
struct Codec<sim::BoundsDictionary> {
    static sim::BoundsDictionary decode(const Json& j);
    static Json encode(const sim::BoundsDictionary& bounds);
};

/// UTF-16 text as UTF-8.
template <>
struct Codec<std::u16string> {
    static std::u16string decode(const Json& j);
    static Json encode(const std::u16string& text);
};

template <>
struct Codec<mac::CGEvent> {
    static mac::CGEvent decode(const Json& j);
    static Json encode(const mac::CGEvent& event);
};

/// [pid, id].
template <>
struct Codec<mac::AXUIElement> {
    static mac::AXUIElement decode(const Json& j);
    static Json encode(const mac::AXUIElement& element);
};

template <>
struct Codec<mac::AXValue> {
    static mac::AXValue decode(const Json& j);
    static Json encode(const mac::AXValue& value);
};

} // namespace dovrane

namespace sim {

/// One readable line: "keyDown q (12) ⌃ from pid 0 state 1 tag 0 “q”".
std::string describeEvent(const mac::CGEvent& event);

std::string utf8(const std::u16string& units);
std::u16string utf16(const std::string& text);
std::string base64(const std::string& bytes);
std::string unbase64(const std::string& text);

} // namespace sim
