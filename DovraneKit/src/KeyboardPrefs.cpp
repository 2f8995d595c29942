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

Json Codec<AppKeyOverride>::encode(const AppKeyOverride& o) {
    Json j = Json::object();
    j.emplace("allOff", o.allOff);
    j.emplace("disabledRules", dovrane::encode(o.disabledRules));
    return j;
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
        r.noteLoss();
        return;
    }
    std::vector<KeyGroup> groups;
    for (const auto& name : *names) {
        if (auto g = fromRaw<KeyGroup>(name))
            groups.push_back(*g);
        else
            r.noteLoss();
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
    Json j = Json::object();
    j.emplace("layout", dovrane::encode(p.layout));
    j.emplace("disabledRules", dovrane::encode(p.disabledRules));
    j.emplace("disabledGroups", dovrane::encode(p.disabledGroups));
    j.emplace("userRules", dovrane::encode(p.userRules));
    j.emplace("appOverrides", dovrane::encode(p.appOverrides));
    j.emplace("customSwaps", dovrane::encode(p.customSwaps));
    j.emplace("remaps", dovrane::encode(p.remaps));
    return j;
}

} // namespace dovrane
