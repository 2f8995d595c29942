// What the task buttons do: the click rules, a new window, the button
// menus and a file held over a button.

#include "TaskbarModuleFixture.h"

namespace dovrane::taskbar::testing {
namespace {

// Drives the task buttons' actions and compares the fixture's log of requested effects, in order,
// with what each kind of button should cause. Buttons come as a single window, a pinned app or a
// group, and the outcome depends on that kind, on the window's state and on which windows and apps
// the fixture reports as running. The menu test also runs chosen entries, since their titles alone
// do not show which window or process they act on.
TEST_F(TaskbarModuleTest, AClickFocusesMinimisesRestoresOrLaunchesAndShiftOpensAnInstance) {
    const taskbar::ButtonPlace place{1, {}};
    actions->tasks.click(singleItem(windowButton(5, "a")), false, place);
    actions->tasks.click(singleItem(windowButton(6, "a", true)), false, place);
    // Window 7 differs from 6 only in its flags: the third argument set turns a plain click into a
    // minimise, the fourth set brings the window back through a focus.
    actions->tasks.click(singleItem(windowButton(7, "a", false, true)), false, place);
    actions->tasks.click(singleItem(pinnedButton("b")), false, place);
    // With shift the flag that made window 6 minimise no longer matters; a new instance is asked
    // for instead.
    actions->tasks.click(singleItem(windowButton(8, "c", true)), true, place);
    // A window that belongs to no app still passes its request on, with no app named.
    actions->tasks.click(singleItem(windowButton(9, std::nullopt)), true, place);
    actions->tasks.click(groupItem("d", {1, 2}), true, place);
    EXPECT_EQ(
        log, (std::vector<std::string>{"focus 5", "minimise 6", "focus 7", "activate b",
                                       "new instance c", "new instance (none)", "new instance d"}));
}

TEST_F(TaskbarModuleTest, NewWindowPressesTheAppsMenuOrOpensAnInstance) {
    // Window 10 belongs to process 100, which is how the expected log lines come by that number.
    windows = {{10, 100, "com.apple.TextEdit", "Untitled", {}, false, true, 1}};
    actions->tasks.newWindow(singleItem(windowButton(10, "com.apple.TextEdit")).kind);
    // Window 11 is not in the list, yet the group still reaches process 100 through window 10.
    actions->tasks.newWindow(groupItem("com.apple.TextEdit", {10, 11}).kind);
    // Window 12 is not listed and so has no process whose menu could be pressed; the pinned button
    // below has no window at all. Both fall back to a new instance.
    actions->tasks.newWindow(singleItem(windowButton(12, "gone")).kind);
    actions->tasks.newWindow(singleItem(pinnedButton("com.apple.Safari")).kind);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "new window 100 com.apple.TextEdit", "new window 100 com.apple.TextEdit",
                       "new instance gone", "new instance com.apple.Safari"}));
}

TEST_F(TaskbarModuleTest, TheButtonMenusOfferWhatFitsTheButton) {
    prefs.pinned = {"com.apple.Safari", "com.apple.Notes"};
    prefs.quickLaunch = {"/Applications/Safari.app"};
    // Quick Launch holds paths while buttons carry bundle identifiers, so these locations are what
    // lets the menu see that Safari is already there and leave out "Add to Quick Launch".
    locations = {{"com.apple.TextEdit", "/Applications/TextEdit.app"},
                 {"com.apple.Safari", "/Applications/Safari.app"},
                 {"com.apple.Notes", "/Applications/Notes.app"}};
    windows = {{10, 100, "com.apple.TextEdit", "Untitled", {}, false, true, 1},
               {11, 100, "com.apple.TextEdit", "Notes", {}, false, false, 1}};
    // Two sources decide whether "Quit" is offered: the process of a button's window, here 100,
    // and for a pinned button without a window the running app with its identifier, here 200 for
    // Safari. Notes is in neither and gets no such entry.
    runningPids = {100};
    runningApps = {{"com.apple.Safari", 200}};
    module->start();
    struct Case {
        const char* what;
        BarItem item;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"a window of a running app",
         singleItem(windowButton(10, "com.apple.TextEdit")),
         {"Close window", "Quit com.apple.TextEdit", "Pin com.apple.TextEdit",
          "Add to Quick Launch"}},
        {"a group",
         groupItem("com.apple.TextEdit", {10, 11}),
         {"New window", "Close all windows", "Quit com.apple.TextEdit", "Pin com.apple.TextEdit",
          "Add to Quick Launch"}},
        {"a pinned app that is not running",
         singleItem(pinnedButton("com.apple.Notes")),
         {"Unpin com.apple.Notes", "Add to Quick Launch"}},
        {"a pinned app running, already in Quick Launch",
         singleItem(pinnedButton("com.apple.Safari")),
         {"Quit com.apple.Safari", "Unpin com.apple.Safari"}},
        {"a window without an app", singleItem(windowButton(12, std::nullopt)), {"Close window"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        for (const taskbar::MenuItem& item : actions->tasks.contextMenu(c.item.kind))
            titles.push_back(item.title);
        EXPECT_EQ(titles, c.titles) << c.what;
    }

    // What the entries do.
    const auto choose = [&](const BarItem& item, const std::string& title) {
        // Clearing first leaves only the chosen entry's effects in the result. A title that is not
        // in the menu runs nothing and returns an empty log, which fails the comparison.
        log.clear();
        for (const taskbar::MenuItem& entry : actions->tasks.contextMenu(item.kind))
            if (entry.title == title)
                entry.action();
        return log;
    };
    using L = std::vector<std::string>;
    EXPECT_EQ(choose(groupItem("com.apple.TextEdit", {10, 11}), "Close all windows"),
              (L{"close 10", "close 11"}));
    EXPECT_EQ(choose(singleItem(windowButton(10, "com.apple.TextEdit")), "Quit com.apple.TextEdit"),
              (L{"quit 100"}));
    EXPECT_EQ(choose(singleItem(pinnedButton("com.apple.Safari")), "Quit com.apple.Safari"),
              (L{"quit 200"}));
    // The result is ignored because this entry changes the preferences; the new path goes after
    // the existing one.
    choose(singleItem(windowButton(10, "com.apple.TextEdit")), "Add to Quick Launch");
    EXPECT_EQ(prefs.quickLaunch,
              (std::vector<std::string>{"/Applications/Safari.app", "/Applications/TextEdit.app"}));
}

TEST_F(TaskbarModuleTest, AFileHeldOverAButtonBringsItsWindowOrAppForward) {
    // A group brings forward the first of its windows, 4 out of {4, 5}; a pinned button has no
    // window, so its app is activated.
    actions->tasks.activateForDrop(groupItem("a", {4, 5}).kind);
    actions->tasks.activateForDrop(singleItem(pinnedButton("b")).kind);
    EXPECT_EQ(log, (std::vector<std::string>{"focus 4", "activate b"}));
}

} // namespace
} // namespace dovrane::taskbar::testing
