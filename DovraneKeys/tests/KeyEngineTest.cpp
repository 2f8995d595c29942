/*
 * Checks the key engine without any event tap: events are passed straight to `handle`, and what
 * comes back, what is posted and which effects are reported are compared with exact values.
 * FakeMac supplies the platform callbacks and records posts and log lines, while the fixture
 * collects the effects. The table tests at the start cover the free functions that filter events
 * and compute flags; the fixture tests then follow keys through `handle`, `post` and `stop`. State
 * carries over between calls, so the order within a test matters: a modifier or key passed in
 * earlier changes what a later post, click or stop does.
 */
#include "KeyEngine.h"

#include "DovraneKit/KeysBridge.h"
#include "mac/ManualLoop.h"

#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::keys;
using mac::CGEvent;
using mac::CGEventType;
namespace flags = mac::flags;

namespace {

// Caps Lock is a state and not part of a shortcut, so the tests mix it in to show that a rewrite
// keeps it.
constexpr mac::CGEventFlags capsLock = flags::alphaShift;
// The two flags that arrow keys carry together; other special keys have secondaryFn alone.
constexpr mac::CGEventFlags fnPad = flags::numericPad | flags::secondaryFn;

/// The engine's platform without taps: posted events and log lines are
/// recorded, the clock and trust are the test's, and the "layout" types one
/// character naming the key and the modifier state it was given.
struct FakeMac {
    mac::ManualLoop loop;
    double now = 100;
    bool trusted = true;
    std::vector<CGEvent> posted;
    std::vector<std::string> log;

    // Makes the expected character easy to compute and different for each key and modifier state:
    // code 8 with modifiers 5 gives "I5". A test can thus tell which key and which modifiers the
    // engine asked about.
    static std::u16string typed(std::uint16_t code, std::uint32_t modifiers) {
        return {static_cast<char16_t>(u'A' + code), static_cast<char16_t>(u'0' + modifiers)};
    }

    // The callbacks hold a pointer to this object, so it must stay in place and outlive the engine
    // that gets them.
    KeyEngine::Outside outside() {
        KeyEngine::Outside o;
        o.uptime = [this] { return now; };
        o.keyboardEvent = [](mac::CGKeyCode code, bool down) {
            CGEvent e;
            e.type = down ? CGEventType::keyDown : CGEventType::keyUp;
            e.keycode = code;
            // A posted event has a process id, unlike the hardware events built below. The
            // engine's own events are still told apart by their tag.
            e.sourcePid = 4242;
            return std::optional(e);
        };
        o.post = [this](const CGEvent& e) { posted.push_back(e); };
        o.layoutData = [] { return std::optional(std::vector<std::uint8_t>{'U', 'S'}); };
        o.translate = [](const std::vector<std::uint8_t>&, std::uint16_t code, std::uint32_t mods,
                         std::uint32_t) { return std::optional(typed(code, mods)); };
        // No real tap exists: creation gives an empty port and the enabled state is always false.
        // The log text of the disabled-tap test depends on that false.
        o.createTap = [](auto...) { return mac::CFMachPortRef(); };
        o.enableTap = [](auto...) {};
        o.tapIsEnabled = [](auto...) { return false; };
        o.invalidateTap = [](auto...) {};
        o.addToRunLoop = [](auto...) {};
        o.trusted = [this] { return trusted; };
        o.log = [this](std::string_view line) { log.emplace_back(line); };
        o.mainQueue = &loop.mainQueue();
        return o;
    }
};

/// A hardware key event as the HID system delivers it.
CGEvent hardware(CGEventType type, std::uint16_t code, mac::CGEventFlags f = 0) {
    CGEvent e;
    e.type = type;
    e.keycode = code;
    e.flags = f;
    e.keyboardType = 40;
    return e;
}

class KeyEngineTest : public ::testing::Test {
protected:
    // The layout has to be loaded before keys are handled, since the engine translates characters
    // from the data it last stored.
    KeyEngineTest() {
        engine.onEffect = [this](const KeyRouter::Effect& e) { effects.push_back(e); };
        engine.refreshLayout();
    }

    // The layout under which left Control acts as Win and Control+C becomes Command+C. Tests that
    // don't call this run with the engine's initial settings.
    void pcStyle(std::optional<std::string> frontmost = "com.apple.TextEdit") {
        KeyboardPrefs prefs;
        prefs.layout = KeyboardLayout::pcStyle;
        engine.configure({prefs, false, WindowsPrefs(), ExtrasPrefs()});
        engine.setFrontmost(std::move(frontmost));
    }

