/*
 * Fills a fresh settings record from loop counters alone, so the rules and exceptions added are
 * the same at each call and one call's document size can stand for another's.
 */
#pragma once

// A heavy user's settings record: 500 rules, 200 per-app exceptions; about
// 150 KB of JSON. Shared by the benchmarks of reading, writing and saving
// the settings document.

#include "DovraneKit/Prefs.h"

#include <string>

namespace dovrane {

inline Prefs heavyPrefs() {
    Prefs p = Prefs::fresh();
    p.keyboard.layout = KeyboardLayout::pcStyle;
    for (int i = 0; i < 500; ++i) {
        KeyRule r;
        r.id = "user-" + std::to_string(i);
        r.title = "Rule number " + std::to_string(i);
        r.from = static_cast<std::uint16_t>(i % 50);
        r.mandatory = {ModReq::control, ModReq::shift};
        r.optional = OptionalMods::any;
        // Even rules send one key, odd ones a two-stroke sequence, so both output shapes are
        // present; rule 48 maps key 48 to (48 + 7) % 50 = 5.
        if (i % 2 == 0)
            r.to = KeyRule::Key{static_cast<std::uint16_t>((i + 7) % 50), Mods::leftCommand};
        else
            r.to = KeyRule::Keys{{KeyStroke{KeyCode::a, Mods::leftCommand},
                                  KeyStroke{KeyCode::c, Mods::leftCommand}}};
        // Keys repeat every 50 rules and apps every 20, so rules 0, 100, 200, 300 and 400 share
        // both.
        r.onlyIn = {"com\\.example\\.app" + std::to_string(i % 20)};
        r.notIn = {"com\\.apple\\.Terminal"};
        r.source = "user";
        r.group = KeyGroup::user;
        p.keyboard.userRules.push_back(std::move(r));
    }
    // Distinct identifiers keep all 200 entries; the first 20 name the apps the rules use.
    for (int i = 0; i < 200; ++i)
        p.keyboard.appOverrides["com.example.app" + std::to_string(i)] =
            AppKeyOverride{i % 3 == 0, {"win-e", "ctrl-c", "alt-f4"}};
    p.taskbar.pinned = {"com.apple.Safari", "com.apple.mail", "com.apple.finder"};
    return p;
}

} // namespace dovrane
