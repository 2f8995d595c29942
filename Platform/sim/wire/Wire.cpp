/*
 * Converts the simulation's values to JSON and back, and renders an event as one line of text for
 * people. The codecs build on one another: an Accessibility value hands its elements to the
 * element codec, and an event's typed characters pass through the UTF-16 codec, so through `utf8`
 * and `utf16`. Frames and elements of the wrong shape throw `DecodingError`, while an event is
 * filled member by member over its defaults, and an Accessibility value of an unknown kind becomes
 * an empty one. No state is kept between calls.
 */
#include "sim/wire/Wire.h"

#include "sim/world/UsKeyboard.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <sstream>

namespace sim {

using dovrane::Json;

// The length may change: "é" is one unit but two bytes. An unpaired surrogate has no UTF-8 form,
// so it does not survive a round trip.
std::string utf8(const std::u16string& units) {
    return QString::fromStdU16String(units).toStdString();
}

// Malformed UTF-8 raises no error, as Qt replaces or drops the bad bytes. A character outside the
// basic plane takes four bytes and gives two units.
std::u16string utf16(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

// The size is passed explicitly, so zero bytes are encoded like the others instead of ending the
// data. The output is padded: one byte gives four characters, the last two of them "=".
std::string base64(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

// Qt's default decoding skips characters outside the alphabet, so malformed text yields some
// bytes, or none, but no error.
std::string unbase64(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

namespace {

const char* typeName(mac::CGEventType t) {
    switch (t) {
    case mac::CGEventType::keyDown:
        return "keyDown";
    case mac::CGEventType::keyUp:
        return "keyUp";
    case mac::CGEventType::flagsChanged:
        return "flagsChanged";
    case mac::CGEventType::leftMouseDown:
        return "leftMouseDown";
    case mac::CGEventType::leftMouseUp:
        return "leftMouseUp";
    case mac::CGEventType::rightMouseDown:
        return "rightMouseDown";
    case mac::CGEventType::rightMouseUp:
        return "rightMouseUp";
    case mac::CGEventType::otherMouseDown:
        return "otherMouseDown";
    case mac::CGEventType::otherMouseUp:
        return "otherMouseUp";
    case mac::CGEventType::scrollWheel:
        return "scrollWheel";
    case mac::CGEventType::mouseMoved:
        return "mouseMoved";
    case mac::CGEventType::leftMouseDragged:
        return "leftMouseDragged";
    case mac::CGEventType::rightMouseDragged:
        return "rightMouseDragged";
    case mac::CGEventType::otherMouseDragged:
        return "otherMouseDragged";
    // Reached also by a number that matches no enumerator, which `NumberCodec` lets through.
    default:
        return "event";
    }
}

} // namespace

// Key events show the key and their text, other events the position. A double click at (10, 20)
// reads "leftMouseDown at 10,20 ×2 from pid 0 state 1 tag 0".
std::string describeEvent(const mac::CGEvent& e) {
    std::ostringstream out;
    out << typeName(e.type);
    // `flagsChanged` counts as a key event because it too carries the key code of the key that
    // moved.
    const bool key = e.type == mac::CGEventType::keyDown || e.type == mac::CGEventType::keyUp ||
                     e.type == mac::CGEventType::flagsChanged;
    if (key) {
        // The lookup may find no row. The name is then "?", and the code in brackets still
        // identifies the key.
        const KeyRow* row = keyByCode(e.keycode);
        out << " " << (row ? std::string(row->name) : "?") << " (" << e.keycode << ")";
    } else {
        out << " at " << e.location.x << "," << e.location.y;
        if (e.clickState > 1)
            out << " ×" << e.clickState;
    }
    // The order is the one macOS menus use: control, option, shift, command. Other flag bits are
    // not shown.
    std::string mods;
    if (e.flags & mac::flags::control)
        mods += "⌃";
    if (e.flags & mac::flags::alternate)
        mods += "⌥";
    if (e.flags & mac::flags::shift)
        mods += "⇧";
    if (e.flags & mac::flags::command)
        mods += "⌘";
    if (!mods.empty())
        out << " " << mods;
    out << " from pid " << e.sourcePid << " state " << static_cast<int>(e.sourceState) << " tag "
        << e.userData;
    if (key && !e.unicode.empty())
        out << " “" << utf8(e.unicode) << "”";
    return out.str();
}

} // namespace sim

namespace dovrane {

Rect Codec<Rect>::decode(const Json& j) {
    // The shape is checked before indexing, since `j[3]` relies on four elements. The sign of the
    // size is not checked here; `rectOf` in the scenario reader does that for itself.
    if (!j.is_array() || j.size() != 4 || !std::ranges::all_of(j, &Json::is_number))
        throw DecodingError("a frame is [x, y, width, height]");
    return {Codec<double>::decode(j[0]), Codec<double>::decode(j[1]), Codec<double>::decode(j[2]),
            Codec<double>::decode(j[3])};
}

Json Codec<Rect>::encode(const Rect& r) {
    return Json::array({r.origin.x, r.origin.y, r.size.width, r.size.height});
}

sim::BoundsDictionary Codec<sim::BoundsDictionary>::decode(const Json& j) {
    const StrictReader members(j, "bounds");
    // The four numbers fill the rectangle's origin and then its size, so their order matters as
    // much as the keys, which must match those `encode` writes.
    return {{members.required<double>("X"), members.required<double>("Y"),
             members.required<double>("Width"), members.required<double>("Height")}};
}

Json Codec<sim::BoundsDictionary>::encode(const sim::BoundsDictionary& bounds) {
    // Member by member: an initialiser list builds and copies a temporary
    // per member, and every window of a window-list copy has one of these.
    const Rect& r = bounds.frame;
    Json j = Json::object();
    j.emplace("X", r.origin.x);
    j.emplace("Y", r.origin.y);
    j.emplace("Width", r.size.width);
    j.emplace("Height", r.size.height);
    return j;
}

namespace {

/// Enumerations that cross as their numbers.
template <class E>
struct NumberCodec {
    using Number = std::underlying_type_t<E>;
    // The cast does not check the number against the enumerators, so an unlisted value is kept as
    // it came.
    static E decode(const Json& j) { return static_cast<E>(Codec<Number>::decode(j)); }
    static Json encode(E e) { return static_cast<Number>(e); }
};

} // namespace

// These specialisations have to stand before the first use of the codecs for these types, which
// comes with `eventMembers` below.
template <>
struct Codec<mac::CGEventType> : NumberCodec<mac::CGEventType> {};
template <>
struct Codec<mac::CGEventSourceStateID> : NumberCodec<mac::CGEventSourceStateID> {};

namespace {

/// An event's members, listed once for writing (`JsonObjectBuilder`) and
/// reading (`EventReading`).
template <class Members, class Event>
void eventMembers(Members& m, Event& e) {
    // The keys are the wire format, and some differ from the fields (`pid` is `sourcePid`,
    // `clicks` is `clickState`). Renaming a field leaves the format alone; changing a key parts
    // the two ends. Every member is listed whatever the event's type.
    m("type", e.type);
    m("flags", e.flags);
    m("keycode", e.keycode);
    m("autorepeat", e.autorepeat);
    m("keyboardType", e.keyboardType);
    m("pid", e.sourcePid);
    m("userData", e.userData);
    m("state", e.sourceState);
    m("unicode", e.unicode);
    m("x", e.location.x);
    m("y", e.location.y);
    m("button", e.mouseButton);
    m("clicks", e.clickState);
    m("window", e.windowUnderPointer);
    m("time", e.timestamp);
}

// Gives the tolerant reader the call shape `eventMembers` expects, a key and a reference to fill.
struct EventReading {
    TolerantReader reader;
    template <class T>
    void operator()(std::string_view key, T& into) {
        reader.field(key, into);
    }
};

/// The kinds of Accessibility value that are no JSON scalar, by the name
/// of their one member.
template <class T>
constexpr std::string_view tagOf = {};
// A type left with the empty tag is written as a plain scalar by `encode`. A new tagged kind
// therefore needs a specialisation here and a matching test in `decode`, plus a branch in `encode`
// if the general one at its end does not suit.
template <>
constexpr std::string_view tagOf<Point> = "point";
template <>
constexpr std::string_view tagOf<Size> = "size";
template <>
constexpr std::string_view tagOf<mac::AXUIElement> = "element";
template <>
constexpr std::string_view tagOf<std::vector<mac::AXUIElement>> = "elements";
template <>
constexpr std::string_view tagOf<mac::AXURL> = "url";

Json numberPair(double a, double b) {
    return Json::array({a, b});
}

// Reads what `numberPair` writes. Three numbers are refused just as one is, instead of dropping
// the surplus.
std::pair<double, double> pairFrom(const Json& j) {
    if (!j.is_array() || j.size() != 2)
        throw DecodingError("Expected a pair of numbers.");
    return {Codec<double>::decode(j[0]), Codec<double>::decode(j[1])};
}

} // namespace

std::u16string Codec<std::u16string>::decode(const Json& j) {
    return sim::utf16(Codec<std::string>::decode(j));
}

Json Codec<std::u16string>::encode(const std::u16string& text) {
    return sim::utf8(text);
}

mac::CGEvent Codec<mac::CGEvent>::decode(const Json& j) {
    mac::CGEvent e;
    EventReading members{TolerantReader(j, "CGEvent")};
    eventMembers(members, e);
    return e;
}

Json Codec<mac::CGEvent>::encode(const mac::CGEvent& e) {
    // The event is const here, so the shared list can only read it; `decode` passes a mutable one
    // to the same list.
    return buildObject([&](auto& members) { eventMembers(members, e); });
}

mac::AXUIElement Codec<mac::AXUIElement>::decode(const Json& j) {
    // The order is fixed: [501, 7] is element 7 of process 501.
    if (!j.is_array() || j.size() != 2)
        throw DecodingError("Expected an element as [pid, id].");
    return {Codec<pid_t>::decode(j[0]), Codec<std::uint64_t>::decode(j[1])};
}

Json Codec<mac::AXUIElement>::encode(const mac::AXUIElement& e) {
    return Json::array({e.pid, e.id});
}

// {"point": [3, 4]} has one member, its tag is "point", and `pairFrom` gives `Point{3, 4}`. An
// unknown tag gives an empty value, but a known tag with a malformed value, such as {"point":
// [3]}, throws.
mac::AXValue Codec<mac::AXValue>::decode(const Json& j) {
    if (auto scalar = decodeScalar<mac::AXValue>(j))
        return std::move(*scalar);
    // Requiring exactly one member leaves no doubt which one names the kind, and makes `begin()`
    // below valid.
    if (!j.is_object() || j.size() != 1)
        return std::monostate{};
    const auto member = j.begin();
    const std::string& tag = member.key();
    const Json& v = member.value();
    if (tag == tagOf<Point>) {
        const auto [x, y] = pairFrom(v);
        return Point{x, y};
    }
    if (tag == tagOf<Size>) {
        const auto [width, height] = pairFrom(v);
        return Size{width, height};
    }
    if (tag == tagOf<mac::AXUIElement>)
        return Codec<mac::AXUIElement>::decode(v);
    if (tag == tagOf<std::vector<mac::AXUIElement>>)
        return Codec<std::vector<mac::AXUIElement>>::decode(v);
    if (tag == tagOf<mac::AXURL>)
        return mac::AXURL{Codec<std::string>::decode(v)};
    return std::monostate{};
}

Json Codec<mac::AXValue>::encode(const mac::AXValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            // This test must precede the one for an empty tag, because `std::monostate` has no tag
            // either and is to become null. The last branch takes the elements, single or listed,
            // through their own codecs.
            if constexpr (std::is_same_v<T, std::monostate>)
                return Json();
            else if constexpr (tagOf<T>.empty())
                return Json(v);
            else if constexpr (std::is_same_v<T, Point>)
                return Json{{tagOf<T>, numberPair(v.x, v.y)}};
            else if constexpr (std::is_same_v<T, Size>)
                return Json{{tagOf<T>, numberPair(v.width, v.height)}};
            else if constexpr (std::is_same_v<T, mac::AXURL>)
                return Json{{tagOf<T>, v.path}};
            else
                return Json{{tagOf<T>, dovrane::encode(v)}};
        },
        value);
}

} // namespace dovrane
