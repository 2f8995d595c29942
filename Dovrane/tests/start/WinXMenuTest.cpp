/*
 * Checks the Win+X menu in two parts: its fixed data, meaning items, position and posted keys, and
 * the way a WinXMenu turns a pick into an action. The fixture replaces everything outside the menu
 * with recorders. Its popUp returns at once and keeps the `done` callback, so a test toggles the
 * menu, looks at what was shown and then plays the user's choice. That choice ends in one recorded
 * call, in a second pop-up or in nothing.
 */
#include "start/WinXMenu.h"

#include "DovraneKit/KeysBridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace winx_menu_test {

using namespace dovrane;
using namespace dovrane::start;
using Kind = WinXItem::Kind;
using ::testing::ElementsAre;

TEST(WinXMenuItems, NineteenItemsWithTheHiddenPowerKeyAndALetterlessSubmenu) {
    const std::vector<WinXItem> items = winXMenuItems();
    // Each item becomes its title, its letter or "·" for none, and a mark for the two power kinds,
    // so one comparison covers order, letters and kinds.
    std::vector<std::string> lines;
    for (const WinXItem& item : items)
        lines.push_back(item.kind == Kind::separator
                            ? "-"
                            : item.title + " " +
                                  (item.letter ? std::string(1, *item.letter) : std::string("·")) +
                                  (item.kind == Kind::powerKey       ? " hidden"
                                   : item.kind == Kind::powerSubmenu ? " submenu"
                                                                     : ""));
    EXPECT_THAT(lines, ElementsAre("Apps and Features f", "Power Options o", "Event Viewer v",
                                   "System y", "Device Manager m", "Network Connections w",
                                   "Disk Management k", "Startup Apps g", "Terminal i", "-",
                                   "Task Manager t", "Settings n", "File Explorer e", "Search s",
                                   "Run r", "-", "Shut down or sign out u hidden",
                                   "Shut down or sign out · submenu", "Desktop d"));
    // Index 17 is the visible submenu; the hidden item with the same title and the letter u stands
    // just before it at 16. A change to the order above must be followed here.
    const WinXItem& submenu = items[17];
    ASSERT_EQ(submenu.submenu.size(), 5u);
    for (const WinXItem& power : submenu.submenu)
        EXPECT_FALSE(power.letter) << power.title;
    std::string letters;
    // A missing letter would turn up as "?" in the result. These items have letters while those of
    // the submenu have none, so the two lists are not interchangeable.
    for (const WinXItem& power : winXPowerItems())
        letters += power.letter.value_or('?');
    EXPECT_EQ(letters, "lisur");
}

// The y axis points up and the origin is the menu's top left corner. Off the bar, the menu stands
// 6 above the anchor whatever the bar's side: 72 + 300 + 6 = 378. On a bottom bar it stands on the
// button, 40 + 300 = 340. On a top bar it hangs from the button's lower edge, so y stays 860 and
// the height plays no part.
TEST(WinXMenuOrigin, HangsFromOrStandsOnTheStartButton) {
    EXPECT_EQ(winXMenuOrigin({{8, 72, 0, 0}, false}, false, 300), (Point{8, 378}));
    EXPECT_EQ(winXMenuOrigin({{8, 72, 0, 0}, false}, true, 300), (Point{8, 378}));
    EXPECT_EQ(winXMenuOrigin({{0, 0, 48, 40}, true}, false, 300), (Point{0, 340}));
    EXPECT_EQ(winXMenuOrigin({{0, 860, 48, 40}, true}, true, 300), (Point{0, 860}));
}

// The press must come before the release, and both carry the same modifier value and the app's own
// tag.
TEST(WinXSearch, PostsOnlySpaceDownAndUpWithCommandAloneTagged) {
    EXPECT_THAT(spotlightShortcut(), ElementsAre(KeyPost{49, true, 0x100000, EventTag::dovrane},
                                                 KeyPost{49, false, 0x100000, EventTag::dovrane}));
}

struct WinXFixture : ::testing::Test {
    std::vector<std::string> calls;
    bool isTracking = false;
    std::optional<std::int32_t> front = 501;
    /// The pop-ups in order, with what their `done` will hear.
    std::vector<std::vector<WinXItem>> popped;
    // Holds the callbacks of pop-ups not yet answered. It is empty again once the menu has ended
    // without opening another.
    std::vector<std::function<void(WinXPick)>> pending;

