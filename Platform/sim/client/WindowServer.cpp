/*
 * Answers window, display, screen-capture and Spaces questions by sending a named request to the
 * simulated world and turning its JSON reply into plist dictionaries, rectangles or DisplayInfo
 * values. Nothing is kept here between calls. The display lookups and the Spaces listing build on
 * CGGetActiveDisplayList, and window descriptions build on the full window list. A missing or
 * wrongly typed reply becomes an empty optional, an empty vector, false or 0.
 */
#include "mac/WindowServer.h"

#include "sim/client/Link.h"
#include "sim/wire/Wire.h"

namespace mac {

using dovrane::PlistMap;
using dovrane::PlistValue;
using sim::Json;

namespace {

std::vector<PlistMap> dictionaries(const Json& list) {
    // Built member by member: decoding each window as one value and copying
    // its dictionary out doubled the cost of every list copy.
    std::vector<PlistMap> result;
    result.reserve(list.size());
    for (const Json& j : list) {
        PlistMap& window = result.emplace_back();
        // An entry that is not an object still leaves its empty dictionary behind, so the result
        // matches the list in length and order. The end hint makes insertion cheap when keys
        // arrive in the map's own order; a wrong hint costs only time.
        if (j.is_object())
            for (const auto& [key, member] : j.items())
                window.emplace_hint(window.end(), key, dovrane::decode<PlistValue>(member));
    }
    return result;
}

} // namespace

std::optional<std::vector<PlistMap>> CGWindowListCopyWindowInfo(CGWindowListOption option,
                                                                CGWindowID relativeToWindow) {
    const auto answer = sim::callOrNone("cg.windowList",
                                        Json{{"option", option}, {"relativeTo", relativeToWindow}});
    // An empty array passes this test and gives an engaged, empty vector, so callers can tell no
    // windows from no answer.
    if (!answer || !answer->is_array())
        return std::nullopt;
    return dictionaries(*answer);
}

// Fetches the list once and picks from it in the order of the ids asked for. With windows {7, 99,
// 7} and no window 99, the result is window 7's dictionary twice; an unknown id leaves no gap.
std::vector<PlistMap>
CGWindowListCreateDescriptionFromArray(const std::vector<CGWindowID>& windows) {
    const auto all = CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID);
    std::vector<PlistMap> result;
    if (!all)
        return result;
    for (CGWindowID wanted : windows)
        for (const PlistMap& d : *all)
            if (const auto it = d.find(kCGWindowNumber);
                it != d.end() && it->second.asInteger() && *it->second.asInteger() == wanted)
                result.push_back(d);
    return result;
}

std::optional<dovrane::Rect> CGRectMakeWithDictionaryRepresentation(const PlistValue& value) {
    // Read in place, numbers whole or not as macOS writes them: quit on
    // close reads every on-screen window's bounds at each mouse-down.
    const auto number = [&](std::string_view key) -> std::optional<double> {
        const PlistValue* member = value.member(key);
        if (!member)
            return std::nullopt;
        if (const auto* i = member->asInteger())
            return static_cast<double>(*i);
        if (const auto* r = member->asReal())
            return *r;
        return std::nullopt;
    };
    // All four members must be present and numeric. X 0, Y 25, Width 800.5 and Height 600 give a
    // rectangle; with Height as a string there is none at all.
    const auto x = number("X"), y = number("Y"), width = number("Width"), height = number("Height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return dovrane::Rect{*x, *y, *width, *height};
}

std::vector<DisplayInfo> CGGetActiveDisplayList(std::size_t maxDisplays) {
    std::vector<DisplayInfo> result;
    const auto answer = sim::callOrNone("cg.displays", Json::object());
    if (!answer || !answer->is_array())
        return result;
    for (const Json& j : *answer) {
        // Tested before an entry is decoded: a limit of 2 stops at the third entry, and a limit of
        // 0 gives an empty list.
        if (result.size() >= maxDisplays)
            break;
        DisplayInfo d;
        d.id = j.value("id", 0u);
        // The frame has no fallback, so an entry must carry it.
        d.bounds = dovrane::decode<dovrane::Rect>(j.at("frame"));
        d.main = j.value("main", false);
        d.menuBarHeight = j.value("menuBarHeight", 0.0);
        d.dockHeight = j.value("dockHeight", 0.0);
        d.safeTop = j.value("safeTop", 0.0);
        if (j.contains("auxiliaryTopRight"))
            d.auxiliaryTopRightArea = dovrane::decode<dovrane::Rect>(j.at("auxiliaryTopRight"));
        d.uuid = j.value("uuid", "");
        d.spaces = j.value("spaces", std::vector<std::uint64_t>{});
        d.currentSpace = j.value("currentSpace", std::uint64_t{0});
        result.push_back(std::move(d));
    }
    return result;
}

// Returns 0 when the list is empty or no entry is marked main.
CGDirectDisplayID CGMainDisplayID() {
    for (const DisplayInfo& d : CGGetActiveDisplayList())
        if (d.main)
            return d.id;
    return 0;
}

std::optional<dovrane::Rect> CGDisplayBounds(CGDirectDisplayID display) {
    for (const DisplayInfo& d : CGGetActiveDisplayList())
        if (d.id == display)
            return d.bounds;
    return std::nullopt;
}

// A listed display with an empty uuid is treated like an unknown one.
std::optional<std::string> CGDisplayUUIDString(CGDirectDisplayID display) {
    for (const DisplayInfo& d : CGGetActiveDisplayList())
        if (d.id == display && !d.uuid.empty())
            return d.uuid;
    return std::nullopt;
}

bool CGPreflightScreenCaptureAccess() {
    return sim::permitted("screen.trusted");
}

// Puts the preflight check's question with a prompt; anything other than a JSON true counts as not
// granted.
bool CGRequestScreenCaptureAccess() {
    const auto answer = sim::callOrNone("screen.trusted", Json{{"prompt", true}});
    return answer && answer->is_boolean() && answer->get<bool>();
}

CGSConnectionID CGSMainConnectionID() {
    return 1;
}

// Rebuilds the nested layout from DisplayInfo. A display with spaces 3 and 5, the latter current,
// gives a Spaces array of two dictionaries with ManagedSpaceID 3 and 5, and a Current Space
// dictionary with 5.
std::vector<PlistMap> CGSCopyManagedDisplaySpaces(CGSConnectionID) {
    const auto space = [](std::uint64_t id) {
        PlistMap s;
        s.emplace("ManagedSpaceID", static_cast<std::int64_t>(id));
        s.emplace("type", std::int64_t{0});
        return PlistValue(std::move(s));
    };
    std::vector<PlistMap> result;
    for (const DisplayInfo& d : CGGetActiveDisplayList()) {
        PlistValue::Array spaces;
        for (std::uint64_t s : d.spaces)
            spaces.push_back(space(s));
        PlistMap display;
        display.emplace("Display Identifier", PlistValue(d.uuid));
        display.emplace("Spaces", PlistValue(std::move(spaces)));
        display.emplace("Current Space", space(d.currentSpace));
        result.push_back(std::move(display));
    }
    return result;
}

std::vector<std::uint64_t> CGSCopySpacesForWindows(CGSConnectionID, int mask,
                                                   const std::vector<CGWindowID>& windows) {
    const auto answer =
        sim::callOrNone("cg.spacesForWindows", Json{{"mask", mask}, {"windows", windows}});
    if (!answer || !answer->is_array())
        return {};
    return answer->get<std::vector<std::uint64_t>>();
}

} // namespace mac
