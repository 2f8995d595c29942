// The macOS settings the windows module takes over, in real defaults files
// of a temporary home, and linear pointer scaling through hidutil.

#include "desktop/SystemSettingsTakeover.h"

#include "../../Platform/tests/TemporaryHome.h"
#include "sim/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::desktop;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr const char* appDomain = "uk.co.kestovan.dovrane";

// Plays repeated launches of the app. Each launch() and saved() builds its own UserDefaults, so
// what one launch leaves for the next has to come from the stored domain and not from a C++
// object.
class SystemSettingsTakeoverTest : public TemporaryHome {
protected:
    void SetUp() override {
        // The base goes first, so that the domains are synchronised against the temporary home and
        // not the one before it.
        TemporaryHome::SetUp();
        for (const char* domain : {appDomain, "NSGlobalDomain", "com.apple.WindowManager"})
            mac::preferences::appSynchronize(domain);
    }

    /// One launch of the app: its defaults read afresh.
    void launch(const SettingMap& wanted, const SettingWriter& write = writeSystemSetting) {
        mac::UserDefaults defaults{appDomain};
        applySystemSettings(wanted, defaults, write,
                            [this](std::string_view line) { logged.emplace_back(line); });
    }

    std::vector<SavedSetting> saved() {
        mac::UserDefaults defaults{appDomain};
        return loadSavedSettings(defaults);
    }

    static SettingMap wanting(bool dragSnap, bool doubleClick, bool linearPointer) {
        WindowsPrefs prefs;
        prefs.dragSnap = dragSnap;
        prefs.doubleClick = doubleClick;
        prefs.linearPointer = linearPointer;
        return wantedSettings(prefs);
    }

    std::vector<std::string> logged;
};

TEST_F(SystemSettingsTakeoverTest, SettingsAreTakenOverAndPutBackAcrossLaunches) {
    // Nothing wanted and nothing saved: the launch logs no line and leaves no file for the domain
    // behind.
    launch({});
    EXPECT_THAT(logged, IsEmpty());
    EXPECT_FALSE(mac::preferences::domainPath(appDomain) &&
                 std::filesystem::exists(*mac::preferences::domainPath(appDomain)));

    writeSystemSetting(SystemSetting::doubleClick(), SettingValue::of(std::string("Maximize")));
    launch(wanting(true, true, false));
    EXPECT_THAT(logged,
                ElementsAre("Dovrane: macOS settings AppleActionOnDoubleClick=string(\"Fill\") "
                            "EnableTilingByEdgeDrag=bool(false) "
                            "EnableTopTilingByEdgeDrag=bool(false)"));
    EXPECT_EQ(readSystemSetting(SystemSetting::edgeTiling()), SettingValue::of(false));
    EXPECT_FALSE(systemTilingOn());
    // Two switches give three records, since dragSnap covers both tiling settings.
    EXPECT_EQ(saved().size(), 3u);
    EXPECT_EQ(saved()[0].original, SettingValue::of(std::string("Maximize")));
    // absent is kept as an original of its own, so putting it back leaves the setting absent
    // rather than false.
    EXPECT_EQ(saved()[1].original, SettingValue::absent());

    launch(wanting(true, true, false)); // the next launch changes nothing
    EXPECT_EQ(logged.size(), 1u);

    // The user turns top tiling back on meanwhile; it is left as they set it.
    writeSystemSetting(SystemSetting::topTiling(), SettingValue::of(true));
    // A setting is put back if it still holds the value the app wrote. Top tiling now reads true
    // where the app had written false, so it is missing from the line below, yet its record is
    // dropped with the others.
    launch({});
    EXPECT_EQ(logged.back(),
              "Dovrane: macOS settings AppleActionOnDoubleClick=string(\"Maximize\") "
              "EnableTilingByEdgeDrag=absent");
    EXPECT_EQ(readSystemSetting(SystemSetting::edgeTiling()), SettingValue::absent());
    EXPECT_EQ(readSystemSetting(SystemSetting::topTiling()), SettingValue::of(true));
    EXPECT_THAT(saved(), IsEmpty());
    EXPECT_FALSE(mac::UserDefaults(appDomain).object("windowsSavedSystem"));
}

TEST_F(SystemSettingsTakeoverTest, ACrashBetweenTheTwoStoresKeepsTheOriginalsToPutBack) {
    writeSystemSetting(SystemSetting::doubleClick(), SettingValue::of(std::string("Maximize")));
    launch(wanting(false, true, false));
    struct Crash {};
    // The first launch took over the double click alone, so one record is stored. The second wants
    // tiling instead: two new records join the old one before the first write, making three. The
    // throw on that first write stops the launch with no setting changed.
    EXPECT_THROW(launch(wanting(true, false, false),
                        [&](const SystemSetting&, const SettingValue&) {
                            // While writing, the old record is still stored with the new ones.
                            EXPECT_EQ(saved().size(), 3u);
                            throw Crash{};
                        }),
                 Crash);
    EXPECT_EQ(readSystemSetting(SystemSetting::doubleClick()),
              SettingValue::of(std::string("Fill")));
    // The record that survived still holds Maximize, although the interrupted launch no longer
    // wanted that setting.
    launch({});
    EXPECT_EQ(readSystemSetting(SystemSetting::doubleClick()),
              SettingValue::of(std::string("Maximize")));
    EXPECT_THAT(saved(), IsEmpty());
}

