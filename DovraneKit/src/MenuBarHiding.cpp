/*
 * Reads menu bar settings from Ice's property list or from JSON, names the menu bar items that
 * begin left of the safe edge, and supplies starting positions for status items. Each Ice value is
 * checked by itself, so one that is missing or malformed takes its default without affecting the
 * others. The tree and the text output share one member list.
 */
#include "DovraneKit/MenuBarHiding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace dovrane {

namespace {

// Ice's rule for a number: a whole decimal text, an integer or a real. Not a
// boolean, and never a value that is not finite (including a text such as
// "inf", or "1e400", which does not fit a double).
std::optional<double> iceNumber(const PlistValue* v) {
    if (!v)
        return std::nullopt;
    double d = 0;
    if (const std::string* text = v->asString()) {
        std::string_view s = *text;
        // from_chars does not take a leading plus, so it is dropped: "+0.5" reads as 0.5. Before a
        // second sign it stays, so that "+-3" fails instead of reading as -3.
        if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+')
            s.remove_prefix(1);
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        // The text must be used up to its end: "5s" stops at the s and is refused, and an empty
        // text is an error.
        if (ec != std::errc() || end != s.data() + s.size())
            return std::nullopt;
    } else if (const std::int64_t* i = v->asInteger()) {
        d = static_cast<double>(*i);
    } else if (const double* r = v->asReal()) {
        d = *r;
    } else {
        return std::nullopt;
    }
    // Needed even after a successful parse, because from_chars accepts "inf" and "nan".
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

bool iceFlag(const PlistValue* v) {
    const bool* b = v ? v->asBool() : nullptr;
    return b && *b;
}

const PlistValue* find(const PlistMap& map, std::string_view key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

MenuBarPrefs MenuBarPrefs::fromIce(const PlistMap& settings) {
    MenuBarPrefs out;
    out.showOnHover = iceFlag(find(settings, "ShowOnHover"));
    // A stored 0 is kept as the delay; only a missing or unusable number becomes 0.2. The rehide
    // interval is stricter and must be above zero, so a stored 0 there becomes 15.
    out.hoverDelay = iceNumber(find(settings, "ShowOnHoverDelay")).value_or(0.2);
    out.autoRehide = iceFlag(find(settings, "AutoRehide"));
    const auto interval = iceNumber(find(settings, "RehideInterval"));
    out.rehideAfter = interval && *interval > 0 ? *interval : 15.0;
    return out;
}

MenuBarPrefs Codec<MenuBarPrefs>::decode(const Json& j) {
    TolerantReader r(j, "MenuBarPrefs");
    MenuBarPrefs p;
    r.field("showOnHover", p.showOnHover);
    r.field("hoverDelay", p.hoverDelay);
    r.field("autoRehide", p.autoRehide);
    r.field("rehideAfter", p.rehideAfter);
    return p;
}

namespace {

// In the stored order (by name), listed once for the tree and the text alike.
template <class Members>
void members(Members& out, const MenuBarPrefs& p) {
    out("autoRehide", p.autoRehide);
    out("hoverDelay", p.hoverDelay);
    out("rehideAfter", p.rehideAfter);
    out("showOnHover", p.showOnHover);
}

} // namespace

Json Codec<MenuBarPrefs>::encode(const MenuBarPrefs& p) {
    return buildObject([&](auto& out) { members(out, p); });
}

void Codec<MenuBarPrefs>::write(JsonWriter& w, const MenuBarPrefs& p) {
    w.object([&](auto& out) { members(out, p); });
}

std::vector<std::string> behindNotch(std::span<const MenuBarItemFrame> items,
                                     std::optional<double> safeMinX) {
    // Without a safe edge there is nothing to compare with, so no item counts as hidden.
    if (!safeMinX)
        return {};
    std::vector<const MenuBarItemFrame*> hidden;
    for (const MenuBarItemFrame& item : items) {
        // Only the left edge decides: with a safe edge of 900, an item at 880 that is 40 wide
        // counts although it ends at 920. Items without width are passed over.
        if (item.width > 0 && item.minX < *safeMinX)
            hidden.push_back(&item);
    }
    // Stable, so items with the same left edge keep the order in which they came.
    std::stable_sort(hidden.begin(), hidden.end(),
                     [](const auto* a, const auto* b) { return a->minX < b->minX; });
    std::vector<std::string> names;
    names.reserve(hidden.size());
    for (const MenuBarItemFrame* item : hidden)
        names.push_back(item->name);
    return names;
}

std::string StatusItemName::positionKey(std::string_view name) {
    return "NSStatusItem Preferred Position " + std::string(name);
}

// Asks the callback about each full key and returns only those not yet stored, so applying the
// result does not replace an existing position. With nothing stored it gives icon 0, chevron 1 and
// spacer 2.
std::map<std::string, int> statusItemSeeds(const std::function<bool(std::string_view)>& stored) {
    static constexpr std::pair<std::string_view, int> seeds[]{
        {StatusItemName::icon, 0}, {StatusItemName::chevron, 1}, {StatusItemName::spacer, 2}};
    std::map<std::string, int> out;
    for (const auto& [name, position] : seeds) {
        std::string key = StatusItemName::positionKey(name);
        if (!stored(key))
            out.emplace(std::move(key), position);
    }
    return out;
}

} // namespace dovrane
