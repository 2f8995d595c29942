/*
 * Checks the entries of the status menu and of the taskbar's own menu, which are computed from the
 * preferences and, for the status menu, the frontmost app. Whole menus are compared with literal
 * lists, so order and separators count as much as the items. Each item carries an action, a check
 * mark and an enabled flag. Targeted tests then look at the frontmost app's item alone, and at
 * equality of actions and entries, on which the list comparisons depend.
 */
#include "DovraneKit/QuickMenus.h"

#include <gtest/gtest.h>

using namespace dovrane;
using quickentry::Item;
using quickentry::Separator;

// This file's subject's names, for its tests alone: the test programs are
// unity builds.
namespace quick_menus_test {
using namespace dovrane::quickaction;

namespace {

using Entries = std::vector<QuickEntry>;

const FrontApp safari{"com.apple.Safari", "Safari"};

/// The app item of a status menu, if it has one.
std::optional<Item> appItem(const Entries& entries) {
    // Gives the first match as a copy, because callers pass a temporary list that is gone once
    // their statement ends.
    for (const QuickEntry& e : entries) {
        if (const auto* item = std::get_if<Item>(&e);
            item && std::holds_alternative<App>(item->action))
            return *item;
    }
    return std::nullopt;
}

} // namespace

TEST(QuickMenus, StatusMenuFollowsTheModulesSwitchedOn) {
    Prefs prefs;
    // Previews is switched on but has no item in this menu, so it leaves no trace in the list
    // below.
    prefs.enabled = {Module::taskbar, Module::windows, Module::menuBar, Module::previews};
    const Entries want{
        Item{Pause{}, false, true},
        Separator{},
        Item{Taskbar{}, true, true},
        Item{Keyboard{}, false, true},
        Item{Switcher{}, false, true},
        Item{Windows{}, true, true},
        Item{Extras{}, false, true},
        Item{QuitOnClose{}, false, true},
        Item{MenuBar{}, true, true},
        Separator{},
        Item{Settings{}, false, true},
        Item{quickaction::Setup{}, false, true},
        Separator{},
        Item{Quit{}, false, true},
    };
    EXPECT_EQ(menuBarEntries(prefs, std::nullopt), want);
    // The keyboard module is off, so the frontmost app gets no item.
    EXPECT_EQ(menuBarEntries(prefs, safari), want);
}

TEST(QuickMenus, PausedKeepsMarksButDisablesTheSwitches) {
    Prefs prefs;
    prefs.paused = true;
    prefs.enabled = {Module::keyboard, Module::extras};
    // Pausing swaps Pause for Resume and disables the module switches and the app item, yet their
    // marks still show what is enabled. Resume, Settings, Setup and Quit stay usable, so the user
    // can get out of the paused state.
    const Entries want{
        Item{Resume{}, false, true},
        Separator{},
        Item{Taskbar{}, false, false},
        Item{Keyboard{}, true, false},
        Item{App{"com.apple.Safari", "Safari"}, true, false},
        Item{Switcher{}, false, false},
        Item{Windows{}, false, false},
        Item{Extras{}, true, false},
        Item{QuitOnClose{}, false, false},
        Item{MenuBar{}, false, false},
        Separator{},
        Item{Settings{}, false, true},
        Item{quickaction::Setup{}, false, true},
        Separator{},
        Item{Quit{}, false, true},
    };
    EXPECT_EQ(menuBarEntries(prefs, safari), want);
}

TEST(QuickMenus, FrontmostAppItemShowsWhetherItsShortcutsAreOn) {
    Prefs prefs;
    prefs.enabled = {Module::keyboard};
    EXPECT_EQ(appItem(menuBarEntries(prefs, safari)),
              (Item{App{"com.apple.Safari", "Safari"}, true, true}));

    // An override that only lists single rules leaves the app checked; the mark depends on allOff
    // alone.
    prefs.keyboard.appOverrides["com.apple.Safari"] = AppKeyOverride{false, {"ctrl-c"}};
    EXPECT_TRUE(appItem(menuBarEntries(prefs, safari))->checked);

    // Changes the entry added above, so its listed rule remains and only the flag differs.
    prefs.keyboard.appOverrides["com.apple.Safari"].allOff = true;
    EXPECT_FALSE(appItem(menuBarEntries(prefs, safari))->checked);
    // Another app's override does not count.
    EXPECT_TRUE(appItem(menuBarEntries(prefs, FrontApp{"com.apple.Notes", "Notes"}))->checked);

    // No item for the main app itself, or with no frontmost app.
    EXPECT_EQ(appItem(menuBarEntries(prefs, FrontApp{"uk.co.kestovan.dovrane", "Dovrane"})),
              std::nullopt);
    EXPECT_EQ(appItem(menuBarEntries(prefs, std::nullopt)), std::nullopt);
    // The 14 entries of the menu without an app, plus the app item.
    EXPECT_EQ(menuBarEntries(prefs, safari).size(), 15u);
}

TEST(QuickMenus, TaskbarMenuOffersToTurnOffTheKeyboardOnlyWhileOn) {
    Prefs prefs;
    // Items given only an action keep the default check mark and enabled flag. The keyboard module
    // is off in default preferences, so the item to turn it off is absent.
    const Entries off{Item{TaskbarSettings{}},
                      Item{KeyboardSettings{}},
                      Separator{},
                      Item{ShowDesktop{}},
                      Separator{},
                      Item{HideTaskbar{}}};
    EXPECT_EQ(barMenuEntries(prefs), off);

    prefs.enabled.insert(Module::keyboard);
    prefs.paused = true; // pausing changes nothing here
    // The extra item goes directly before HideTaskbar, inside the last group, and adds no
    // separator.
    const Entries on{Item{TaskbarSettings{}},
                     Item{KeyboardSettings{}},
                     Separator{},
                     Item{ShowDesktop{}},
                     Separator{},
                     Item{TurnOffKeyboard{}},
                     Item{HideTaskbar{}}};
    EXPECT_EQ(barMenuEntries(prefs), on);
}

TEST(QuickMenus, ActionsCompareByCaseAndPayload) {
    EXPECT_EQ(QuickAction(App{"a", "A"}), QuickAction(App{"a", "A"}));
    // The same id with another name is a different action, so a changed name alone makes two menus
    // unequal.
    EXPECT_NE(QuickAction(App{"a", "A"}), QuickAction(App{"a", "B"}));
    EXPECT_NE(QuickAction(Pause{}), QuickAction(Resume{}));
    // The action is equal on both sides; the check mark alone makes the entries differ.
    EXPECT_NE(QuickEntry(Item{Quit{}, false, true}), QuickEntry(Item{Quit{}, true, true}));
    EXPECT_EQ(QuickEntry(Separator{}), QuickEntry(Separator{}));
}

} // namespace quick_menus_test
