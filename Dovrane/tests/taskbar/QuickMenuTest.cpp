/*
 * Drives the quick menu's actions against preferences, screens and a defaults store held in
 * memory, and checks the titles and states of its items. The fixture hands the menu a set of
 * callbacks that read and write its own fields; a test runs an action and then looks at `prefs`,
 * `saves`, `calls` or `defaults`. Work the menu puts off waits in the manual loop until a test
 * runs it, which is how the tests tell what happens at once from what happens later. The item test
 * needs none of this and calls the static functions directly.
 */
#include "taskbar/QuickMenu.h"

#include "mac/ManualLoop.h"

#include <gtest/gtest.h>
#include <map>

using namespace dovrane;
using namespace dovrane::taskbar;
using dovrane::settings::SettingsTab;
namespace qa = dovrane::quickaction;

namespace {

struct QuickMenuFixture : ::testing::Test {
    mac::ManualLoop loop;
    Prefs prefs = Prefs::fresh();
    int saves = 0;
    std::vector<std::string> calls;
    // The transparent comparison lets `find` take a string_view without building a string first.
    std::map<std::string, bool, std::less<>> defaults;
    // Side by side with different left edges, 0 and 1440, so that a hint's x tells which screen it
    // was shown on.
    std::vector<Rect> screens{{0, 0, 1440, 900}, {1440, 0, 1920, 1080}};
    Point pointer{100, 100};
    // Declared last: it is built from the loop and from callbacks into the fields above, and is
    // destroyed before them.
    QuickMenu menu{loop, outside()};

