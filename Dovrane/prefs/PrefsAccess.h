#pragma once

// The settings record as the settings pages reach it: read it, assign a
// whole changed copy (saved at once, skipped when equal), and hear each
// change after it is stored. The app hands the pages one over its
// `PrefsStore`; tests hand in their own.
//
// Main thread only.

#include "DovraneKit/Prefs.h"
#include "ui/Binding.h"

#include <functional>
#include <memory>

namespace dovrane::prefs {

class PrefsAccess {
public:
    virtual ~PrefsAccess() = default;
    virtual const Prefs& prefs() const = 0;
    /// Saves `prefs` unless it equals the current record.
    virtual void set(Prefs prefs) = 0;
    /// `handler` runs after each stored change, with `prefs()` the new
    /// record, until the answer is released.
    [[nodiscard]] virtual std::shared_ptr<void> observe(std::function<void()> handler) = 0;

    /// A copy of the record changed by `change`, assigned back.
    template <class F>
    void modify(F&& change) {
        Prefs copy = prefs();
        std::forward<F>(change)(copy);
        set(std::move(copy));
    }
};

/// A binding over one part of the record: `get` reads it from a record,
/// `put` writes a value into a copy, which is assigned back whole.
template <class T, class Get, class Put>
ui::Binding<T> binding(PrefsAccess& access, Get get, Put put) {
    return {[&access, get] { return T(get(access.prefs())); },
            [&access, put](const T& value) { access.modify([&](Prefs& p) { put(p, value); }); }};
}

/// A binding over one field of the record.
template <class T>
ui::Binding<T> binding(PrefsAccess& access, T Prefs::*field) {
    return binding<T>(
        access, [field](const Prefs& p) { return p.*field; },
        [field](Prefs& p, const T& v) { p.*field = v; });
}

/// A binding over one field of a part of the record (`&Prefs::extras`,
/// `&ExtrasPrefs::runBox`).
template <class T, class Part>
ui::Binding<T> binding(PrefsAccess& access, Part Prefs::*part, T Part::*field) {
    return binding<T>(
        access, [part, field](const Prefs& p) { return p.*part.*field; },
        [part, field](Prefs& p, const T& v) { p.*part.*field = v; });
}

} // namespace dovrane::prefs
