/*
 * Checks how a key stroke becomes the press of a menu item in the front app, and how the menu bar
 * is opened and closed, against a simulated Mac in the same process. The fixture puts an app with
 * known menus in front and gives MenuPress a counting key translator and a log kept in memory.
 * Tests change the app by editing the fixture's copy and adding it to the world again, then
 * compare presses, translations and log lines. Menu bar work is queued, so the loop has to run
 * before its effect is read.
 */
#include "MenuPress.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dovrane::keys {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

sim::MenuItem item(std::string title, std::string key, bool enabled = true) {
    sim::MenuItem i;
    i.title = std::move(title);
    i.cmdChar = std::move(key);
    i.enabled = enabled;
    return i;
}

class MenuPressTest : public ::testing::Test {
protected:
    MenuPressTest() {
        world.setTrust("DovraneKeys", {.accessibility = true});
        sim::MenuItem reload = item("Reload", "");
        // Reload has no character, only key code 15, so it can match without any layout data.
        reload.cmdVirtualKey = 15;
        sim::MenuItem export_ = item("Export", "");
        sim::MenuItem pdf = item("PDF", "P");
        sim::MenuItem deeper = item("Deeper", "");
        deeper.submenu = {item("Deepest", "J")};
        export_.submenu = {pdf, deeper};
        // In Edit the disabled Copy stands before Copy Style with the same C, so a search that
        // stopped at the first match would press nothing. PDF lies one submenu down and Deepest
        // two, one on each side of the search's depth limit.
        menus = {{"Apple", {item("About This Mac", "")}},
                 {"Notes", {item("Quit Notes", "Q")}},
                 {"Edit", {item("Copy", "C", false), item("Copy Style", "C"), export_}},
                 {"View", {reload}}};
        app.bundleID = "com.apple.Notes";
        app.name = "Notes";
        app.menus = menus;
        pid = world.addApp(app);
        // With the pid kept in the copy, a later addApp(app) stands for the same process instead
        // of a second one.
        app.pid = pid;
        world.activate(pid);
    }

    MenuPress::Outside outside() {
        MenuPress::Outside o = MenuPress::Outside::system();
        o.translate = [this](std::uint16_t key, const std::vector<std::uint8_t>&) {
            ++translations;
            // Indexed by key code: 8 gives "c", 11 "b", 35 "p" and 38 "j". Codes from 39 up give
            // no translation. This local array hides the fixture's layout of the same name.
            const char* us[] = {"a", "s", "d", "f", "h", "g", "z", "x", "c", "v", "", "b", "q",
                                "w", "e", "r", "y", "t", "",  "",  "",  "",  "",  "", "",  "",
                                "",  "",  "",  "",  "",  "",  "",  "",  "",  "p", "", "",  "j"};
            return key < std::size(us) ? std::optional<std::string>(us[key]) : std::nullopt;
        };
        o.log = [this](std::string_view line) { log.emplace_back(line); };
        return o;
    }

    sim::World world;
    sim::InProcess session{world, "DovraneKeys"};
    mac::ManualLoop loop;
    std::vector<sim::Menu> menus;
    sim::App app;
    pid_t pid = 0;
    int translations = 0;
    std::vector<std::string> log;
    // Declared after the loop, counter and log that it uses, so it is built after them and
    // destroyed before them.
    MenuPress menu{loop, outside()};
    // The fake translator ignores these bytes; what counts is that a layout is present, unlike
    // std::nullopt.
    const MenuPress::Layout us = std::vector<std::uint8_t>{1};
};

TEST_F(MenuPressTest, TheEnabledItemIsPressedAndCachedForTheProcess) {
    const KeyStroke copy{8, Mods::leftCommand};
    EXPECT_TRUE(menu.pressMenuItem(copy, us));
    EXPECT_TRUE(menu.pressMenuItem(copy, us));
    EXPECT_EQ(translations, 1) << "the second press is served from the cache";
    EXPECT_THAT(world.menuPresses(pid), ElementsAre("Copy Style", "Copy Style"));

    // The app rebuilds its menus: the cached element is gone, so the menus
    // are searched again.
    app.menus = {menus[0], {"Edit", {item("Copy Again", "C")}}};
    world.addApp(app);
    world.activate(pid);
    EXPECT_TRUE(menu.pressMenuItem(copy, us));
    // One more translation, not one per item: the count goes up once for each new search.
    EXPECT_EQ(translations, 2);
    EXPECT_THAT(world.menuPresses(pid), ElementsAre("Copy Again"));
}

TEST_F(MenuPressTest, WhatIsNeverPressed) {
    struct Case {
        const char* what;
        KeyStroke stroke;
        MenuPress::Layout layout;
    };
    // Key 38 does translate to "j", the key of Deepest, so that row fails on depth alone; key 11
    // gives "b", which no item has.
    const Case cases[] = {
        {"no Command", {8, Mods::leftControl}, us},
        {"no such shortcut", {11, Mods::leftCommand}, us},
        {"a character item without layout data", {8, Mods::leftCommand}, std::nullopt},
        {"more modifiers than the item's", {8, Mods::leftCommand | Mods::leftShift}, us},
        {"an item below a submenu's submenu", {38, Mods::leftCommand}, us},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(menu.pressMenuItem(c.stroke, c.layout)) << c.what;
    EXPECT_THAT(world.menuPresses(pid), IsEmpty());

    // Only a disabled item has the shortcut.
    app.menus[2].items.erase(app.menus[2].items.begin() + 1);
    // Erasing index 1 of Edit removed Copy Style and left Copy.
    world.addApp(app);
    world.activate(pid);
    EXPECT_FALSE(menu.pressMenuItem({8, Mods::leftCommand}, us));
    EXPECT_THAT(world.menuPresses(pid), IsEmpty());
}

TEST_F(MenuPressTest, VirtualKeysMatchWithoutLayoutAndSubmenusAreSearched) {
    EXPECT_TRUE(menu.pressMenuItem({15, Mods::rightCommand}, std::nullopt));
    // Key 35 translates to a small "p" while the item holds "P", so the match has to bridge the
    // case.
    EXPECT_TRUE(menu.pressMenuItem({35, Mods::leftCommand}, us));
    EXPECT_THAT(world.menuPresses(pid), ElementsAre("Reload", "PDF"));
}

TEST_F(MenuPressTest, TheMenuBarOpensTheAppMenuOrClosesTheOpenOne) {
    menu.focusMenuBar();
    loop.runUntilIdle();
    auto target = menu.menuBarTarget(pid);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->second, "AXCancel");
    mac::AXValue title;
    mac::AXUIElementCopyAttributeValue(target->first, "AXTitle", title);
    EXPECT_EQ(title, mac::AXValue(std::string("Notes")));

    // The menu is open now, so the same call closes it and the next target's action is AXPress
    // again.
    menu.focusMenuBar();
    loop.runUntilIdle();
    target = menu.menuBarTarget(std::nullopt);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->second, "AXPress");
    EXPECT_THAT(log, IsEmpty());
    EXPECT_THAT(loop.serialQueueLabels(), ElementsAre("uk.co.kestovan.dovrane.keys.menubar"));
}

TEST_F(MenuPressTest, AMenuBarWithOnlyTheAppleMenuIsLogged) {
    app.menus.resize(1);
    world.addApp(app);
    // The pid is passed in and the answer comes back directly, so neither activation nor a turn of
    // the loop is needed.
    EXPECT_FALSE(menu.menuBarTarget(pid));
    EXPECT_THAT(log, ElementsAre("DovraneKeys: menu bar: no app menu (0)"));
}

} // namespace
} // namespace dovrane::keys
