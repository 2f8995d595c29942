// The windows module's settings side on the simulated Mac: which features
// each combination of switches runs, what stopping undoes, another try at a
// refused green-button tap, and windows that macOS fills (a title-bar double
// click with "Fill") adopted as maximised above the taskbar and restored.

#include "InProcessMac.h"
#include "desktop/MacScreens.h"
#include "mac/UserDefaults.h"
#include "windows/WindowsModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::app;
using namespace dovrane::windows;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class WindowsSettingsTest : public testing::Test, protected InProcessMac {
protected:
    void SetUp() override {
        world.load(sim::Json::parse(R"({
          "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true}],
          "trust": {"Dovrane": {"accessibility": true}},
          "apps": [{"bundleID": "com.apple.TextEdit", "name": "TextEdit",
                    "windows": [{"title": "Doc", "frame": [200, 150, 600, 400]}]}],
          "frontmost": "TextEdit"
        })"));
        world.setClock([this] { return loop.clock().uptime(); });
        mac::preferences::setAppValue("AppleActionOnDoubleClick", PlistValue("Fill"),
                                      mac::globalDomain);
    }

    void TearDown() override {
        if (module)
            module->stop();
    }

    void start() {
        WindowsModule::Outside o = WindowsModule::Outside::live(
            store, loop, [] { return dovrane::desktop::readScreens(); });
        o.log = [](std::string_view) {};
        o.observe = [](std::string_view, std::function<void(const KeysBridge::Notice&)>) {
            return dovrane::Subscription();
        };
        // A 40 pt taskbar at the bottom: the work area is (0, 24, 1440, 836)
        // while the visible frame is (0, 24, 1440, 876).
        o.areas = [this] {
            return dovrane::desktop::readScreens({bars, BarPosition::bottom}).areas();
        };
        o.prefs = [this] { return stored; };
        o.prefsChanges = [this](std::function<void()> changed) {
            prefsChanged = std::move(changed);
            return dovrane::Subscription([this] { prefsChanged = nullptr; });
        };
        o.trustGranted = [this](std::function<void()> granted) {
            trustGranted = std::move(granted);
            return dovrane::Subscription([this] { trustGranted = nullptr; });
        };
        o.systemSettings = [this](const SettingMap& wanted) {
            calls.push_back("settings " + std::to_string(wanted.size()));
        };
        o.linearPointer = [this](bool on) { calls.push_back("linear " + std::to_string(on)); };
        o.zOrder = [this](bool on, bool zooms) {
            calls.push_back(on ? (zooms ? "z-order with zooms" : "z-order") : "z-order off");
        };
        o.startGreenButton = [this] {
            calls.push_back("tap start");
            return tapAccepted;
        };
        o.stopGreenButton = [this] { calls.push_back("tap stop"); };
        o.greenButtonRefused = [this](bool refused) {
            calls.push_back("refused " + std::to_string(refused));
        };
        o.fitFill = [this] { return stored.fitFill; };
        module.emplace(store, std::move(o));
        module->dragSnapping = [this](bool on) {
            calls.push_back("snapper " + std::to_string(on));
        };
        module->start();
        loop.runUntilIdle();
    }

    /// The settings side's calls since the last look.
    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

    void changePrefs(const WindowsPrefs& prefs) {
        stored = prefs;
        ASSERT_TRUE(prefsChanged);
        prefsChanged();
    }

    std::uint32_t doc() { return world.windows().front().number; }
    Rect frame() { return world.window(doc())->frame; }

    /// A double click on the window's title bar, as a person makes one.
    void doubleClickTitleBar() {
        const Point at{frame().midX(), frame().minY() + 10};
        world.click(at);
        world.click(at);
        world.waitUntilIdle();
        loop.advance(1.0);
    }

    std::optional<WindowsModule> module;

    WindowsPrefs stored;
    std::vector<Rect> bars{{0, 0, 1440, 40}};
    bool tapAccepted = true;
    std::function<void()> prefsChanged, trustGranted;
    std::vector<std::string> calls;
};

