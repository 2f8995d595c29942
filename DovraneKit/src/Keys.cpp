/*
 * Converts a KeyStroke to and from JSON and lists which modifier kinds a set of Mods satisfies;
 * the tree and the text output walk one member list, so a member added there reaches both.
 */
#include "DovraneKit/Keys.h"

namespace dovrane {

// Tests the kinds in a fixed order, so the result runs command, control, option, shift, and is
// empty when none is met.
std::vector<ModReq> unsided(Mods mods) {
    std::vector<ModReq> out;
    for (ModReq r : {ModReq::command, ModReq::control, ModReq::option, ModReq::shift}) {
        if (isMet(r, mods))
            out.push_back(r);
    }
    return out;
}

KeyStroke Codec<KeyStroke>::decode(const Json& j) {
    const StrictReader r(j, "KeyStroke");
    return {r.required<std::uint16_t>("key"), r.required<Mods>("mods")};
}

namespace {

// Listed once for the tree and the text alike.
template <class Members>
void members(Members& out, const KeyStroke& s) {
    out("key", s.key);
    out("mods", s.mods.rawValue());
}

} // namespace

Json Codec<KeyStroke>::encode(const KeyStroke& s) {
    return buildObject([&](auto& out) { members(out, s); });
}

void Codec<KeyStroke>::write(JsonWriter& w, const KeyStroke& s) {
    w.object([&](auto& out) { members(out, s); });
}

} // namespace dovrane