TEST_F(SystemSettingsTakeoverTest, NoSettingChangesUnlessTheRecordToPutItBackReadsBack) {
    // A folder where the app's domain file belongs: nothing can be stored.
    std::filesystem::create_directories(*mac::preferences::domainPath(appDomain));
    // The record has to be stored and read back before a setting is written, so a failure here
    // leaves both the tiling and the double click untouched.
    launch(wanting(true, true, false));
    EXPECT_THAT(logged, ElementsAre("Dovrane: macOS settings left as they are: the record that "
                                    "would put them back could not be stored"));
    EXPECT_EQ(readSystemSetting(SystemSetting::edgeTiling()), SettingValue::absent());
    EXPECT_EQ(readSystemSetting(SystemSetting::doubleClick()), SettingValue::absent());
    EXPECT_TRUE(systemTilingOn());
}

TEST_F(SystemSettingsTakeoverTest, SystemTilingIsOffOnlyWhenBothSettingsAreFalse) {
    const SettingValue f = SettingValue::of(false), t = SettingValue::of(true),
                       none = SettingValue::absent();
    // Tiling counts as on unless both values are the boolean false: absent is on, and so is the
    // string "no".
    struct Case {
        SettingValue edge, top;
        bool on;
    } cases[] = {{f, f, false},   {f, none, true}, {f, t, true},
                 {none, f, true}, {t, f, true},    {SettingValue::of(std::string("no")), f, true}};
    for (const Case& c : cases) {
        writeSystemSetting(SystemSetting::edgeTiling(), c.edge);
        writeSystemSetting(SystemSetting::topTiling(), c.top);
        EXPECT_EQ(systemTilingOn(), c.on);
    }
}

class LinearPointerTest : public SystemSettingsTakeoverTest {
protected:
    /// hidutil, played against the simulated Mac's HID properties.
    mac::ProcessResult hidutil(const std::vector<std::string>& arguments) {
        // Noted before the failure check, so runs counts failed attempts too; those return before
        // the simulated property changes.
        runs.push_back(arguments);
        mac::ProcessResult result;
        if (failing) {
            result.status = 1;
            return result;
        }
        // arguments.at(2) is the JSON object after property and --set; at() throws if the command
        // line gets shorter.
        world.call("hid.set", sim::Json{{"properties", sim::Json::parse(arguments.at(2))}}, {});
        return result;
    }

    void setLinear(bool on) {
        mac::UserDefaults defaults{appDomain};
        setLinearPointer(
            on, defaults, [this](const auto& a) { return hidutil(a); },
            [this](std::string_view line) { logged.emplace_back(line); });
    }

    sim::Json live() {
        return world.call("hid.get", sim::Json{{"key", "HIDUseLinearScalingMouseAcceleration"}},
                          {});
    }

    sim::World world;
    std::vector<std::vector<std::string>> runs;
    bool failing = false;
};

TEST_F(LinearPointerTest, HidutilRunsOnceForTheSameWishAndAgainAfterAFailure) {
    setLinear(true);
    setLinear(true);
    // What the first call stored spares the second a run; it outlives the defaults object, which
    // setLinear() makes anew.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_THAT(runs[0],
                ElementsAre("property", "--set", "{\"HIDUseLinearScalingMouseAcceleration\":1}"));
    EXPECT_EQ(live(), 1);
    EXPECT_TRUE(mac::UserDefaults(appDomain).boolForKey("linearPointerApplied"));

    failing = true;
    setLinear(false);
    setLinear(false);
    // One run before and two failed ones: a failure leaves linearPointerApplied true, so the wish
    // to switch off stays open and the next call tries again.
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_THAT(logged, ElementsAre("Dovrane: couldn't set HIDUseLinearScalingMouseAcceleration",
                                    "Dovrane: couldn't set HIDUseLinearScalingMouseAcceleration"));
    EXPECT_TRUE(mac::UserDefaults(appDomain).boolForKey("linearPointerApplied"));
    failing = false;
    setLinear(false);
    EXPECT_EQ(runs.size(), 4u);
    EXPECT_EQ(live(), 0);
}

TEST_F(LinearPointerTest, SwitchingOffGivesTheUserTheirOwnPointerPreferenceBack) {
    for (const bool own : {true, false}) {
        writeSystemSetting(SystemSetting::linearPointer(), SettingValue::of(own));
        launch(wanting(false, false, true));
        setLinear(true);
        EXPECT_EQ(live(), 1);
        launch({}); // the switch goes off: the user's value is put back first
        EXPECT_EQ(readSystemSetting(SystemSetting::linearPointer()), SettingValue::of(own));
        // Off means the user's own value, not zero: with own true the property stays at 1, with
        // own false it drops to 0. launch({}) has to come first, as until then the preference
        // holds the app's value.
        setLinear(false);
        EXPECT_EQ(live(), own ? 1 : 0) << "own preference " << own;
    }
}

} // namespace
