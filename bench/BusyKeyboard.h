#pragma once

// The keyboard settings of a busy user, shared by the benchmarks of the key
// path so that they time the same rules: the PC-style layout and 250 rules of
// their own, which with the built-in, window and extra rules make about 300.

#include "DovraneKit/KeyRule.h"
#include "DovraneKit/KeyboardPrefs.h"

#include <string>
#include <vector>

namespace dovrane {

inline KeyRule userRule(std::string id, std::uint16_t from, std::vector<ModReq> mandatory,
                        OptionalMods optional, KeyRule::Output to) {
    KeyRule r;
    r.id = id;
    r.title = std::move(id);
    r.from = from;
    r.mandatory = std::move(mandatory);
    r.optional = optional;
    r.to = std::move(to);
    return r;
}

/// 250 user rules over 50 keys and several modifier sets: some scoped to
/// apps, some excluding apps, with key and shell outputs. Those for A and E
/// fit neither plain A nor Win+E, so routing these goes through the user
/// rules before the built-in ones decide.
inline std::vector<KeyRule> busyUserRules() {
    const std::vector<std::vector<ModReq>> mods{{ModReq::control, ModReq::option},
                                                {ModReq::command, ModReq::shift},
                                                {ModReq::option},
                                                {ModReq::rightCommand},
                                                {ModReq::control, ModReq::shift, ModReq::option}};
    std::vector<KeyRule> rules;
    for (int i = 0; i < 250; ++i) {
        const auto code = static_cast<std::uint16_t>(i % 50);
        KeyRule r = userRule("user-" + std::to_string(i), code, mods[i % mods.size()],
                             OptionalMods::none, KeyRule::Shell{"echo " + std::to_string(i)});
        if (i % 3 == 0)
            r.to = KeyRule::Key{static_cast<std::uint16_t>((code + 1) % 50), Mods::leftCommand};
        if (i % 4 == 0)
            r.notIn = {"^com\\.example\\.app" + std::to_string(i) + "$"};
        if (i % 5 == 0)
            r.onlyIn = {"^com\\.example\\.(editor|app" + std::to_string(i) + ")$"};
        r.source = "user";
        rules.push_back(std::move(r));
    }
    return rules;
}

inline KeyboardPrefs busyKeyboard() {
    KeyboardPrefs prefs;
    prefs.layout = KeyboardLayout::pcStyle;
    prefs.userRules = busyUserRules();
    return prefs;
}

} // namespace dovrane