    QuickMenu::Outside outside() {
        QuickMenu::Outside o;
        // The return type is spelled out because the lambda would otherwise return a copy, not the
        // fixture's own preferences.
        o.prefs = [this]() -> const Prefs& { return prefs; };
        // Counts each store, so a test can also prove that an action saved nothing.
        o.setPrefs = [this](Prefs p) {
            prefs = std::move(p);
            ++saves;
        };
        // No tab gives plain "settings"; a tab other than the two named ones gives "settings
        // other", so a wrong tab shows up in the comparison.
        o.showSettings = [this](std::optional<SettingsTab> tab) {
            calls.push_back(!tab                            ? "settings"
                            : *tab == SettingsTab::taskbar  ? "settings taskbar"
                            : *tab == SettingsTab::keyboard ? "settings keyboard"
                                                            : "settings other");
        };
        o.showSetup = [this] { calls.push_back("setup"); };
        o.quit = [this] { calls.push_back("quit"); };
        o.toggleDesktop = [this] { calls.push_back("desktop"); };
        // A key never written reads as false, as on a first launch.
        o.readBool = [this](std::string_view key) {
            auto it = defaults.find(key);
            return it != defaults.end() && it->second;
        };
        o.writeBool = [this](std::string_view key, bool v) { defaults[std::string(key)] = v; };
        o.screens = [this] { return screens; };
        o.pointer = [this] { return pointer; };
        o.showHideHint = [this](const Rect& s) {
            calls.push_back("hint at x " + std::to_string(static_cast<int>(s.minX())));
        };
        return o;
    }
};

// Paused preferences make the first item Resume rather than Pause and grey out the module items.
TEST(QuickMenuItems, TitlesKeysAndStatesFollowTheEntries) {
    Prefs prefs = Prefs::fresh();
    prefs.paused = true;
    const auto items =
        QuickMenu::items(menuBarEntries(prefs, FrontApp{"com.apple.Safari", "Safari"}));
    std::vector<std::string> titles;
    for (const auto& item : items) {
        titles.push_back(item.separator ? "—" : item.title);
        // Only Settings… and Quit carry a key.
        if (item.title == "Settings…")
            EXPECT_EQ(item.keyEquivalent, ",");
        else if (item.title == QuickMenu::title(qa::Quit{}))
            EXPECT_EQ(item.keyEquivalent, "q");
        else
            EXPECT_EQ(item.keyEquivalent, "") << item.title;
    }
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(titles.front(), "Resume This app"); // no bundle name in a test
    EXPECT_EQ(titles.back(), "Quit This app");
    const auto taskbar = std::find_if(items.begin(), items.end(),
                                      [](const auto& i) { return i.title == "Taskbar"; });
    // Checked before the iterator is dereferenced below; a missing item would otherwise read past
    // the end.
    ASSERT_NE(taskbar, items.end());
    EXPECT_FALSE(taskbar->enabled); // paused
    // Pausing disables the item but leaves its check mark following the enabled set.
    EXPECT_EQ(taskbar->checked, prefs.enabled.contains(Module::taskbar));
    EXPECT_TRUE(std::holds_alternative<qa::Taskbar>(*taskbar->action));

    EXPECT_EQ(QuickMenu::title(qa::App{"com.apple.Safari", "Safari"}),
              "Windows shortcuts in Safari");
    EXPECT_EQ(QuickMenu::title(qa::MenuBar{}), "Hide menu-bar items");
    EXPECT_EQ(QuickMenu::title(qa::TurnOffKeyboard{}), "Turn off Windows keyboard");
}

TEST_F(QuickMenuFixture, PauseAndResumeBothInvertTheFlag) {
    menu.run(qa::Pause{});
    EXPECT_TRUE(prefs.paused);
    menu.run(qa::Resume{});
    EXPECT_FALSE(prefs.paused);
    EXPECT_EQ(saves, 2);
}

TEST_F(QuickMenuFixture, ModulesSwitchOnAndOff) {
    // Starting from no modules, the first run of each action must add its module and the second
    // remove it.
    prefs.enabled = {};
    const std::pair<QuickAction, Module> table[] = {
        {qa::Taskbar{}, Module::taskbar},         {qa::Keyboard{}, Module::keyboard},
        {qa::QuitOnClose{}, Module::quitOnClose}, {qa::Switcher{}, Module::switcher},
        {qa::Windows{}, Module::windows},         {qa::Extras{}, Module::extras},
        {qa::MenuBar{}, Module::menuBar}};
    for (const auto& [action, module] : table) {
        menu.run(action);
        EXPECT_TRUE(prefs.enabled.contains(module)) << QuickMenu::title(action);
        menu.run(action);
        EXPECT_FALSE(prefs.enabled.contains(module)) << QuickMenu::title(action);
    }
    prefs.enabled.insert(Module::keyboard);
    menu.run(qa::TurnOffKeyboard{});
    EXPECT_FALSE(prefs.enabled.contains(Module::keyboard));
    // Run again with the keyboard already off: unlike the Keyboard action, this one must not
    // switch it back on.
    menu.run(qa::TurnOffKeyboard{});
    EXPECT_FALSE(prefs.enabled.contains(Module::keyboard));
}

// The first run stores an override of true with no keys. The second would leave false with no
// keys, which says nothing, so the entry is erased.
TEST_F(QuickMenuFixture, AnAppsShortcutsToggleAndTheEmptyOverrideGoes) {
    const qa::App safari{"com.apple.Safari", "Safari"};
    menu.run(safari);
    EXPECT_EQ(prefs.keyboard.appOverrides.at("com.apple.Safari"), (AppKeyOverride{true, {}}));
    menu.run(safari);
    EXPECT_FALSE(prefs.keyboard.appOverrides.contains("com.apple.Safari"));

    // With a key listed the entry still carries something when the flag returns to false, so it
    // has to survive both runs.
    prefs.keyboard.appOverrides["com.apple.Safari"] = {false, {"ctrl-c"}};
    menu.run(safari);
    EXPECT_EQ(prefs.keyboard.appOverrides.at("com.apple.Safari"),
              (AppKeyOverride{true, {"ctrl-c"}}));
    menu.run(safari);
    EXPECT_EQ(prefs.keyboard.appOverrides.at("com.apple.Safari"),
              (AppKeyOverride{false, {"ctrl-c"}}));
}

TEST_F(QuickMenuFixture, WindowsQuitAndDesktopGoToTheirOwners) {
    for (const QuickAction& a :
         std::vector<QuickAction>{qa::Settings{}, qa::Setup{}, qa::TaskbarSettings{},
                                  qa::KeyboardSettings{}, qa::ShowDesktop{}, qa::Quit{}})
        menu.run(a);
    // The calls come in the order of the list above, and none of these actions may store
    // preferences.
    EXPECT_EQ(calls, (std::vector<std::string>{"settings", "setup", "settings taskbar",
                                               "settings keyboard", "desktop", "quit"}));
    EXPECT_EQ(saves, 0);
}

// The pointer at x 2000, y 500 lies on the second screen, which spans x 1440 to 3360 and y 0 to
// 1080, so the hint belongs at x 1440.
TEST_F(QuickMenuFixture, HidingTheTaskbarWaitsForTheMenuAndHintsOnceUnderThePointer) {
    pointer = {2000, 500};
    menu.run(qa::HideTaskbar{});
    EXPECT_TRUE(prefs.enabled.contains(Module::taskbar)); // not before the menu closes
    loop.runUntilIdle();
    EXPECT_FALSE(prefs.enabled.contains(Module::taskbar));
    EXPECT_EQ(calls, (std::vector<std::string>{"hint at x 1440"}));
    EXPECT_TRUE(defaults["taskbarHiddenHintShown"]);

    // Next launch: the taskbar back on, hidden again, no hint.
    prefs.enabled.insert(Module::taskbar);
    // The flag written by the first hint is still in `defaults`, so the taskbar goes but `calls`
    // keeps its single entry.
    menu.run(qa::HideTaskbar{});
    loop.runUntilIdle();
    EXPECT_FALSE(prefs.enabled.contains(Module::taskbar));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(QuickMenuFixture, TheHintFallsBackToTheMainScreen) {
    // This point lies on neither screen, so the first in the list is used, whose left edge is 0.
    // The direct call needs no loop run: the hint is there when it returns.
    pointer = {-500, -500};
    menu.hideTaskbarNow();
    EXPECT_EQ(calls, (std::vector<std::string>{"hint at x 0"}));
}

} // namespace
