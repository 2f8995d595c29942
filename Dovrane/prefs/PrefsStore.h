#pragma once

// The one owner of the user's settings in the main app: loads the settings
// document once, publishes the record to the modules and the pages, and
// saves it after every change (the document under "prefs" of the app's
// domain, the domain flushed for the keyboard helper, `prefsChanged`
// posted, the app's change handler called). Nothing else in the app writes
// the document; the keyboard helper only reads it.
//
// Main thread only.

#include "DovraneKit/Observable.h"
#include "DovraneKit/Prefs.h"
#include "DovraneKit/PropertyList.h"

#include <functional>
#include <optional>
#include <string_view>

namespace dovrane::prefs {

class PrefsStore {
public:
    /// The store's platform calls.
    struct Outside {
        /// A value of the app's standard defaults; none when absent.
        std::function<std::optional<PlistValue>(std::string_view key)> read;
        std::function<void(std::string_view key, PlistValue value)> write;
        /// Runs the block once what was written is in the domain's file,
        /// where another process reads it: later, on the main thread, so
        /// that nobody waits for the disk.
        std::function<void(std::function<void()> then)> whenWritten;
        /// Posts `KeysBridge::prefsChanged` for immediate delivery.
        std::function<void()> postPrefsChanged;
        /// Makes the bar theme's palette the current one.
        std::function<void(BarTheme theme)> setPalette;
        std::function<void(std::string_view line)> log;

        /// Over the domain `uk.co.kestovan.dovrane` of this user; the
        /// palette is left to the owner.
        static Outside system();
    };

    /// Loads the settings (see the file comment); on a fresh install also
    /// writes them.
    explicit PrefsStore(Outside outside);

    /// Made on first use, with the system's calls; kept for the process.
    const Prefs& prefs() const { return prefs_.get(); }

    /// Replaces the record: the observers hear the new value, it is stored,
    /// and then saved unless it equals the previous one.
    void set(Prefs prefs);
    /// An in-place change of some fields, saved as `set` saves.
    template <class F>
    void modify(F&& change) {
        Prefs copy = prefs_.get();
        std::forward<F>(change)(copy);
        set(std::move(copy));
    }

    /// Called after each saved change with the new record; replaces (and
    /// releases) the previous handler.
    void setOnChange(std::function<void(const Prefs&)> onChange) {
        onChange_ = std::move(onChange);
    }

    /// Observers of the record, told before each change is stored (see
    /// Published).
    [[nodiscard]] Subscription sink(std::function<void(const Prefs&)> callback) {
        return prefs_.sink(std::move(callback));
    }
    [[nodiscard]] Subscription sinkLater(Queue& queue, std::function<void(const Prefs&)> callback) {
        return prefs_.sinkLater(queue, std::move(callback));
    }

private:
    void save(const Prefs& previous);

    Outside outside_;
    Published<Prefs> prefs_;
    std::function<void(const Prefs&)> onChange_;
    /// A document that was read only in part, kept until the first save
    /// writes over it.
    std::optional<std::string> unsavedOriginal_;
};

} // namespace dovrane::prefs
