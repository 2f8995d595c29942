// The window server's list of windows, as the window code reads it.

#include "desktop/MacWindowServices.h"
#include "mac/WindowServer.h"

namespace dovrane::desktop {

namespace {

// A missing key and a value that isn't an integer both come back as none, so callers have one case
// to test.
std::optional<std::int64_t> integer(const PlistMap& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end())
        return std::nullopt;
    if (const auto* i = it->second.asInteger())
        return *i;
    return std::nullopt;
}

} // namespace

// Turns one window-server entry into something a click can land on, or none. `targets` keeps the
// list's order, which runs front to back, so the first target that contains a point is the one on
// top.
std::optional<ClickTarget> zOrderTarget(const PlistMap& entry) {
    const auto number = integer(entry, mac::kCGWindowNumber);
    const auto layer = integer(entry, mac::kCGWindowLayer);
    // Both ends are included: layers 0 and 24 pass, -1 and 25 don't.
    if (!number || !layer || *layer < 0 || *layer > 24)
        return std::nullopt;
    if (const auto alpha = entry.find(mac::kCGWindowAlpha); alpha != entry.end()) {
        const PlistValue& v = alpha->second;
        // Alpha may be stored as a real or as an integer, and both are read as a double. An entry
        // with no alpha, or with one of another type, is kept.
        const std::optional<double> a = v.asReal()      ? std::optional(*v.asReal())
                                        : v.asInteger() ? std::optional(double(*v.asInteger()))
                                                        : std::nullopt;
        // Written as a negation so that NaN is dropped along with 0 and anything below.
        if (a && !(*a > 0))
            return std::nullopt;
    }
    const auto bounds = entry.find(mac::kCGWindowBounds);
    if (bounds == entry.end())
        return std::nullopt;
    const auto frame = mac::CGRectMakeWithDictionaryRepresentation(bounds->second);
    if (!frame)
        return std::nullopt;
    return ClickTarget{static_cast<std::uint32_t>(*number), *frame, std::nullopt};
}

std::optional<std::vector<ListedWindow>> MacWindowServerList::all() const {
    const auto list =
        mac::CGWindowListCopyWindowInfo(mac::kCGWindowListOptionAll, mac::kCGNullWindowID);
    // None says the list couldn't be read, which callers can tell from an empty list.
    if (!list)
        return std::nullopt;
    std::vector<ListedWindow> result;
    result.reserve(list->size());
    for (const PlistMap& window : *list) {
        const auto number = integer(window, mac::kCGWindowNumber);
        if (!number)
            continue;
        const auto onScreen = window.find(mac::kCGWindowIsOnscreen);
        // A missing owner becomes pid 0 while a missing layer stays none. A window counts as on
        // screen only when the flag is there, is a bool and is true.
        result.push_back({
            .number = static_cast<std::uint32_t>(*number),
            .owner = static_cast<std::int32_t>(integer(window, mac::kCGWindowOwnerPID).value_or(0)),
            .layer = integer(window, mac::kCGWindowLayer),
            .onScreen =
                onScreen != window.end() && onScreen->second.asBool() && *onScreen->second.asBool(),
        });
    }
    return result;
}

std::optional<std::vector<ClickTarget>> MacWindowServerList::targets() const {
    const auto list =
        mac::CGWindowListCopyWindowInfo(mac::kCGWindowListOptionOnScreenOnly, mac::kCGNullWindowID);
    if (!list)
        return std::nullopt;
    std::vector<ClickTarget> result;
    for (const PlistMap& entry : *list)
        if (auto target = zOrderTarget(entry))
            result.push_back(std::move(*target));
    return result;
}

std::set<std::uint32_t> MacWindowServerList::onScreen() const {
    std::set<std::uint32_t> numbers;
    const auto list = mac::CGWindowListCopyWindowInfo(mac::kCGWindowListOptionOnScreenOnly |
                                                          mac::kCGWindowListExcludeDesktopElements,
                                                      mac::kCGNullWindowID);
    // Unlike `all` and `targets`, a list that couldn't be read gives an empty set here, the same
    // answer as a screen with no windows.
    for (const PlistMap& window : list.value_or(std::vector<PlistMap>{}))
        if (const auto number = integer(window, mac::kCGWindowNumber))
            numbers.insert(static_cast<std::uint32_t>(*number));
    return numbers;
}

std::optional<Rect> MacWindowServerList::bounds(std::uint32_t id) const {
    // One id is asked for, so the first description is the one wanted. No description, or one
    // without bounds, gives none.
    const std::vector<PlistMap> descriptions = mac::CGWindowListCreateDescriptionFromArray({id});
    if (descriptions.empty())
        return std::nullopt;
    const auto it = descriptions.front().find(mac::kCGWindowBounds);
    if (it == descriptions.front().end())
        return std::nullopt;
    return mac::CGRectMakeWithDictionaryRepresentation(it->second);
}

} // namespace dovrane::desktop