    WinXMenu::Outside outside() {
        WinXMenu::Outside o;
        o.openApp = [this](const std::string& id) { calls.push_back("app " + id); };
        o.open = [this](const std::string& url) { calls.push_back("open " + url); };
        o.runBox = [this] { calls.push_back("run box"); };
        o.search = [this] { calls.push_back("search"); };
        o.showDesktop = [this] { calls.push_back("desktop"); };
        o.power = [this](PowerAction a, std::optional<std::int32_t> f) {
            calls.push_back("power " + std::string(rawValue(a)) + " " +
                            (f ? std::to_string(*f) : "none"));
        };
        o.refocus = [this](std::int32_t pid) { calls.push_back("refocus " + std::to_string(pid)); };
        o.frontmost = [this] { return front; };
        o.closeStartMenu = [this] { calls.push_back("close start"); };
        o.popUp = [this](const std::vector<WinXItem>& items, std::function<void(WinXPick)> done) {
            popped.push_back(items);
            pending.push_back(std::move(done));
        };
        o.tracking = [this] { return isTracking; };
        o.cancel = [this] { calls.push_back("cancel"); };
        return o;
    }
    // Declared last, so the fields its callbacks use are ready before it and are destroyed after
    // it.
    WinXMenu menu{outside()};

    // Takes the callback out before calling it, because the call may open the power menu and push
    // a new one. Removing the last entry afterwards would throw away that new callback instead.
    void choose(WinXPick pick) {
        auto done = pending.back();
        pending.pop_back();
        done(std::move(pick));
    }
};

TEST_F(WinXFixture, EveryWayTheMenuEnds) {
    const struct {
        const char* name;
        WinXPick pick;
        std::vector<std::string> calls;
    } cases[] = {
        {"dismissed", {}, {"refocus 501"}},
        {"File Explorer", {false, winxtarget::App{"com.apple.finder"}}, {"app com.apple.finder"}},
        {"Power Options",
         {false, winxtarget::Url{"x-apple.systempreferences:com.apple.Battery-Settings.extension"}},
         {"open x-apple.systempreferences:com.apple.Battery-Settings.extension"}},
        {"a URL that does not parse", {false, winxtarget::Url{"not a url"}}, {}},
        {"Search", {false, winxtarget::Search{}}, {"search"}},
        {"Run", {false, winxtarget::RunBox{}}, {"run box"}},
        {"Desktop", {false, winxtarget::Desktop{}}, {"desktop"}},
        {"Sleep from the submenu",
         {false, winxtarget::Power{PowerAction::sleep}},
         {"power sleep 501"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        menu.toggle();
        ASSERT_EQ(pending.size(), 1u) << c.name;
        // Toggling has already recorded "close start", so clearing again leaves just what the pick
        // causes.
        calls.clear();
        choose(c.pick);
        // Only the dismissal gives the focus back. A URL that does not parse yields no call at
        // all, not even a refocus.
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_TRUE(pending.empty()) << c.name;
    }
}

TEST_F(WinXFixture, TheHiddenUOpensThePowerMenuOnItsOwn) {
    menu.toggle();
    EXPECT_THAT(calls, ElementsAre("close start"));
    // The flag stands for the hidden item, which carries no target. It makes the menu pop up a
    // second time, now with the lettered power items.
    choose({true, std::nullopt});
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[1], winXPowerItems());
    front = 777; // the app remembered is the one of the Win+X press
    choose({false, winxtarget::Power{PowerAction::shutDown}});
    EXPECT_EQ(calls.back(), "power shutDown 501");

    // Dismissed, the power menu gives the focus back too.
    calls.clear();
    front = 501;
    menu.toggle();
    choose({true, std::nullopt});
    choose({});
    // One refocus for two menus: passing from the first to the second gives no focus back, only
    // the final dismissal does.
    EXPECT_THAT(calls, ElementsAre("close start", "refocus 501"));
}

// While a menu is tracking, the shortcut only cancels it. The Start menu is not closed again and
// nothing new pops up.
TEST_F(WinXFixture, ASecondWinXCancelsTheMenuTracking) {
    isTracking = true;
    menu.toggle();
    EXPECT_THAT(calls, ElementsAre("cancel"));
    EXPECT_TRUE(popped.empty());
}

} // namespace winx_menu_test