    std::optional<CGEvent> handle(CGEventType type, std::uint16_t code, mac::CGEventFlags f = 0) {
        return engine.handle(type, hardware(type, code, f));
    }

    // Declared before `engine`, whose callbacks point into it, so it is built first and destroyed
    // last.
    FakeMac mac_;
    KeyEngine engine{false, mac_.outside()};
    std::vector<KeyRouter::Effect> effects;
};

} // namespace

// In both modes the event must come from the HID state. Normal mode then refuses the helper's tag
// and any nonzero process id. Self-test mode instead requires a tag: selfTest is accepted from any
// process, otherProcess only with process id 0, so the same tag with pid 77 is refused.
TEST(KeyEngineTables, HardwareFilter) {
    using S = mac::CGEventSourceStateID;
    const auto hid = static_cast<std::int64_t>(S::hidSystemState);
    const auto session = static_cast<std::int64_t>(S::combinedSessionState);
    struct Row {
        const char* name;
        std::int64_t tag;
        mac::pid_t pid;
        std::int64_t state;
        bool selfTest;
        bool accepted;
    } rows[] = {
        {"untagged hardware", 0, 0, hid, false, true},
        {"the helper's own event", EventTag::dovrane, 0, hid, false, false},
        {"another process's event", 0, 77, hid, false, false},
        {"not from the HID state", 0, 0, session, false, false},
        {"self-test tag in normal mode", EventTag::selfTest, 0, hid, false, true},
        {"self-test: untagged", 0, 0, hid, true, false},
        {"self-test: its own tag from any process", EventTag::selfTest, 77, hid, true, true},
        {"self-test: other-process tag with pid 0", EventTag::otherProcess, 0, hid, true, true},
        {"self-test: other-process tag with a pid", EventTag::otherProcess, 77, hid, true, false},
        {"self-test: the helper's tag", EventTag::dovrane, 0, hid, true, false},
        {"self-test: not from the HID state", EventTag::selfTest, 0, session, true, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(isHardware(r.tag, r.pid, r.state, r.selfTest), r.accepted) << r.name;
}

TEST(KeyEngineTables, FnFlagsAndRewrittenFlags) {
    EXPECT_EQ(fnFlags(KeyCode::left), fnPad);
    EXPECT_EQ(fnFlags(KeyCode::up), fnPad);
    // Special keys other than arrows: fn without the numeric pad flag.
    for (std::uint16_t fn : {122, 120, 99,  118, 96, 97, 98, 100, 101, 109, 103, 111, 105,
                             107, 113, 106, 64,  79, 80, 90, 114, 115, 116, 117, 119, 121})
        EXPECT_EQ(fnFlags(fn), flags::secondaryFn) << fn;
    EXPECT_EQ(fnFlags(KeyCode::c), 0u);
    EXPECT_EQ(fnFlags(KeyCode::returnKey), 0u);

    // Modifiers are replaced by those of the target stroke and Caps Lock stays. The fn and numeric
    // pad flags stay when the key is unchanged, but are recomputed for the new key otherwise: Left
    // to Home drops the numeric pad flag and keeps fn, and F2 to Return drops fn.
    const KeyStroke cmdC{KeyCode::c, Mods::leftCommand};
    struct Row {
        const char* name;
        mac::CGEventFlags incoming;
        std::uint16_t from;
        KeyStroke to;
        mac::CGEventFlags want;
    } rows[] = {
        {"modifiers only: the key's own flags and caps lock stay",
         Mods::leftControl.cgFlags() | capsLock | fnPad, KeyCode::c, cmdC,
         Mods::leftCommand.cgFlags() | capsLock | fnPad},
        {"to an arrow: numeric pad and fn",
         Mods::leftControl.cgFlags() | capsLock,
         KeyCode::home,
         {KeyCode::left, Mods::leftCommand},
         Mods::leftCommand.cgFlags() | capsLock | fnPad},
        {"to Home: fn only", fnPad, KeyCode::left, {KeyCode::home, {}}, flags::secondaryFn},
        {"to a letter: neither",
         flags::secondaryFn | capsLock,
         KeyCode::f2,
         {KeyCode::returnKey, {}},
         capsLock},
    };
    for (const Row& r : rows)
        EXPECT_EQ(rewrittenFlags(r.incoming, r.from, r.to), r.want) << r.name;

    // Each of the five modifiers sets one bit, so all together give 0x1F; Command is 0x1 and Caps
    // Lock 0x4.
    EXPECT_EQ(translationModifiers(flags::command | flags::shift | capsLock | flags::alternate |
                                   flags::control),
              0x1Fu);
    // The raw value lacks the general Command flag that `cgFlags` adds, and the translation looks
    // only at the general flags.
    EXPECT_EQ(translationModifiers(Mods::leftCommand.rawValue()), 0u) << "device bits alone";
}

TEST_F(KeyEngineTest, RewritesControlCToCommandCWithItsCharacter) {
    pcStyle();
    auto down = handle(CGEventType::keyDown, KeyCode::c, Mods::leftControl.cgFlags() | capsLock);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->keycode, KeyCode::c);
    EXPECT_EQ(down->flags, Mods::leftCommand.cgFlags() | capsLock);
    EXPECT_EQ(down->unicode, FakeMac::typed(KeyCode::c, 0x1 | 0x4)) << "Command and caps lock";

    // The release must be rewritten like the press, or the app would get a Command+C down followed
    // by a Control+C up. Caps Lock is absent from this event, so it is absent from the result too.
    auto up = handle(CGEventType::keyUp, KeyCode::c, Mods::leftControl.cgFlags());
    ASSERT_TRUE(up);
    EXPECT_EQ(up->flags, Mods::leftCommand.cgFlags());
    EXPECT_TRUE(effects.empty());
}

// Home becomes Command+Left, so the numeric pad flag is added although the incoming event had only
// fn. The character is also asked for the new key, with modifier state 0x1 for Command.
TEST_F(KeyEngineTest, RewriteToAnotherKeyTakesThatKeysFlags) {
    pcStyle();
    auto home = handle(CGEventType::keyDown, KeyCode::home, flags::secondaryFn);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->keycode, KeyCode::left);
    EXPECT_EQ(home->flags, Mods::leftCommand.cgFlags() | fnPad);
    EXPECT_EQ(home->unicode, FakeMac::typed(KeyCode::left, 0x1));
}

