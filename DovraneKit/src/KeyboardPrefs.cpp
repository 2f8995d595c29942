#include "DovraneKit/KeyboardPrefs.h"

namespace dovrane {

const std::vector<ModifierSwap>& KeyboardPrefs::swaps() const {
    return customSwaps.empty() ? dovrane::swaps(layout) : customSwaps;
}

AppKeyOverride Codec<AppKeyOverride>::decode(const Json& j) {
    TolerantReader r(j, "AppKeyOverride");
    AppKeyOverride o;
    r.field("allOff", o.allOff);
    r.field("disabledRules", o.disabledRules);
    return o;
}

namespace {

// Each record's members, in the stored order (by name), listed once for the
// tree and the text alike.

template <class Members>
void members(Members& out, const AppKeyOverride& o) {
    out("allOff", o.allOff);
    out("disabledRules", o.disabledRules);
}

template <class Members>
void members(Members& out, const KeyboardPrefs& p) {
    out("appOverrides", p.appOverrides);
    out("customSwaps", p.customSwaps);
    out("disabledGroups", p.disabledGroups);
    out("disabledRules", p.disabledRules);
    out("layout", p.layout);
    out("remaps", p.remaps);
    out("userRules", p.userRules);
}

} // namespace

Json Codec<AppKeyOverride>::encode(const AppKeyOverride& o) {
    return buildObject([&](auto& out) { members(out, o); });
}

void Codec<AppKeyOverride>::write(JsonWriter& w, const AppKeyOverride& o) {
    w.object([&](auto& out) { members(out, o); });
}

namespace {

// Group names are read one by one so that a name from a newer version does
// not cost the user the groups this one knows; the names it drops count as
// a loss. Anything but an array of strings leaves the default.
void readGroups(TolerantReader& r, std::vector<KeyGroup>& into) {
    const Json* member = r.find("disabledGroups");
    if (!member)
        return;
    const auto names = tryDecode<std::vector<std::string>>(*member);
    if (!names) {
        r.noteLoss("disabledGroups");
        return;
    }
    std::vector<KeyGroup> groups;
    for (const auto& name : *names) {
        if (auto g = fromRaw<KeyGroup>(name))
            groups.push_back(*g);
        else
            r.noteLoss("disabledGroups");
    }
    into = std::move(groups);
}

} // namespace

KeyboardPrefs Codec<KeyboardPrefs>::decode(const Json& j) {
    TolerantReader r(j, "KeyboardPrefs");
    KeyboardPrefs p;
    r.field("layout", p.layout);
    r.field("disabledRules", p.disabledRules);
    readGroups(r, p.disabledGroups);
    r.field("userRules", p.userRules);
    r.field("appOverrides", p.appOverrides);
    r.field("customSwaps", p.customSwaps);
    r.field("remaps", p.remaps);
    return p;
}

Json Codec<KeyboardPrefs>::encode(const KeyboardPrefs& p) {
    return buildObject([&](auto& out) { members(out, p); });
}

void Codec<KeyboardPrefs>::write(JsonWriter& w, const KeyboardPrefs& p) {
    w.object([&](auto& out) { members(out, p); });
}

} // namespace dovrane
