/*
 * Checks what Actions does with each effect, with no platform behind it. The fixture fills the
 * Outside closures with recorders and with answers a test can change, then sends effects through
 * performEffect and compares the recorded messages, strokes, calls and log lines. Time stands
 * still until a test advances the ManualLoop, so delayed steps run at exact moments. Most
 * recorders only append, so a test that checks in stages clears them in between.
 */
#include "Actions.h"
#include "DovraneKit/KeysBridge.h"
#include "mac/ManualLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace dovrane::keys {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Member-wise equality lets a matcher compare the name and the complete user info, so an extra or
// missing entry fails the test.
struct Posted {
    std::string name;
    PlistMap info;
    friend bool operator==(const Posted&, const Posted&) = default;
};

class ActionsTest : public ::testing::Test {
protected:
    mac::ManualLoop loop;
    std::vector<Posted> notes;
    std::vector<KeyStroke> keys;
    std::vector<KeyStroke> menuPresses;
    std::set<std::uint64_t> menuKeys; ///< strokes (key << 32 | mods) the front app's menus hold
    std::vector<std::string> log;
    std::vector<std::string> calls;
    // Answer of the fake lockScreen; false makes the action take its fallback.
    bool locks = true;
    bool button = false;
    // Large enough that no key counts as recent unless a test says so.
    double sinceKeyDown = 100;
    std::set<int> enabledHotKeys;
    std::vector<std::pair<int, bool>> hotKeySwitches;
    std::int64_t changeCount = 10;
    std::optional<std::string> role = "AXList";
    bool imagePaste = false;
    std::set<std::string> files;
    std::optional<std::string> bundleApp;
    std::vector<std::vector<std::string>> spawned;
    // Holds the completion of the last open. Nothing finishes until the test calls it, with an
    // error or with a pid.
    std::function<void(std::optional<std::string>, std::optional<int>)> openDone;
    std::string opened;

    // Declared after the state its closures use and after the loop it schedules on, so those are
    // built first and destroyed last.
    Actions actions{loop, outside()};

    static std::uint64_t code(KeyStroke s) {
        // The key is widened to 64 bits before the shift, as shifting a narrower integer by 32
        // would be undefined. Key 8 becomes 8 times 2 to the 32nd, with the modifier bits below
        // it.
        return std::uint64_t{s.key} << 32 | s.mods.rawValue();
    }

    Actions::Outside outside() {
        Actions::Outside o;
        o.post = [this](std::string_view name, const PlistMap& info) {
            notes.push_back({std::string(name), info});
        };
        o.postKey = [this](KeyStroke s) { keys.push_back(s); };
        // The two bytes are arbitrary; the tests only check that a layout is handed on to the menu
        // search.
        o.layout = [] { return Actions::Layout(std::vector<std::uint8_t>{1, 2}); };
        o.pressMenuItem = [this](KeyStroke s, const Actions::Layout& layout) {
            EXPECT_TRUE(layout.has_value());
            // False means the front app has no such item, which leaves the caller to post the
            // stroke as a key.
            if (!menuKeys.contains(code(s)))
                return false;
            menuPresses.push_back(s);
            return true;
        };
        o.focusMenuBar = [this] { calls.push_back("focusMenuBar"); };
        o.openClipboardHistory = [this] { calls.push_back("openClipboardHistory"); };
        o.pasteClipboardImage = [this] {
            calls.push_back("pasteClipboardImage");
            return imagePaste;
        };
        o.refreshFinder = [this] { calls.push_back("refreshFinder"); };
        o.frontFocusedRole = [this] { return role; };
        o.changeCount = [this] { return changeCount; };
        o.lockScreen = [this] { return locks; };
        o.leftButtonDown = [this] { return button; };
        o.secondsSinceLastKeyDown = [this] { return sinceKeyDown; };
        o.hotKeyEnabled = [this](int h) { return enabledHotKeys.contains(h); };
        o.setHotKeyEnabled = [this](int h, bool on) {
            hotKeySwitches.emplace_back(h, on);
            // Switching on succeeds and switching off fails, so a single desktop step covers both
            // the success and the logged error.
            return on ? 0 : 1011;
        };
        o.appForBundleID = [this](std::string_view) { return bundleApp; };
        o.exists = [this](const std::string& p) { return files.contains(p); };
        o.home = [] { return std::string("/Users/ann"); };
        o.openApplication = [this](const std::string& path, auto done) {
            opened = path;
            openDone = std::move(done);
        };
        o.bringToFront = [this](int pid) { calls.push_back("front " + std::to_string(pid)); };
        o.spawn = [this](const std::string& path, const std::vector<std::string>& args) {
            std::vector<std::string> line{path};
            line.insert(line.end(), args.begin(), args.end());
            spawned.push_back(line);
            return std::optional<std::string>();
        };
        o.log = [this](std::string_view line) { log.emplace_back(line); };
        return o;
    }

