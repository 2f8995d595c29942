/*
 * Brings the system's hot keys in line with a wanted set by way of a record of ids and boot time.
 * applySymbolicHotKeys reads the record, lets hotKeyChanges split the work, writes new ids down
 * before switching them off, and keeps in the record those that fail to come back on.
 * saveHotKeysOff does the writing, while turnHotKeyOff and turnHotKeyOn leave the record alone.
 */
#include "SymbolicHotKeys.h"

#include <algorithm>
#include <string>

namespace dovrane::keys {

namespace {

constexpr std::string_view offKey = "hotKeysOff";
constexpr std::string_view bootKey = "hotKeysOffBoot";

/// The stored list as integers; none when missing or not all integers.
std::optional<std::vector<std::int64_t>> idsOf(const std::optional<PlistValue>& value) {
    // A missing value or one that is no list gives none, whereas an empty list gives an empty
    // vector. One item that is not an integer rejects the whole list.
    if (!value || !value->asArray())
        return std::nullopt;
    std::vector<std::int64_t> ids;
    for (const auto& item : *value->asArray()) {
        if (!item.asInteger())
            return std::nullopt;
        ids.push_back(*item.asInteger());
    }
    return ids;
}

void logSwitch(const SymbolicHotKeys::Outside& o, std::int32_t id, bool on, std::int32_t error) {
    o.log("Dovrane: couldn't turn hot key " + std::to_string(id) + (on ? " on" : " off") + " (" +
          std::to_string(error) + ")");
}

} // namespace

void SymbolicHotKeys::applySymbolicHotKeys(const HotKeySet& wanted) {
    outside_.synchronize();
    const auto stored = idsOf(outside_.read(offKey));
    const auto storedBoot = outside_.read(bootKey);
    const std::optional<std::int64_t> boot = storedBoot && storedBoot->asInteger()
                                                 ? std::optional(*storedBoot->asInteger())
                                                 : std::nullopt;
    const HotKeySet recorded = recordedHotKeys(stored, boot, outside_.bootTime());
    const auto [disable, enable, record] = hotKeyChanges(wanted, recorded, outside_.isEnabled);

    // Record first: a crash between switching off and writing down would
    // leave the user's shortcuts off for good.
    if (!std::ranges::includes(recorded, disable)) {
        // With 79 recorded and both 79 and 81 to go off, 79 and 81 are written here first; with
        // only 79 to go off, this write is skipped.
        HotKeySet all = recorded;
        all.insert(disable.begin(), disable.end());
        saveHotKeysOff(all);
    }
    for (std::int32_t id : disable) {
        if (const auto error = outside_.setEnabled(id, false); error != 0)
            logSwitch(outside_, id, false, error);
    }
    HotKeySet final = record;
    for (std::int32_t id : enable) {
        // A hot key that would not come on stays in the record, so a later call can still find it.
        if (turnHotKeyOn(id))
            final.insert(id);
    }
    if (final != recorded)
        saveHotKeysOff(final);
}

void SymbolicHotKeys::turnHotKeyOff(std::int32_t id) {
    if (const auto error = outside_.setEnabled(id, false); error != 0)
        logSwitch(outside_, id, false, error);
}

bool SymbolicHotKeys::turnHotKeyOn(std::int32_t id) {
    const auto error = outside_.setEnabled(id, true);
    if (error == 0)
        return false;
    logSwitch(outside_, id, true, error);
    return true;
}

void SymbolicHotKeys::saveHotKeysOff(const HotKeySet& ids) {
    if (ids.empty()) {
        // Ids and boot time are removed together, as they are written together, so neither is left
        // without the other.
        outside_.write(offKey, std::nullopt);
        outside_.write(bootKey, std::nullopt);
    } else {
        PlistValue::Array list(ids.begin(), ids.end()); // a std::set is ascending
        outside_.write(offKey, PlistValue(std::move(list)));
        outside_.write(bootKey, PlistValue(outside_.bootTime()));
    }
    outside_.synchronize();
}

} // namespace dovrane::keys