TEST_F(KeyEngineTest, PassedEventsAreLeftAlone) {
    pcStyle();
    CGEvent plain = hardware(CGEventType::keyDown, KeyCode::c, capsLock);
    // The fake layout would never answer a plain "c", so comparing the whole event also shows that
    // the character was not translated again.
    plain.unicode = u"c";
    EXPECT_EQ(engine.handle(CGEventType::keyDown, plain), plain);
}

// Both strokes would be changed if routed: Control+C is rewritten and Control+E is swallowed.
// Coming back equal therefore proves that the filter let them by before the router.
TEST_F(KeyEngineTest, OwnAndForeignEventsPassUnrouted) {
    pcStyle();
    CGEvent own = hardware(CGEventType::keyDown, KeyCode::c, Mods::leftControl.cgFlags());
    own.userData = EventTag::dovrane;
    EXPECT_EQ(engine.handle(CGEventType::keyDown, own), own);
    CGEvent foreign = hardware(CGEventType::keyDown, KeyCode::e, Mods::leftControl.cgFlags());
    foreign.sourcePid = 77;
    EXPECT_EQ(engine.handle(CGEventType::keyDown, foreign), foreign) << "Win+E not taken";
    EXPECT_TRUE(effects.empty());
    // Nothing reached the router: the modifiers it saw last are none.
    engine.post({KeyCode::a, {}});
    // One key down and one key up. Had the router noted the Control of either event, the post
    // would need extra flags changes to lift it and put it back.
    EXPECT_EQ(mac_.posted.size(), 2u) << "no modifier changes around the stroke";
}

// The effect is there as soon as `handle` returns, without running the loop. The key up is
// swallowed as well, so the app never sees a release without its press, and it must not open
// Finder a second time.
TEST_F(KeyEngineTest, SwallowsAndReportsTheEffectAtOnce) {
    pcStyle();
    EXPECT_FALSE(handle(CGEventType::keyDown, KeyCode::e, Mods::leftControl.cgFlags()));
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0],
              KeyRouter::Effect(KeyRouter::Output{keyoutput::OpenApp{"com.apple.finder"}}));
    EXPECT_FALSE(handle(CGEventType::keyUp, KeyCode::e, Mods::leftControl.cgFlags()));
    EXPECT_EQ(effects.size(), 1u);
}

// The fake layout answers for any key code, so an empty string shows that no character is set for
// a modifier change.
TEST_F(KeyEngineTest, FlagsChangesGetNoCharacter) {
    pcStyle();
    // Right Control works as Command: the flags change itself is rewritten.
    auto change = handle(CGEventType::flagsChanged, 62, Mods::rightControl.cgFlags());
    ASSERT_TRUE(change);
    EXPECT_EQ(change->flags, Mods::leftCommand.cgFlags());
    EXPECT_TRUE(change->unicode.empty());
}