    void builtin(KeyAction a) { actions.performEffect(KeyRouter::Output{KeyRule::Builtin{a}}); }
};

TEST_F(ActionsTest, EachMessageCarriesItsNameAndUserInfo) {
    actions.performEffect(KeyRouter::FocusButton{3});
    actions.performEffect(KeyRouter::Switcher{KeyRouter::SwitcherEvent::previous, true});
    actions.performEffect(KeyRouter::Captured{capturekey::Arrow{Arrow::left, true}});
    actions.performEffect(KeyRouter::StartMenu{});
    actions.performEffect(KeyRouter::Output{KeyRule::Window{WindowAction::leftHalf}});
    builtin(KeyAction::showDesktop);
    // These four share the message name ending in extra and differ only in the action they carry.
    for (KeyAction a :
         {KeyAction::runBox, KeyAction::powerMenu, KeyAction::newDesktop, KeyAction::closeDesktop})
        builtin(a);

    const std::string app = "uk.co.kestovan.dovrane";
    EXPECT_THAT(
        notes,
        ElementsAre(Posted{app + ".keys.focusButton", {{"index", 3}}},
                    Posted{app + ".keys.switcher", {{"event", "previous"}, {"backwards", true}}},
                    Posted{app + ".keys.captured", {{"key", "left"}, {"fine", true}}},
                    Posted{app + ".keys.startMenu", {}},
                    Posted{app + ".keys.window", {{"action", "leftHalf"}}},
                    Posted{app + ".keys.showDesktop", {}},
                    Posted{app + ".keys.extra", {{"action", "runBox"}}},
                    Posted{app + ".keys.extra", {{"action", "powerMenu"}}},
                    Posted{app + ".keys.extra", {{"action", "newDesktop"}}},
                    Posted{app + ".keys.extra", {{"action", "closeDesktop"}}}));
    // None of these effects may also type something.
    EXPECT_THAT(keys, IsEmpty());
}

TEST_F(ActionsTest, ACommandStrokeIsAMenuPressWhenTheFrontAppHasTheItem) {
    const KeyStroke copy{8, Mods::leftCommand}, paste{9, Mods::leftCommand};
    // Only copy is known to the menus. Copy therefore ends as a menu press, while paste is refused
    // by the fake and falls through to a posted key.
    menuKeys.insert(code(copy));
    actions.performEffect(KeyRouter::Output{KeyRule::Key{copy.key, copy.mods}});
    actions.performEffect(KeyRouter::Output{KeyRule::Key{paste.key, paste.mods}});
    EXPECT_THAT(menuPresses, ElementsAre(copy));
    EXPECT_THAT(keys, ElementsAre(paste));
}

TEST_F(ActionsTest, KeysArePostedInOrderWithoutMenus) {
    const KeyStroke a{0, Mods::leftCommand}, b{11, {}};
    // The first stroke is made available as a menu item on purpose: a sequence has to post it as a
    // key all the same, ahead of the second one.
    menuKeys.insert(code(a));
    actions.performEffect(KeyRouter::Output{KeyRule::Keys{{}}});
    EXPECT_THAT(keys, IsEmpty());
    actions.performEffect(KeyRouter::Output{KeyRule::Keys{{a, b}}});
    EXPECT_THAT(keys, ElementsAre(a, b));
    EXPECT_THAT(menuPresses, IsEmpty());
}

