/*
 * Changes macOS settings while keeping a record of how to put them back. applySystemSettings reads
 * the current values, lets reconcileSettings decide what to write and what to remember, and stores
 * the records in the defaults before it touches a setting. The records pass through
 * loadSavedSettings and storeSavedSettings as a JSON array. The linear pointer goes another way,
 * through hidutil, with the last value applied kept under its own key.
 */
#include "desktop/SystemSettingsTakeover.h"

#include "DovraneKit/KeysBridge.h"
#include "mac/Log.h"

#include <set>

namespace dovrane::desktop {

namespace {

constexpr std::string_view savedSettingsKey = "windowsSavedSystem";
constexpr std::string_view appliedPointerKey = "linearPointerApplied";
constexpr std::string_view pointerProperty = "HIDUseLinearScalingMouseAcceleration";

std::string printed(const SettingValue& value) {
    if (const bool* b = std::get_if<bool>(&value.value))
        return *b ? "bool(true)" : "bool(false)";
    if (const std::string* s = std::get_if<std::string>(&value.value))
        return "string(\"" + *s + "\")";
    return "absent";
}

} // namespace

SettingValue readSystemSetting(const SystemSetting& setting) {
    // Synchronizing first picks up changes that other processes have made to the domain.
    mac::preferences::appSynchronize(setting.domain);
    const auto value = mac::preferences::copyAppValue(setting.key, setting.domain);
    if (!value)
        return SettingValue::absent();
    // The string form is tried before the boolean read, so a string that could also pass for a
    // boolean is recorded, and later put back, as a string. A value of neither kind reads as
    // absent.
    if (const std::string* s = value->asString())
        return SettingValue::of(*s);
    if (const auto b = mac::preferences::appBooleanValue(setting.key, setting.domain))
        return SettingValue::of(*b);
    return SettingValue::absent();
}

void writeSystemSetting(const SystemSetting& setting, const SettingValue& value) {
    // Stays empty for an absent value; in CFPreferences, setting no value is how a key is removed.
    std::optional<PlistValue> stored;
    if (const bool* b = std::get_if<bool>(&value.value))
        stored = PlistValue(*b);
    else if (const std::string* s = std::get_if<std::string>(&value.value))
        stored = PlistValue(*s);
    mac::preferences::setAppValue(setting.key, stored, setting.domain);
    mac::preferences::appSynchronize(setting.domain);
}

// All or nothing: one record that can't be decoded empties the whole result, just as missing data
// or broken JSON does.
std::vector<SavedSetting> loadSavedSettings(mac::UserDefaults& defaults) {
    const auto data = defaults.dataForKey(savedSettingsKey);
    if (!data)
        return {};
    const auto json = parseJson(std::string(data->begin(), data->end()));
    if (!json || !json->is_array())
        return {};
    std::vector<SavedSetting> list;
    try {
        for (const Json& j : *json)
            list.push_back(Codec<SavedSetting>::decode(j));
    } catch (const std::exception&) {
        return {};
    }
    return list;
}

void storeSavedSettings(const std::vector<SavedSetting>& list, mac::UserDefaults& defaults) {
    if (list.empty())
        defaults.removeObject(savedSettingsKey);
    else {
        Json array = Json::array();
        for (const SavedSetting& s : list)
            array.push_back(Codec<SavedSetting>::encode(s));
        // A plain JSON object keeps its keys sorted, as the list is written.
        const std::string text = array.dump();
        defaults.set(savedSettingsKey, PlistValue(PlistValue::Data(text.begin(), text.end())));
    }
    defaults.synchronize();
}

void applySystemSettings(const SettingMap& wanted, mac::UserDefaults& defaults,
                         const SettingWriter& write,
                         const std::function<void(std::string_view)>& log) {
    const std::vector<SavedSetting> saved = loadSavedSettings(defaults);
    // Saved settings are looked up along with the wanted ones, because a setting no longer wanted
    // may have to be put back.
    std::set<SystemSetting> looked;
    for (const auto& [setting, value] : wanted)
        looked.insert(setting);
    for (const SavedSetting& s : saved)
        looked.insert(s.setting);
    SettingMap current;
    for (const SystemSetting& setting : looked)
        current[setting] = readSystemSetting(setting);
    const SettingsReconciliation result = reconcileSettings(wanted, current, saved);
    if (result.writes.empty() && result.saved == saved)
        return;
    // Until the writes are done, the records being dropped stay stored too.
    std::vector<SavedSetting> both = result.saved;
    for (const SavedSetting& old : saved)
        if (std::ranges::none_of(result.saved,
                                 [&](const SavedSetting& s) { return s.setting == old.setting; }))
            both.push_back(old);
    storeSavedSettings(both, defaults);
    // The records are what put the settings back: unless they read back as
    // written, no setting is touched.
    if (!result.writes.empty() && loadSavedSettings(defaults) != both) {
        log("Dovrane: macOS settings left as they are: the record that would put them back "
            "could not be stored");
        return;
    }
    for (const auto& [setting, value] : result.writes)
        write(setting, value);
    // Only now that the writes have been made may the dropped records go.
    storeSavedSettings(result.saved, defaults);
    if (!result.writes.empty()) {
        std::string entries;
        for (const auto& [setting, value] : result.writes)
            entries += (entries.empty() ? "" : " ") + setting.key + "=" + printed(value);
        log("Dovrane: macOS settings " + entries);
    }
}

// Says no only when both settings are off: edge tiling must be an explicit false, and so must top
// tiling. Edge false with top absent still gives true, as an absent value counts as on.
bool systemTilingOn() {
    if (readSystemSetting(SystemSetting::edgeTiling()) != SettingValue::of(false))
        return true;
    const SettingValue top = readSystemSetting(SystemSetting::topTiling());
    if (const bool* b = std::get_if<bool>(&top.value))
        return *b;
    return true;
}

mac::ProcessResult runHidutil(const std::vector<std::string>& arguments) {
    mac::LaunchSpec launch("/usr/bin/hidutil", arguments);
    launch.standardOutput = mac::stream::NullDevice{};
    return mac::run(launch);
}

void setLinearPointer(bool on, mac::UserDefaults& defaults, const HidutilRunner& run,
                      const std::function<void(std::string_view)>& log) {
    // Switching off gives the pointer back as the user's own preference
    // has it, which may itself be linear.
    const bool linear =
        on || readSystemSetting(SystemSetting::linearPointer()) == SettingValue::of(true);
    // The value last applied is compared first, so hidutil runs only when there is something to
    // change. A key never stored reads as false.
    if (!linearPointerWrite(linear, defaults.boolForKey(appliedPointerKey)))
        return;
    const std::string json =
        "{\"" + std::string(pointerProperty) + "\":" + (linear ? "1" : "0") + "}";
    const mac::ProcessResult result = run({"property", "--set", json});
    if (!result.launched()) {
        log("Dovrane: hidutil didn't run: " + *result.launchError);
        return;
    }
    // The status is an exit code only if the process exited by itself, so the reason is checked
    // along with it.
    if (result.reason != mac::ProcessResult::Reason::exit || result.status != 0) {
        log("Dovrane: couldn't set " + std::string(pointerProperty));
        return;
    }
    // Recorded only after hidutil succeeded; after a failure the old value stays, and the next
    // call tries again.
    defaults.set(appliedPointerKey, PlistValue(linear));
    defaults.synchronize();
}

SettingsTakeover::SettingsTakeover()
    : defaults_(std::string(KeysBridge::appID)) {}

} // namespace dovrane::desktop
