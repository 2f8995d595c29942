#pragma once

// Whether a feature module is switched on, as a binding over the settings
// record: on inserts the module into `enabled`, off removes it, and the
// whole record is assigned back, so switching on a module that is already
// on saves nothing. The module registry then starts or stops the module as
// far as the modules to run allow.

#include "prefs/PrefsAccess.h"

namespace dovrane::prefs {

inline ui::Binding<bool> moduleBinding(PrefsAccess& access, Module module) {
    return binding<bool>(
        access, [module](const Prefs& p) { return p.enabled.contains(module); },
        [module](Prefs& p, bool on) {
            if (on)
                p.enabled.insert(module);
            else
                p.enabled.erase(module);
        });
}

} // namespace dovrane::prefs