TEST_F(ActionsTest, LockScreenFallsBackToControlCommandQWithoutMenus) {
    // The menus hold the fallback stroke too, so the empty list of menu presses at the end shows
    // that the fallback never looks there.
    menuKeys.insert(code({12, Mods::leftControl | Mods::leftCommand}));
    builtin(KeyAction::lockScreen);
    EXPECT_THAT(keys, IsEmpty());
    locks = false;
    builtin(KeyAction::lockScreen);
    EXPECT_THAT(keys, ElementsAre(KeyStroke{12, Mods::leftControl | Mods::leftCommand}));
    EXPECT_THAT(menuPresses, IsEmpty());
    // The line appears twice, once for the lock that worked and once for the one that fell back.
    EXPECT_THAT(log, ElementsAre("DovraneKeys: locking screen", "DovraneKeys: locking screen"));
}

TEST_F(ActionsTest, LoneAltOpensTheMenuBarOnlyWhenNothingHappenedSinceThePress) {
    // The press is placed half a second before the effects, so the ages in the cases below can be
    // compared with it.
    const double pressedAt = loop.clock().uptime();
    loop.advance(0.5);
    const std::string dropped = "DovraneKeys: lone Alt dropped (a key or the mouse was busy)";
    struct Case {
        bool button;
        double sinceKeyDown;
        bool opens;
    };
    // A last key-down 0.5 or 3 seconds ago is no later than the press, so the menu bar opens. One
    // 0.2 seconds ago came after the press and drops it, and a held mouse button drops it even
    // when the last key is 3 seconds old.
    for (const Case& c : {Case{false, 0.5, true}, Case{false, 3, true}, Case{true, 3, false},
                          Case{false, 0.2, false}}) {
        calls.clear();
        log.clear();
        button = c.button;
        sinceKeyDown = c.sinceKeyDown;
        actions.performEffect(KeyRouter::LoneAlt{pressedAt});
        EXPECT_EQ(calls,
                  c.opens ? std::vector<std::string>{"focusMenuBar"} : std::vector<std::string>{});
        EXPECT_EQ(log, c.opens ? std::vector<std::string>{} : std::vector<std::string>{dropped});
    }
}

TEST_F(ActionsTest, DesktopStepLendsTheHotKeyForAMoment) {
    // Hot key 81 is already on, so the step to the right only posts its stroke, and even a second
    // later nothing has been switched.
    enabledHotKeys.insert(81);
    builtin(KeyAction::desktopRight);
    loop.advance(1);
    EXPECT_THAT(hotKeySwitches, IsEmpty());
    EXPECT_THAT(keys, ElementsAre(KeyStroke{124, Mods::leftControl}));

    keys.clear();
    builtin(KeyAction::desktopLeft);
    EXPECT_THAT(keys, ElementsAre(KeyStroke{123, Mods::leftControl}));
    // Hot key 79 is off, so it is switched on for the stroke to the left and has to go off again
    // afterwards.
    EXPECT_THAT(hotKeySwitches, ElementsAre(std::pair{79, true}));
    // Stops just short of the 0.3 seconds: at 0.29 there is still one switch, and the next 0.01
    // brings the second.
    loop.advance(0.29);
    EXPECT_EQ(hotKeySwitches.size(), 1u);
    loop.advance(0.01);
    EXPECT_THAT(hotKeySwitches, ElementsAre(std::pair{79, true}, std::pair{79, false}));
    EXPECT_THAT(log, ElementsAre("Dovrane: couldn't turn hot key 79 off (1011)"));
}