TEST_F(WindowsSettingsTest, EachCombinationOfTheMouseSwitchesRunsItsFeatures) {
    struct Case {
        bool dragSnap, shake, greenButton;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false,
         false,
         false,
         {"settings 1", "linear 0", "z-order off", "snapper 0", "tap stop", "refused 0"}},
        {false,
         true,
         false,
         {"settings 1", "linear 0", "z-order", "snapper 1", "tap stop", "refused 0"}},
        {true,
         false,
         false,
         {"settings 3", "linear 0", "z-order", "snapper 1", "tap stop", "refused 0"}},
        {false,
         false,
         true,
         {"settings 1", "linear 0", "z-order with zooms", "snapper 0", "tap start", "refused 0"}},
        {true,
         true,
         true,
         {"settings 3", "linear 0", "z-order with zooms", "snapper 1", "tap start", "refused 0"}},
    };
    // The defaults want the double-click action and both tiling settings;
    // pointer scaling stays as it is.
    start();
    EXPECT_THAT(takeCalls(), ElementsAre("settings 3", "linear 0", "z-order with zooms",
                                         "snapper 1", "tap start", "refused 0"));
    for (const Case& c : cases) {
        WindowsPrefs prefs = stored;
        prefs.dragSnap = c.dragSnap;
        prefs.shake = c.shake;
        prefs.greenButton = c.greenButton;
        prefs.linearPointer = true; // a change even when the switches repeat
        changePrefs(prefs);
        takeCalls();
        prefs.linearPointer = false;
        changePrefs(prefs);
        EXPECT_EQ(takeCalls(), c.expected) << c.dragSnap << c.shake << c.greenButton;
    }

    // A change of other settings (the same window settings) applies nothing.
    changePrefs(stored);
    EXPECT_THAT(takeCalls(), IsEmpty());

    // Stopping undoes everything, in order.
    module->stop();
    EXPECT_THAT(takeCalls(), ElementsAre("snapper 0", "tap stop", "refused 0", "z-order off",
                                         "settings 0", "linear 0"));
    EXPECT_FALSE(prefsChanged);
    EXPECT_FALSE(trustGranted);
}

TEST_F(WindowsSettingsTest, ARefusedTapIsTriedAgainWhenTrustIsGranted) {
    tapAccepted = false;
    start();
    EXPECT_THAT(takeCalls(), testing::Contains("refused 1"));
    ASSERT_TRUE(trustGranted);
    tapAccepted = true;
    trustGranted();
    EXPECT_THAT(takeCalls(), testing::IsSupersetOf({"tap start", "refused 0"}));
    // Trust granted again with nothing refused: nothing to do.
    trustGranted();
    EXPECT_THAT(takeCalls(), IsEmpty());

    // With the green button off, a refusal is forgotten.
    tapAccepted = false;
    WindowsPrefs off = stored;
    off.greenButton = false;
    changePrefs(off);
    EXPECT_THAT(takeCalls(), testing::Contains("refused 0"));
    trustGranted();
    EXPECT_THAT(takeCalls(), IsEmpty());
}

TEST_F(WindowsSettingsTest, AFilledWindowIsMaximisedAboveTheBarAndASecondFillRestoresIt) {
    stored.fitFill = true;
    start();
    doubleClickTitleBar();
    EXPECT_EQ(frame(), (Rect{0, 24, 1440, 836})) << "the work area above the bar";
    // macOS fills it again (it is not on its filled frame); the module takes
    // that as a restore to the frame before the first Fill.
    doubleClickTitleBar();
    EXPECT_EQ(frame(), (Rect{200, 150, 600, 400}));
}

TEST_F(WindowsSettingsTest, NoFillIsAdoptedWithoutFitFillOrABarOrWithStageManager) {
    const Rect visible{0, 24, 1440, 876};
    // fitFill off: the window keeps the frame macOS gave it.
    stored.fitFill = false;
    start();
    doubleClickTitleBar();
    EXPECT_EQ(frame(), visible);
    doubleClickTitleBar();
    module->stop();

    // No taskbar on the display: the visible frame is the work area.
    stored.fitFill = true;
    bars.clear();
    start();
    doubleClickTitleBar();
    EXPECT_EQ(frame(), visible);
    doubleClickTitleBar();
    module->stop();

    // Stage Manager on.
    bars = {{0, 0, 1440, 40}};
    mac::preferences::setAppValue("GloballyEnabled", PlistValue(true), "com.apple.WindowManager");
    start();
    doubleClickTitleBar();
    EXPECT_EQ(frame(), visible);
}

} // namespace
