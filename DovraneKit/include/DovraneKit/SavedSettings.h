#pragma once

// Bookkeeping of the macOS preferences the window switches take over (edge
// tiling, title-bar double click, pointer acceleration): what to write now,
// and what to remember so that the user's earlier value comes back when a
// switch goes off, unless the user changed it in the meantime.
//
// Pure values and functions. The records are kept by the main app as a JSON
// array under "windowsSavedSystem".

#include "DovraneKit/Json.h"
#include "DovraneKit/WindowsPrefs.h"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dovrane {

/// One preference value, as far as this bookkeeping needs it.
struct SettingValue {
    /// The key is not set: reading gives nothing, writing removes it.
    struct Absent {
        friend bool operator==(const Absent&, const Absent&) = default;
    };
    std::variant<bool, std::string, Absent> value = Absent{};

    static SettingValue absent() { return {}; }
    static SettingValue of(bool b) { return {b}; }
    static SettingValue of(std::string s) { return {std::move(s)}; }
    bool isAbsent() const { return std::holds_alternative<Absent>(value); }

    friend bool operator==(const SettingValue&, const SettingValue&) = default;
};

/// The address of one preference.
struct SystemSetting {
    /// "NSGlobalDomain" for the global domain, else an app identifier.
    std::string domain;
    std::string key;

    static const SystemSetting& edgeTiling();
    static const SystemSetting& topTiling();
    static const SystemSetting& doubleClick();
    static const SystemSetting& linearPointer();

    friend bool operator==(const SystemSetting&, const SystemSetting&) = default;
    /// Domain, then key, by Unicode code points (UTF-8 byte order is code
    /// point order).
    friend auto operator<=>(const SystemSetting&, const SystemSetting&) = default;
};

/// A preference the program has taken over.
struct SavedSetting {
    SystemSetting setting;
    /// The value before the program first wrote it.
    SettingValue original;
    /// The value the program last wrote; none means the record does not
    /// say, and it is treated as still holding the program's value.
    std::optional<SettingValue> wrote;
    friend bool operator==(const SavedSetting&, const SavedSetting&) = default;
};

using SettingMap = std::map<SystemSetting, SettingValue>;

/// The values the program wants in force for these switches. A switch that
/// is off contributes nothing.
SettingMap wantedSettings(const WindowsPrefs& prefs);

struct SettingsReconciliation {
    /// Values to write now; an absent value removes the key.
    SettingMap writes;
    /// The records to keep.
    std::vector<SavedSetting> saved;
    friend bool operator==(const SettingsReconciliation&, const SettingsReconciliation&) = default;
};

/// What to write and what to remember. `current` holds the present value of
/// every setting wanted or saved; a missing one counts as absent.
SettingsReconciliation reconcileSettings(const SettingMap& wanted, const SettingMap& current,
                                         const std::vector<SavedSetting>& saved);

template <>
struct Codec<SettingValue> {
    static SettingValue decode(const Json& j);
    static Json encode(const SettingValue& v);
};

template <>
struct Codec<SystemSetting> {
    static SystemSetting decode(const Json& j);
    static Json encode(const SystemSetting& s);
};

template <>
struct Codec<SavedSetting> {
    static SavedSetting decode(const Json& j);
    static Json encode(const SavedSetting& s);
};

} // namespace dovrane
