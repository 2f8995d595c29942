/*
 * Converts events, frames and strings between the simulation's C++ values and JSON. eventToJson
 * and eventFromJson are a pair that must agree on key names and number types, so a field added to
 * one belongs in the other as well. Text crosses as UTF-8 though events hold it as UTF-16, which
 * the small string helpers take care of. describeEvent goes one way only, to a line for people to
 * read.
 */
#include "sim/EventJson.h"

#include "sim/UsKeyboard.h"

#include <QByteArray>
#include <QString>
#include <sstream>
#include <stdexcept>

namespace sim {

using dovrane::Json;

// Half of a surrogate pair has no UTF-8 form, so such a unit does not survive the trip to JSON and
// back.
std::string utf8(const std::u16string& units) {
    return QString::fromStdU16String(units).toStdString();
}

std::u16string utf16(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

// The length is passed along, so zero bytes within the data are encoded and do not end it.
std::string base64(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

// Qt skips characters that are not base64 by default, so malformed text gives other bytes or none,
// not an error.
std::string unbase64(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// Enums go out as plain numbers, since JSON has no type for them; eventFromJson casts them back.
Json eventToJson(const mac::CGEvent& e) {
    return Json{{"type", static_cast<std::uint32_t>(e.type)},
                {"flags", e.flags},
                {"keycode", e.keycode},
                {"autorepeat", e.autorepeat},
                {"keyboardType", e.keyboardType},
                {"pid", e.sourcePid},
                {"userData", e.userData},
                {"state", static_cast<std::int32_t>(e.sourceState)},
                {"unicode", utf8(e.unicode)},
                {"x", e.location.x},
                {"y", e.location.y},
                {"button", e.mouseButton},
                {"clicks", e.clickState},
                {"window", e.windowUnderPointer},
                {"time", e.timestamp}};
}

mac::CGEvent eventFromJson(const Json& j) {
    mac::CGEvent e;
    // The number is cast without a check against the known types. One that typeName does not list
    // is described as "event".
    e.type = static_cast<mac::CGEventType>(j.value("type", 0u));
    e.flags = j.value("flags", std::uint64_t{0});
    e.keycode = j.value("keycode", std::uint16_t{0});
    e.autorepeat = j.value("autorepeat", false);
    e.keyboardType = j.value("keyboardType", std::int64_t{0});
    e.sourcePid = j.value("pid", 0);
    e.userData = j.value("userData", std::int64_t{0});
    // The one field whose default is not zero, false or empty: an event that leaves the state out
    // gets 1.
    e.sourceState = static_cast<mac::CGEventSourceStateID>(j.value("state", 1));
    e.unicode = utf16(j.value("unicode", std::string()));
    e.location = {j.value("x", 0.0), j.value("y", 0.0)};
    e.mouseButton = j.value("button", std::int64_t{0});
    e.clickState = j.value("clicks", std::int64_t{0});
    e.windowUnderPointer = j.value("window", 0u);
    e.timestamp = j.value("time", 0.0);
    return e;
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
    default:
        return "event";
    }
}

} // namespace

std::string describeEvent(const mac::CGEvent& e) {
    std::ostringstream out;
    out << typeName(e.type);
    const bool key = e.type == mac::CGEventType::keyDown || e.type == mac::CGEventType::keyUp ||
                     e.type == mac::CGEventType::flagsChanged;
    // Key events are described by their key, all others by their place, so a scroll or a move
    // prints coordinates.
    if (key) {
        // A code without a row in the keyboard table gives null and prints as a question mark; the
        // number after it still tells which key it was.
        const KeyRow* row = keyByCode(e.keycode);
        out << " " << (row ? std::string(row->name) : "?") << " (" << e.keycode << ")";
    } else {
        out << " at " << e.location.x << "," << e.location.y;
        // A single click goes unmarked; a double one reads "leftMouseDown at 10,20 ×2".
        if (e.clickState > 1)
            out << " ×" << e.clickState;
    }
    // The signs come in a fixed order whatever the order of pressing: control with command is
    // "⌃⌘". Other flag bits are not shown.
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
    // Text is printed for key events alone, and only if there is some.
    if (key && !e.unicode.empty())
        out << " “" << utf8(e.unicode) << "”";
    return out.str();
}

dovrane::Json rectToJson(const dovrane::Rect& r) {
    return dovrane::Json::array({r.origin.x, r.origin.y, r.size.width, r.size.height});
}

dovrane::Rect rectFromJson(const dovrane::Json& j) {
    // Checked before indexing, so a short list is refused and never read past its end. An element
    // that is not a number throws in get.
    if (!j.is_array() || j.size() != 4)
        throw std::runtime_error("a frame is [x, y, width, height]");
    return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j[3].get<double>()};
}

} // namespace sim
