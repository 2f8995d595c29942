#include "DovraneKit/Keys.h"

namespace dovrane {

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

Json Codec<KeyStroke>::encode(const KeyStroke& s) {
    Json j = Json::object();
    j.emplace("key", s.key);
    j.emplace("mods", s.mods.rawValue());
    return j;
}

} // namespace dovrane
