/*
 * Checks how three preference switches become wanted system settings and how those are reconciled
 * with the values in force. Wanted values, current values and the saved list go into
 * reconcileSettings, which returns the writes to make and the list to save for next time. A saved
 * record holds the original value and the value written, and comparing the latter with the current
 * value shows whether the user has changed the setting since. The launch test feeds each result
 * into the next call, so its steps depend on their order.
 */
#include "DovraneKit/SavedSettings.h"

#include <gtest/gtest.h>

using namespace dovrane;

namespace {

const SettingValue off = SettingValue::of(false);
const SettingValue on = SettingValue::of(true);
const SettingValue fill = SettingValue::of(std::string("Fill"));
const SettingValue absent = SettingValue::absent();

// The three arguments are all bools, so a swapped pair would compile; other preferences keep their
// defaults.
WindowsPrefs switches(bool dragSnap, bool doubleClick, bool linearPointer) {
    WindowsPrefs p;
    p.dragSnap = dragSnap;
    p.doubleClick = doubleClick;
    p.linearPointer = linearPointer;
    return p;
}

} // namespace

TEST(SavedSettings, WantedFollowsTheSwitches) {
    // With the switches off the map is empty rather than filled with opposite values. Undoing is
    // left to reconciliation, which knows the originals.
    EXPECT_TRUE(wantedSettings(switches(false, false, false)).empty());
    // Three switches give four entries, so one switch can ask for more than one setting.
    EXPECT_EQ(wantedSettings(switches(true, true, true)),
              (SettingMap{{SystemSetting::edgeTiling(), off},
                          {SystemSetting::topTiling(), off},
                          {SystemSetting::doubleClick(), fill},
                          {SystemSetting::linearPointer(), on}}));
}

TEST(SavedSettings, KeysSortByCodePoint) {
    // Nothing is current or saved, so each wanted setting counts as absent: it is recorded with
    // that original and needs a write.
    const auto r = reconcileSettings(wantedSettings(switches(true, true, false)), {}, {});
    ASSERT_EQ(r.saved.size(), 3u);
    EXPECT_EQ(r.saved[0].setting, SystemSetting::doubleClick()); // "NSGlobalDomain" first
    EXPECT_EQ(r.saved[1].setting, SystemSetting::edgeTiling());
    EXPECT_EQ(r.saved[2].setting, SystemSetting::topTiling());
    for (const auto& s : r.saved)
        EXPECT_EQ(s.original, absent);
    EXPECT_EQ(r.writes.size(), 3u);
}

