/*
 * Decides which macOS defaults to write so that the window preferences take effect, and how the
 * user's own values come back once a preference is off. Preferences become a map of wanted values,
 * which is compared with the current values and the saved records; the outcome is a set of writes
 * plus the records to keep. Nothing is written to the system here, so the caller has to apply the
 * writes and store the records. The codecs turn those records into JSON and back.
 */
#include "DovraneKit/SavedSettings.h"

#include <algorithm>

namespace dovrane {

const SystemSetting& SystemSetting::edgeTiling() {
    static const SystemSetting s{"com.apple.WindowManager", "EnableTilingByEdgeDrag"};
    return s;
}

const SystemSetting& SystemSetting::topTiling() {
    static const SystemSetting s{"com.apple.WindowManager", "EnableTopTilingByEdgeDrag"};
    return s;
}

const SystemSetting& SystemSetting::doubleClick() {
    static const SystemSetting s{"NSGlobalDomain", "AppleActionOnDoubleClick"};
    return s;
}

const SystemSetting& SystemSetting::linearPointer() {
    static const SystemSetting s{"NSGlobalDomain", "com.apple.mouse.linear"};
    return s;
}

// A preference that is off adds no entry, rather than one with the opposite value;
// reconcileSettings takes a missing entry as a setting to give back.
SettingMap wantedSettings(const WindowsPrefs& prefs) {
    SettingMap wanted;
    if (prefs.dragSnap) {
        wanted[SystemSetting::edgeTiling()] = SettingValue::of(false);
        wanted[SystemSetting::topTiling()] = SettingValue::of(false);
    }
    if (prefs.doubleClick)
        wanted[SystemSetting::doubleClick()] = SettingValue::of(std::string("Fill"));
    if (prefs.linearPointer)
        wanted[SystemSetting::linearPointer()] = SettingValue::of(true);
    return wanted;
}

SettingsReconciliation reconcileSettings(const SettingMap& wanted, const SettingMap& current,
                                         const std::vector<SavedSetting>& saved) {
    // A setting missing from `current` becomes an explicit absent value, so it can be compared and
    // saved as an original like any other.
    auto now = [&](const SystemSetting& s) {
        auto it = current.find(s);
        return it == current.end() ? SettingValue::absent() : it->second;
    };
    SettingsReconciliation out;

    // Settings no longer wanted go back to the user's value, unless the
    // user changed them since the program last wrote them.
    for (const auto& record : saved) {
        if (wanted.contains(record.setting)) {
            out.saved.push_back(record);
            continue;
        }
        // A record without `wrote` is restored unconditionally. If the program wrote false and the
        // value is now true, nothing is written; in both cases the record is dropped, since it is
        // not copied to `out.saved`.
        if (!record.wrote || *record.wrote == now(record.setting))
            out.writes[record.setting] = record.original;
    }

    // The map iterates in (domain, key) code-point order.
    for (const auto& [setting, value] : wanted) {
        const SettingValue present = now(setting);
        auto kept = std::find_if(
            out.saved.begin(), out.saved.end(),
            [&setting = setting](const SavedSetting& r) { return r.setting == setting; });
        // Only `wrote` is updated on a kept record. By now `present` is usually the program's own
        // value, and saving it as the original would lose the user's.
        if (kept != out.saved.end())
            kept->wrote = value;
        else
            out.saved.push_back({setting, present, value});
        // A value that already matches needs no write, yet its record has been saved above all the
        // same.
        if (present != value)
            out.writes[setting] = value;
    }
    return out;
}

// ------------------------------------------------------------------ JSON

namespace {
// The order matters: decode tells the cases apart by their index in this array.
constexpr std::array<std::string_view, 3> valueCases{"absent", "bool", "string"};
}

SettingValue Codec<SettingValue>::decode(const Json& j) {
    const auto [index, payload] = payloadCase(j, valueCases);
    if (index == 0)
        return SettingValue::absent();
    const StrictReader r(*payload, "SettingValue");
    if (index == 1)
        return SettingValue::of(r.required<bool>("_0"));
    return SettingValue::of(r.required<std::string>("_0"));
}

Json Codec<SettingValue>::encode(const SettingValue& v) {
    if (const bool* b = std::get_if<bool>(&v.value))
        return payloadObject("bool", {{"_0", *b}});
    if (const std::string* s = std::get_if<std::string>(&v.value))
        return payloadObject("string", {{"_0", *s}});
    return payloadObject("absent");
}

SystemSetting Codec<SystemSetting>::decode(const Json& j) {
    const StrictReader r(j, "SystemSetting");
    return {r.required<std::string>("domain"), r.required<std::string>("key")};
}

Json Codec<SystemSetting>::encode(const SystemSetting& s) {
    return {{"domain", s.domain}, {"key", s.key}};
}

SavedSetting Codec<SavedSetting>::decode(const Json& j) {
    const StrictReader r(j, "SavedSetting");
    SavedSetting s{r.required<SystemSetting>("setting"), r.required<SettingValue>("original"),
                   std::nullopt};
    // A missing key and an explicit null both leave `wrote` empty, matching encode, which omits
    // the key when there is no value.
    if (const Json* wrote = r.find("wrote"); wrote && !wrote->is_null())
        s.wrote = dovrane::decode<SettingValue>(*wrote);
    return s;
}

Json Codec<SavedSetting>::encode(const SavedSetting& s) {
    Json j = {{"setting", dovrane::encode(s.setting)}, {"original", dovrane::encode(s.original)}};
    if (s.wrote)
        j["wrote"] = dovrane::encode(*s.wrote);
    return j;
}

} // namespace dovrane
