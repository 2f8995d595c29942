#pragma once

// macOS's own keyboard shortcuts that the Windows keys need (Mission Control
// and desktop switching on Control+arrows), switched off and back on through
// the window server's private calls.
//
// Before a hot key goes off it is recorded, with the boot it belongs to, in
// the helper's defaults domain; only recorded hot keys of the same boot are
// ever switched back on, so one the user had switched off stays off. The
// record outlives the process: a later call by either program (the main app
// puts everything back when it stops the helper) finishes what an earlier one
// left, also after a crash.
//
// Compiled into both programs. A plain object over its platform calls; main
// thread only, in both programs (they meet only in the defaults file, which
// each synchronises before reading and after writing).

#include "DovraneKit/PropertyList.h"
#include "DovraneKit/WindowsDefaults.h"
#include "Unfilled.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace dovrane::keys {

/// The helper's bundle identifier and defaults domain, which holds the record.
inline constexpr std::string_view keysID = "uk.co.kestovan.dovrane.keys";

class SymbolicHotKeys {
public:
    struct Outside {
        /// `CGSIsSymbolicHotKeyEnabled`.
        std::function<bool(std::int32_t)> isEnabled =
            Unfilled{"SymbolicHotKeys::Outside::isEnabled"};
        /// `CGSSetSymbolicHotKeyEnabled`: 0 on success, else the error.
        std::function<std::int32_t(std::int32_t, bool)> setEnabled =
            Unfilled{"SymbolicHotKeys::Outside::setEnabled"};
        /// A value of the helper's domain, after synchronising it.
        std::function<std::optional<PlistValue>(std::string_view key)> read =
            Unfilled{"SymbolicHotKeys::Outside::read"};
        /// Sets or (none) removes a value of the helper's domain.
        std::function<void(std::string_view key, std::optional<PlistValue>)> write =
            Unfilled{"SymbolicHotKeys::Outside::write"};
        std::function<void()> synchronize = Unfilled{"SymbolicHotKeys::Outside::synchronize"};
        /// "kern.boottime" in seconds; 0 when it cannot be read.
        std::function<std::int64_t()> bootTime = Unfilled{"SymbolicHotKeys::Outside::bootTime"};
        /// The standard log function.
        std::function<void(std::string_view)> log = Unfilled{"SymbolicHotKeys::Outside::log"};

        static Outside system();
    };

    explicit SymbolicHotKeys(Outside outside = Outside::system())
        : outside_(std::move(outside)) {}

    /// Brings the system and the record in line with `wanted` (the ids to
    /// keep off); the empty set switches back on everything recorded.
    void applySymbolicHotKeys(const HotKeySet& wanted);
    /// Switches one hot key off without recording it (the effect performer
    /// turns 79 or 81 off again after briefly using it).
    void turnHotKeyOff(std::int32_t id);
    /// Switches one hot key on; true when that failed (and was logged).
    bool turnHotKeyOn(std::int32_t id);
    /// Writes the record: the ids ascending with the boot time, or nothing
    /// at all for the empty set.
    void saveHotKeysOff(const HotKeySet& ids);

private:
    Outside outside_;
};

} // namespace dovrane::keys
