// The Mac is left as it was: however the app stops, the window hot keys the
// helper switched off come back on with no stale record of them; a damaged
// settings domain keeps what can be read of it and takes saves again.

#include "ProgramFixture.h"

#include <algorithm>

namespace dovrane::program {

namespace {

const std::vector<std::int64_t> windowHotKeys{32, 33, 34, 35, 79, 80, 81, 82};
constexpr std::string_view keysDomain = "uk.co.kestovan.dovrane.keys";

class MacLeftAsItWas : public ProgramTest {
protected:
    bool allWindowHotKeys(bool on) {
        return std::ranges::all_of(windowHotKeys, [&](auto id) {
            return sim::callService("hotkey.get", Json{{"id", id}}) == Json(on);
        });
    }

    bool hotKeysRecorded() {
        mac::preferences::appSynchronize(keysDomain);
        return mac::preferences::copyAppValue("hotKeysOff", keysDomain).has_value();
    }

    static bool ended(pid_t pid) { return ::kill(pid, 0) != 0; }

    /// launchd starts the app; answers its pid once the helper has
    /// switched the window hot keys off.
    pid_t startWithHelper() {
        EXPECT_TRUE(simulated.tool("launchctl", {"kickstart", target(appLabel)}).succeeded());
        const pid_t app = agentPid(appLabel);
        EXPECT_TRUE(eventually([&] { return allWindowHotKeys(false); })) << appLog();
        return app;
    }

    void stopRepeatedly(bool killed);
};

// Stops asked for, and kills outright then a start without the keyboard
// module, ten of each (each test has five minutes): each leaves the window
// hot keys on and no record.
void MacLeftAsItWas::stopRepeatedly(bool killed) {
    startMac(DOVRANE_APP_EXECUTABLE, onePcDisplay());
    Prefs keyboard;
    keyboard.enabled = {Module::keyboard, Module::windows};
    keyboard.keyboard.layout = KeyboardLayout::pcStyle;
    Prefs without;
    without.enabled = {Module::taskbar};
    sim::callService("sm.register", Json{{"plist", appLabel + ".plist"}});
    for (int stop = 0; stop < 10; ++stop) {
        savePrefs(keyboard);
        const pid_t app = startWithHelper();
        ASSERT_GT(app, 0) << stop;
        if (!killed) {
            // Asked to end: the app hands the hot keys back as it goes.
            ASSERT_EQ(::kill(app, SIGTERM), 0);
            ASSERT_TRUE(eventually([&] { return ended(app); })) << stop;
        } else {
            // The helper left running is stopped by the next start, which
            // hands them back.
            ASSERT_EQ(::kill(app, SIGKILL), 0);
            ASSERT_TRUE(eventually([&] { return ended(app); })) << stop;
            savePrefs(without);
            EXPECT_TRUE(simulated.tool("launchctl", {"kickstart", target(appLabel)}).succeeded());
            const pid_t again = agentPid(appLabel);
            EXPECT_TRUE(eventually([&] { return agentPid(keysLabel) == 0; })) << stop;
            ASSERT_EQ(::kill(again, SIGTERM), 0);
            ASSERT_TRUE(eventually([&] { return ended(again); })) << stop;
        }
        EXPECT_TRUE(eventually([&] { return agentPid(keysLabel) == 0; })) << stop;
        EXPECT_TRUE(allWindowHotKeys(true)) << stop;
        EXPECT_FALSE(hotKeysRecorded()) << stop;
        if (HasFailure())
            return;
    }
}

TEST_F(MacLeftAsItWas, StopsAskedForLeaveTheWindowHotKeysOnAndNoRecord) {
    stopRepeatedly(false);
}

TEST_F(MacLeftAsItWas, KillsThenAStartWithoutTheKeyboardLeaveTheWindowHotKeysOnAndNoRecord) {
    stopRepeatedly(true);
}

// One element of the app's domain that cannot be read costs nothing else:
// the app starts with the user's settings, its saves hold, and a clean quit
// leaves every macOS setting as it was before its first start.
TEST_F(MacLeftAsItWas, ADamagedDomainKeepsTheUsersSettingsAndTakesSaves) {
    startMac(DOVRANE_DRIVEN_EXECUTABLE, onePcDisplay());
    // The Dock's hiding as the Dock reads it (no value is off).
    const auto dock = [] {
        mac::preferences::appSynchronize("com.apple.dock");
        return mac::preferences::appBooleanValue("autohide", "com.apple.dock").value_or(false);
    };
    const auto tiling = [] {
        mac::preferences::appSynchronize("com.apple.WindowManager");
        return mac::preferences::copyDomain("com.apple.WindowManager");
    };
    const auto global = [] {
        mac::preferences::appSynchronize(".GlobalPreferences");
        return mac::preferences::copyDomain(".GlobalPreferences");
    };
    const auto dockBefore = dock();
    const auto tilingBefore = tiling();
    const auto globalBefore = global();

    Prefs prefs = Prefs::fresh();
    prefs.enabled = {Module::taskbar, Module::keyboard, Module::windows};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    prefs.taskbar.theme = BarTheme::xp;
    const std::string text = *writeJson(Codec<Prefs>::encode(prefs));
    std::string base64;
    {
        static const char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < text.size(); i += 3) {
            const unsigned n =
                static_cast<unsigned char>(text[i]) << 16 |
                (i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) << 8 : 0) |
                (i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0);
            base64 += alphabet[n >> 18 & 63];
            base64 += alphabet[n >> 12 & 63];
            base64 += i + 1 < text.size() ? alphabet[n >> 6 & 63] : '=';
            base64 += i + 2 < text.size() ? alphabet[n & 63] : '=';
        }
    }
    const fs::path folder = simulated.dir / "home/Library/Preferences";
    fs::create_directories(folder);
    const std::string damaged = "<plist><dict><key>prefs</key><data>" + base64 +
                                "</data><key>runHistory</key><integer>twelve</integer>"
                                "<key>setupShown</key><true/></dict></plist>";
    std::ofstream(folder / (appLabel + ".plist")) << damaged;

    ASSERT_NO_FATAL_FAILURE(launch(appLabel));
    ASSERT_TRUE(eventually([&] { return logged("started keyboard"); })) << appLog();
    EXPECT_FALSE(logged("Dovrane: showing Set up Dovrane window"));
    EXPECT_TRUE(eventually([&] { return storedPrefs().taskbar.theme == BarTheme::xp; }));

    // A change (quit on close, chosen from the menu) is saved.
    prefs.enabled.insert(Module::quitOnClose);
    mac::DistributedNotificationCenter::defaultCenter().post(
        "uk.co.kestovan.dovrane.test.setPrefs", std::nullopt,
        {{"prefs", PlistValue(*writeJson(Codec<Prefs>::encode(prefs)))}});
    EXPECT_TRUE(eventually([&] { return storedPrefs().enabled.contains(Module::quitOnClose); }))
        << appLog();
    EXPECT_EQ(std::ifstream(folder / (appLabel + ".plist.bad")).good(), true);

    const pid_t app = agentPid(appLabel);
    ASSERT_EQ(::kill(app, SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return ::kill(app, 0) != 0; }));
    EXPECT_EQ(dock(), dockBefore);
    EXPECT_EQ(tiling(), tilingBefore);
    EXPECT_EQ(global(), globalBefore);
}

} // namespace

} // namespace dovrane::program