// The engine remembers the modifiers from the last routed event and posts the steps that
// KeyRouter::posting gives for them. The test computes the same steps and compares them one by
// one, so it checks how steps become events and not the choice of steps.
TEST_F(KeyEngineTest, PostsAStrokeAroundTheHeldModifiers) {
    pcStyle();
    // The user holds Win (left Control); the stroke wants Command alone.
    handle(CGEventType::flagsChanged, 59, Mods::leftControl.cgFlags());
    engine.post({KeyCode::space, Mods::leftCommand});

    const auto want = KeyRouter::posting({KeyCode::space, Mods::leftCommand}, Mods::leftControl);
    // Must stop the test on a mismatch, because the loop indexes `posted` by the length of `want`.
    ASSERT_EQ(mac_.posted.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const CGEvent& e = mac_.posted[i];
        const auto& step = want[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.keycode, step.key.key);
        EXPECT_EQ(e.type, step.kind == KeyRouter::Kind::flagsChanged ? CGEventType::flagsChanged
                          : step.kind == KeyRouter::Kind::keyDown    ? CGEventType::keyDown
                                                                     : CGEventType::keyUp);
        // A step holds only modifiers; the fn and numeric pad flags of its key are added when the
        // event is made.
        EXPECT_EQ(e.flags, step.key.mods.cgFlags() | fnFlags(step.key.key));
        EXPECT_EQ(e.userData, EventTag::dovrane);
        EXPECT_EQ(e.keyboardType, 40) << "the last hardware event's keyboard";
        if (step.kind == KeyRouter::Kind::flagsChanged) {
            EXPECT_TRUE(e.unicode.empty());
        } else {
            // The character is asked with the event's final flags, so it agrees with the modifiers
            // the app will see.
            EXPECT_EQ(e.unicode, FakeMac::typed(step.key.key, translationModifiers(e.flags)));
        }
    }
}

TEST_F(KeyEngineTest, PostingAnArrowCarriesNumericPadAndFn) {
    engine.post({KeyCode::up, Mods::leftCommand});
    ASSERT_FALSE(mac_.posted.empty());
    for (const CGEvent& e : mac_.posted) {
        // Flags changes belong to modifier keys, which don't carry the arrow's flags.
        if (e.type != CGEventType::flagsChanged) {
            EXPECT_EQ(e.flags & fnPad, fnPad);
        }
    }
    EXPECT_EQ(mac_.posted.front().keyboardType, 0) << "no keyboard type seen yet: left unset";
}

// The app has seen Command+C go down, so without this key up it would go on treating the key as
// held after the engine is gone. The second `stop` shows that the held key is forgotten once
// released.
TEST_F(KeyEngineTest, StoppingReleasesARewrittenKeyStillHeld) {
    pcStyle();
    handle(CGEventType::keyDown, KeyCode::c, Mods::leftControl.cgFlags());
    engine.stop();
    ASSERT_FALSE(mac_.posted.empty());
    const CGEvent& up = mac_.posted.front();
    EXPECT_EQ(up.type, CGEventType::keyUp);
    EXPECT_EQ(up.keycode, KeyCode::c);
    EXPECT_EQ(up.userData, EventTag::dovrane);
    EXPECT_TRUE(effects.empty()) << "no capture was on";
    mac_.posted.clear();
    engine.stop();
    EXPECT_TRUE(mac_.posted.empty()) << "released once";
}

// Capture starts only with window settings present and the app running; each step removes or
// restores one of the two and asks for capture again. A request made while a condition is missing
// leaves capture off.
TEST_F(KeyEngineTest, CaptureNeedsWindowSettingsAndTheApp) {
    const auto captureOn = [this] {
        return engine.withStateForTests(
            [](KeyEngine::State& s) { return s.router.captureSince().has_value(); });
    };
    engine.configure({{}, false, std::nullopt, std::nullopt});
    engine.setCapture(true);
    EXPECT_FALSE(captureOn()) << "windows module off";

    engine.configure({{}, false, WindowsPrefs(), std::nullopt});
    engine.setAppRunning(false);
    engine.setCapture(true);
    EXPECT_FALSE(captureOn()) << "main app not running";

    engine.setAppRunning(true);
    engine.setCapture(true);
    EXPECT_TRUE(captureOn());
    engine.setAppRunning(false);
    EXPECT_FALSE(captureOn()) << "the app's exit ends capture";

    // Capture still on when the engine stops: its end is reported.
    engine.setAppRunning(true);
    engine.setCapture(true);
    engine.stop();
    // Just one effect, although capture ended twice: losing the app ended it without a report, and
    // only `stop` sends Ended.
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0], KeyRouter::Effect(KeyRouter::Captured{capturekey::Ended{}}));
}

