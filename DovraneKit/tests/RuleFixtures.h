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

/// The rules' ids in order: what a failed comparison shows best.
inline std::vector<std::string> ids(const std::vector<KeyRule>& rules) {
    std::vector<std::string> out;
    for (const KeyRule& r : rules)
        out.push_back(r.id);
    return out;
}

} // namespace dovrane::fixtures