TEST(SavedSettings, ReconciliationTable) {
    const SystemSetting& pointer = SystemSetting::linearPointer();
    const SystemSetting& click = SystemSetting::doubleClick();
    // A saved record reads setting, original, wrote; the expected result reads writes first, then
    // the records to keep.
    struct Row {
        const char* name;
        SettingMap wanted;
        SettingMap current;
        std::vector<SavedSetting> saved;
        SettingsReconciliation want;
    };
    // In the put-back row the current value on equals the wrote value on, so the original off is
    // written and the record goes. In the row before it the current value is off, which no longer
    // matches, so the record goes without a write. A setting missing from the current map counts
    // as absent. In the last row the original stays absent although off is current; saving off
    // instead would lose the value from before the first write.
    const Row rows[] = {
        {"already as wanted: remembered, not written",
         {{click, fill}},
         {{click, fill}},
         {},
         {{}, {{click, fill, fill}}}},
        {"user changed it since: dropped without a write",
         {},
         {{pointer, off}},
         {{pointer, off, on}},
         {{}, {}}},
        {"unchanged since: put back",
         {},
         {{pointer, on}},
         {{pointer, off, on}},
         {{{pointer, off}}, {}}},
        {"wrote absent and still absent: put back",
         {},
         {},
         {{pointer, on, absent}},
         {{{pointer, on}}, {}}},
        {"record without wrote: put back whatever the value",
         {},
         {{pointer, off}},
         {{pointer, on, std::nullopt}},
         {{{pointer, on}}, {}}},
        {"still wanted: original kept, wrote updated, written only when different",
         {{pointer, on}},
         {{pointer, off}},
         {{pointer, absent, on}},
         {{{pointer, on}}, {{pointer, absent, on}}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(reconcileSettings(row.wanted, row.current, row.saved), row.want) << row.name;
}

TEST(SavedSettings, LaunchesNeverOverwriteTheUsersOwnChange) {
    // The preferences as a real domain store would hold them.
    SettingMap prefs{{SystemSetting::linearPointer(), off}};
    // Carried from one launch to the next together with the preferences; the lambda changes both
    // through references.
    std::vector<SavedSetting> saved;
    int writes = 0;
    auto launch = [&](bool linear) {
        const auto r =
            reconcileSettings(wantedSettings(switches(false, false, linear)), prefs, saved);
        for (const auto& [setting, value] : r.writes) {
            ++writes;
            // Absent is applied by erasing the key, because reconciliation reads a missing key as
            // absent.
            if (value.isAbsent())
                prefs.erase(setting);
            else
                prefs[setting] = value;
        }
        // The stored list goes through its JSON form between launches.
        saved = decode<std::vector<SavedSetting>>(encode(r.saved));
    };

    launch(true); // switch on: written once
    EXPECT_EQ(prefs[SystemSetting::linearPointer()], on);
    // The value already matches, so nothing is written, but the record must survive with its
    // original off.
    launch(true); // nothing more to do
    EXPECT_EQ(writes, 1);
    // This differs from the recorded wrote value on, which is how the next launch recognises the
    // user's change.
    prefs[SystemSetting::linearPointer()] = SettingValue::of(std::string("user")); // user's choice
    launch(false); // switch off: the user's change stands
    EXPECT_EQ(prefs[SystemSetting::linearPointer()], SettingValue::of(std::string("user")));
    EXPECT_TRUE(saved.empty());
    // The record was dropped at the previous launch, so the original is taken afresh: the user's
    // string, not the earlier off.
    launch(true);  // on again: remembers the user's value
    launch(false); // and puts it back exactly once
    EXPECT_EQ(prefs[SystemSetting::linearPointer()], SettingValue::of(std::string("user")));
    // One write for the first switch on, one for the second and one for putting the value back.
    EXPECT_EQ(writes, 3);
    // Putting the value back also removed the record, so a further launch has nothing to undo.
    launch(false);
    EXPECT_EQ(writes, 3);
}

TEST(SavedSettings, JsonForms) {
    // Fields are given as setting, original, wrote, but the JSON keys come out in alphabetical
    // order. A value is an object whose single key names its kind.
    const SavedSetting s{SystemSetting::doubleClick(), absent, fill};
    EXPECT_EQ(
        encode(s).dump(),
        R"({"original":{"absent":{}},"setting":{"domain":"NSGlobalDomain","key":"AppleActionOnDoubleClick"},"wrote":{"string":{"_0":"Fill"}}})");
    EXPECT_EQ(decode<SavedSetting>(encode(s)), s);
    // A null wrote decodes to no value, which is different from having written absent.
    const auto noWrote = decode<SavedSetting>(Json::parse(
        R"({"setting":{"domain":"d","key":"k"},"original":{"bool":{"_0":true}},"wrote":null})"));
    EXPECT_EQ(noWrote.wrote, std::nullopt);
    // Unknown keys are ignored; only recognised kinds count towards the one key required.
    EXPECT_EQ(decode<SettingValue>(Json::parse(R"({"string":{"_0":"x"},"other":1})")),
              SettingValue::of(std::string("x")));

    // Two recognised kinds and none at all are refused with the same message.
    for (const char* bad : {R"({"bool":{"_0":true},"string":{"_0":"x"}})", R"({})"}) {
        try {
            decode<SettingValue>(Json::parse(bad));
            ADD_FAILURE() << bad;
        } catch (const DecodingError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
        }
    }
    // One record without its original makes the whole list fail, and tryDecode reports that as an
    // empty optional instead of throwing.
    EXPECT_EQ(tryDecode<std::vector<SavedSetting>>(
                  Json::parse(R"([{"setting":{"domain":"d","key":"k"}}])")),
              std::nullopt);
}