// Pressing Win alone starts the pointer watch, since a click may still turn the press into
// something other than a lone tap. The click passes through unchanged but ends the watch, so the
// release that follows has nothing left to trigger.
TEST_F(KeyEngineTest, AClickSpoilsAPendingLoneWinTap) {
    pcStyle();
    handle(CGEventType::flagsChanged, 59, Mods::leftControl.cgFlags());
    EXPECT_TRUE(
        engine.withStateForTests([](KeyEngine::State& s) { return s.router.watchingPointer(); }));
    CGEvent click;
    click.type = CGEventType::leftMouseDown;
    EXPECT_EQ(engine.handle(CGEventType::leftMouseDown, click), click);
    EXPECT_FALSE(
        engine.withStateForTests([](KeyEngine::State& s) { return s.router.watchingPointer(); }));
    handle(CGEventType::flagsChanged, 59, 0);
    EXPECT_TRUE(effects.empty()) << "releasing Win opens no Start menu";
}

// Needs its own engine because the mode is set in the constructor. Real clicks made while a
// self-test runs must not disturb its pending tap, so only the tagged click ends it.
TEST_F(KeyEngineTest, SelfTestCountsOnlyItsOwnClicks) {
    KeyEngine selfTest(true, mac_.outside());
    KeyboardPrefs prefs;
    prefs.layout = KeyboardLayout::pcStyle;
    selfTest.configure({prefs, false, std::nullopt, std::nullopt});
    CGEvent win = hardware(CGEventType::flagsChanged, 59, Mods::leftControl.cgFlags());
    // Without this tag the self-test filter would refuse the event and no tap would be pending.
    win.userData = EventTag::selfTest;
    selfTest.handle(CGEventType::flagsChanged, win);
    const auto pending = [&] {
        return selfTest.withStateForTests(
            [](KeyEngine::State& s) { return s.router.winTap().pressedAt.has_value(); });
    };
    ASSERT_TRUE(pending());
    CGEvent click;
    click.type = CGEventType::leftMouseDown;
    selfTest.handle(CGEventType::leftMouseDown, click);
    EXPECT_TRUE(pending()) << "an untagged click is not the self-test's";
    click.userData = EventTag::selfTest;
    selfTest.handle(CGEventType::leftMouseDown, click);
    EXPECT_FALSE(pending());
}

TEST_F(KeyEngineTest, ADisabledTapIsLoggedAndTrustChecked) {
    int untrusted = 0;
    engine.onUntrusted = [&] { ++untrusted; };
    CGEvent e;
    // The reason arrives only as the type argument; the event itself is a default one and comes
    // back unchanged.
    EXPECT_EQ(engine.handle(mac::kCGEventTapDisabledByTimeout, e), e);
    EXPECT_EQ(mac_.log, std::vector<std::string>{"tap disabled (timeout); re-enabled: false"});
    mac_.loop.runUntilIdle();
    // The queued trust check has now run, and with trust still given it reports nothing.
    EXPECT_EQ(untrusted, 0);

    mac_.trusted = false;
    engine.handle(mac::kCGEventTapDisabledByUserInput, e);
    EXPECT_EQ(mac_.log.back(), "tap disabled (user input); re-enabled: false");
    EXPECT_EQ(untrusted, 0) << "checked on the main queue, not in the tap";
    mac_.loop.runUntilIdle();
    EXPECT_EQ(untrusted, 1);
}

TEST_F(KeyEngineTest, LayoutKeepsTheLastDataWhenTheNewSourceHasNone) {
    FakeMac other;
    auto o = other.outside();
    int calls = 0;
    o.layoutData = [&]() -> std::optional<std::vector<std::uint8_t>> {
        // The first call gives one byte of data and later calls give none, so the second refresh
        // must not wipe what the first one stored.
        if (calls++ == 0)
            return std::vector<std::uint8_t>{1};
        return std::nullopt;
    };
    KeyEngine e(false, o);
    e.refreshLayout();
    e.refreshLayout();
    const auto layout = e.withStateForTests([](KeyEngine::State& s) { return s.layout; });
    ASSERT_TRUE(layout);
    EXPECT_EQ(*layout, std::vector<std::uint8_t>{1});
}
