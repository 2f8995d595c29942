#pragma once

// Private to the simulation: events and values as they cross to and from the
// world in JSON (verbs, the session bus, `simmac`).

#include "DovraneKit/Geometry.h"
#include "DovraneKit/Json.h"
#include "mac/CGEvent.h"

#include <string>

namespace sim {

dovrane::Json eventToJson(const mac::CGEvent& event);
mac::CGEvent eventFromJson(const dovrane::Json& json);
/// One readable line: "keyDown q (12) ⌃ from pid 0 state 1 tag 0 “q”".
std::string describeEvent(const mac::CGEvent& event);

/// A frame as [x, y, width, height], and back; anything else throws.
dovrane::Json rectToJson(const dovrane::Rect& rect);
dovrane::Rect rectFromJson(const dovrane::Json& json);

std::string utf8(const std::u16string& units);
std::u16string utf16(const std::string& text);
std::string base64(const std::string& bytes);
std::string unbase64(const std::string& text);

} // namespace sim