TEST_F(ActionsTest, CutThenPasteMovesOnceThenPastesPlainly) {
    builtin(KeyAction::finderCut);
    // The count moves from 10 to 11 before the delayed check runs, which is how the action learns
    // that the copy arrived. The new count is then kept as the pending cut.
    changeCount = 11; // Finder's copy lands
    loop.advance(0.3);
    EXPECT_EQ(actions.pendingCut().pending, 11);

    builtin(KeyAction::pasteImage);
    builtin(KeyAction::pasteImage);
    // The copy comes first, then the paste with Option that moves the files, then a plain paste,
    // because the first paste used up the pending cut.
    EXPECT_THAT(keys, ElementsAre(KeyStroke{8, Mods::leftCommand},
                                  KeyStroke{9, Mods::leftCommand | Mods::leftOption},
                                  KeyStroke{9, Mods::leftCommand}));
    // One call for two pastes: the move skips the image attempt, and the second paste tries it,
    // gets false and posts the key.
    EXPECT_THAT(calls, ElementsAre("pasteClipboardImage"));
}

TEST_F(ActionsTest, ACutThatCopiedNothingOrAPasteOfAnImageSendsNoKeys) {
    builtin(KeyAction::finderCut);
    // The change count is still 10 when the check runs, so the cut leaves nothing pending.
    loop.advance(0.3);
    EXPECT_FALSE(actions.pendingCut().pending);
    // Drops the copy stroke the cut has sent, so that only the paste is judged below.
    keys.clear();
    imagePaste = true;
    builtin(KeyAction::pasteImage);
    EXPECT_THAT(keys, IsEmpty());
}

TEST_F(ActionsTest, BuiltinsThatWorkElsewhereAreHandedOn) {
    builtin(KeyAction::menuBar);
    builtin(KeyAction::clipboard);
    builtin(KeyAction::finderRefresh);
    builtin(KeyAction::finderUp);
    EXPECT_THAT(calls, ElementsAre("focusMenuBar", "openClipboardHistory", "refreshFinder"));
    // Going up is the one action here that ends as a posted stroke; the other three are passed to
    // their closures.
    EXPECT_THAT(keys, ElementsAre(KeyStroke{126, Mods::leftCommand}));
}

TEST_F(ActionsTest, LaunchAppByBundleThenByFolderOrder) {
    // Notes is in two folders, to show that /Applications is preferred to /System/Applications,
    // and Tool is only in the home folder.
    files = {"/System/Applications/Notes.app", "/Applications/Notes.app",
             "/Users/ann/Applications/Tool.app"};
    actions.performEffect(KeyRouter::Output{KeyRule::OpenApp{"Notes"}});
    EXPECT_EQ(opened, "/Applications/Notes.app");
    // Ends the open with pid 42 and no error, after which that process has to be brought to the
    // front.
    openDone(std::nullopt, 42);
    EXPECT_THAT(calls, ElementsAre("front 42"));

    actions.launchApp("Tool");
    EXPECT_EQ(opened, "/Users/ann/Applications/Tool.app");
    openDone(std::string("it broke"), std::nullopt);

    // No Safari is listed in files, so the opened path can only come from the bundle identifier
    // lookup.
    bundleApp = "/Applications/Safari.app";
    actions.launchApp("com.apple.Safari");
    EXPECT_EQ(opened, "/Applications/Safari.app");

    bundleApp.reset();
    actions.launchApp("Nothing");
    EXPECT_THAT(log, ElementsAre("DovraneKeys: couldn't open Tool: it broke",
                                 "DovraneKeys: no app called Nothing"));
}

TEST_F(ActionsTest, ShellRulesRunInALoginZsh) {
    actions.performEffect(KeyRouter::Output{KeyRule::Shell{"say \"hi\"; ls ~"}});
    // The command stays one argument after -lc, with its quotes, semicolon and tilde untouched,
    // and is left for the shell to interpret.
    EXPECT_THAT(spawned,
                ElementsAre(std::vector<std::string>{"/bin/zsh", "-lc", "say \"hi\"; ls ~"}));
}

} // namespace
} // namespace dovrane::keys
