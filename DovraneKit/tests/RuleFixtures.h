#pragma once

// Small rules for tests of rule matching and routing.

#include "DovraneKit/KeyRule.h"

#include <string>
#include <vector>

namespace dovrane::fixtures {

inline KeyRule makeRule(std::string id, std::uint16_t from, std::vector<ModReq> mandatory,
                        OptionalMods optional, KeyRule::Output to, bool postAtHID = false) {
    KeyRule r;
    r.id = std::move(id);
    r.title = r.id;
    r.from = from;
    r.mandatory = std::move(mandatory);
    r.optional = optional;
    r.to = std::move(to);
    r.postAtHID = postAtHID;
    return r;
}

} // namespace dovrane::fixtures
