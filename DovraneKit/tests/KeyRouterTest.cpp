/*
 * Feeds made-up keyboard events to a router and checks the decision returned for each: a key to
 * send on, perhaps rewritten, or none, plus an optional effect to carry out. Small builders make
 * the steps of a case, and runCases plays them in order on a router of its own, so a step depends
 * on those before it. Times are passed in with the events, so no test has to wait. Many cases
 * probe what the router remembers in between: held keys, armed taps, the open switcher, capture
 * and remaps. The later tests call the router directly.
 */
#include "DovraneKit/KeyRouter.h"

#include "DovraneKit/WindowsDefaults.h"
#include "RuleFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using namespace dovrane;

using Kind = KeyRouter::Kind;
using Decision = KeyRouter::Decision;
using Effect = KeyRouter::Effect;
using Event = KeyRouter::Event;
using SE = KeyRouter::SwitcherEvent;

namespace dovrane {
// Readable failures: "(123, 0x20) +effect 0" or "swallow".
void PrintTo(const KeyRouter::Decision& d, std::ostream* os) {
    if (d.key)
        *os << "(" << d.key->key << ", 0x" << std::hex << d.key->mods.rawValue() << std::dec << ")";
    else
        *os << "swallow";
    // The index is the effect's position in the variant; it prints in decimal because std::dec was
    // restored above.
    if (d.effect)
        *os << " +effect " << d.effect->index();
    if (d.captureEnded)
        *os << " +captureEnded";
}
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must live in the
// namespace of KeyRouter and not in the unnamed one below.
void PrintTo(const KeyRouter::Event& e, std::ostream* os) {
    *os << static_cast<int>(e.kind) << ":(" << e.key.key << ", 0x" << std::hex
        << e.key.mods.rawValue() << std::dec << ")";
}
} // namespace dovrane

namespace {

// The raw masks in the cases pair up with these keys: 0x1 is set while win is down, 0x20 for alt,
// 0x8 for leftCmd and 0x2000 for rightCtrl. A mask of 0x21 thus means Win and Alt together.
constexpr std::uint16_t win = 59, alt = 58, rightCtrl = 62, leftCmd = 55, digit1 = 18, digit0 = 29;

using fixtures::makeRule;

// A few shortcuts shaped as the built-in Windows ones, enough for every path.
std::vector<KeyRule> fixtureRules() {
    // Order matters, as an earlier rule that fits decides. The closing true on win-r makes its key
    // output an effect with the key-down swallowed, where the other key outputs rewrite the event
    // in place.
    return {
        makeRule("ctrl-left", KeyCode::left, {ModReq::leftCommand}, OptionalMods::shift,
                 KeyRule::Key{KeyCode::left, Mods(0x20)}),
        makeRule("ctrl-shift-left", KeyCode::left, {ModReq::leftCommand, ModReq::shift},
                 OptionalMods::none, KeyRule::Key{KeyCode::left, Mods(0x22)}),
        makeRule("win-e", KeyCode::e, {ModReq::control}, OptionalMods::none,
                 KeyRule::OpenApp{"com.apple.finder"}),
        makeRule("win-r", KeyCode::r, {ModReq::control}, OptionalMods::none,
                 KeyRule::Key{KeyCode::space, Mods(0x8)}, true),
        makeRule("ctrl-c", KeyCode::c, {ModReq::leftControl}, OptionalMods::any,
                 KeyRule::Key{KeyCode::c, Mods(0x8)}),
    };
}

// The remap applies in these tests with com.example.editor in front, and also with no app in
// front, so the pattern does not limit it to the apps it matches.
const ModifierRemap rightCtrlAsCmd{
    Mods::rightControl, Mods::leftCommand, {R"(^com\.google\.Chrome$)"}};

// altTab and altMenu are switched on here, while winKey and buttonKeys are expected to be on from
// the start. Cases turn them off through act.
KeyRouter fixtureRouter(std::vector<ModifierRemap> remaps = {}) {
    KeyRouter r(AppRules(fixtureRules(), std::move(remaps), "com.example.editor"));
    r.altTab = true;
    r.altMenu = true;
    return r;
}

// Decisions.
Decision keyAs(std::uint16_t code, std::uint64_t mods, std::optional<Effect> effect = {}) {
    // A key that passes untouched and one that is rewritten give the same kind of decision; the
    // expected code and mask tell them apart.
    return {KeyStroke{code, Mods(mods)}, std::move(effect), false};
}
// No key in the decision means the event goes no further. Repeats and key-ups of a swallowed key
// are expected in this form too, without the effect.
Decision swallowed(std::optional<Effect> effect = {}) {
    return {std::nullopt, std::move(effect), false};
}
// Takes its argument by value, so it can wrap what keyAs or swallowed returns: the key is routed
// as usual and the end of capture is reported with it.
Decision endingCapture(Decision d) {
    d.captureEnded = true;
    return d;
}
Effect switcher(SE event, bool backwards) {
    return KeyRouter::Switcher{event, backwards};
}
Effect captured(CaptureKey key) {
    return KeyRouter::Captured{key};
}
// The flag `fine` is expected when either Shift is held, with mask 0x2 or 0x4.
CaptureKey arrow(Arrow a, bool fine) {
    return capturekey::Arrow{a, fine};
}

// One step of a case: an event with the decision it must get, or something
// done to the router between events.
struct Step {
    // An empty `want` means the step is run but its result is not compared, which is how act
    // changes the router between events.
    std::function<std::optional<Decision>(KeyRouter&)> run;
    std::optional<Decision> want;
};

Step event(Kind kind, std::uint16_t code, std::uint64_t mods, double at, Decision want,
           bool repeat = false) {
    // Captures by copy, because the step runs long after this call has returned.
    return {[=](KeyRouter& r) { return r.handle(kind, code, Mods(mods), repeat, at); }, want};
}
Step down(std::uint16_t code, std::uint64_t mods, double at, Decision want) {
    return event(Kind::keyDown, code, mods, at, std::move(want));
}
// A repeat is a key-down with the repeat flag set; the router must treat it differently, since it
// follows the decision made for the first press.
Step repeat(std::uint16_t code, std::uint64_t mods, double at, Decision want) {
    return event(Kind::keyDown, code, mods, at, std::move(want), true);
}
Step up(std::uint16_t code, std::uint64_t mods, double at, Decision want) {
    return event(Kind::keyUp, code, mods, at, std::move(want));
}
Step flags(std::uint16_t code, std::uint64_t mods, double at, Decision want) {
    return event(Kind::flagsChanged, code, mods, at, std::move(want));
}
Step act(std::function<void(KeyRouter&)> f) {
    // The comma runs f first and then yields nullopt, so runCases has nothing to compare.
    return {[f](KeyRouter& r) -> std::optional<Decision> { return f(r), std::nullopt; }, {}};
}
Step expectWatching(bool watching) {
    // The pointer needs watching just while a tap is armed, because a mouse action has to be able
    // to spoil it.
    return act([watching](KeyRouter& r) { EXPECT_EQ(r.watchingPointer(), watching); });
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    // The default lets a case leave the remaps out.
    std::vector<ModifierRemap> remaps = {};
};

void runCases(
    const std::vector<Case>& cases,
    const std::function<KeyRouter(std::vector<ModifierRemap>)>& makeRouter = fixtureRouter) {
    for (const Case& c : cases) {
        // State must not leak between cases, so each gets a new router; within a case the steps
        // share it.
        KeyRouter router = makeRouter(c.remaps);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const std::optional<Decision> got = c.steps[i].run(router);
            if (c.steps[i].want) {
                // Steps are counted from 0, and those made by act or expectWatching count too.
                EXPECT_EQ(got, c.steps[i].want) << c.name << ", step " << i;
            }
        }
    }
}

} // namespace

TEST(KeyRouter, RulesDecideKeyDownsAndHeldKeysFollowThem) {
    // The decision made at key-down is remembered under the key's code. Left with 0x8 goes out as
    // 0x20, and its key-up still does after Command is released and the mask is 0; otherwise the
    // app would see a different stroke released than was pressed. Mandatory modifiers are taken
    // out and tolerated ones carried over: C with 0x3 loses 0x1, keeps 0x2 and gains 0x8, which
    // makes 0xA. A key with no remembered decision goes by the mask of the moment.
    runCases({
        {"a key without rules passes, its key-up with the modifiers of the moment",
         {down(KeyCode::a, 0, 0, keyAs(KeyCode::a, 0)),
          up(KeyCode::a, 0x2, 0.1, keyAs(KeyCode::a, 0x2))}},
        {"a rewrite holds for repeats and the key-up, even after Command is released",
         {down(KeyCode::left, 0x8, 0, keyAs(KeyCode::left, 0x20)),
          repeat(KeyCode::left, 0x8, 0.5, keyAs(KeyCode::left, 0x20)),
          flags(leftCmd, 0, 0.6, keyAs(leftCmd, 0)),
          up(KeyCode::left, 0, 0.7, keyAs(KeyCode::left, 0x20))}},
        {"the earlier rule tolerating Shift decides before the rule requiring it",
         {down(KeyCode::left, 0xA, 0, keyAs(KeyCode::left, 0x22))}},
        {"an output swallows its key-down once, with repeats and key-up",
         {down(KeyCode::e, 0x1, 0,
               swallowed(KeyRouter::Output{KeyRule::OpenApp{"com.apple.finder"}})),
          repeat(KeyCode::e, 0x1, 0.5, swallowed()), up(KeyCode::e, 0x1, 0.6, swallowed())}},
        {"a key output posted at HID is an effect, not a rewrite",
         {down(KeyCode::r, 0x1, 0,
               swallowed(KeyRouter::Output{KeyRule::Key{KeyCode::space, Mods(0x8)}})),
          up(KeyCode::r, 0x1, 0.1, swallowed())}},
        {"modifiers tolerated by any are carried into the rewrite",
         {down(KeyCode::c, 0x3, 0, keyAs(KeyCode::c, 0xA)),
          up(KeyCode::c, 0, 1, keyAs(KeyCode::c, 0xA))}},
        {"a repeat with no held entry passes",
         {repeat(KeyCode::a, 0x4, 0, keyAs(KeyCode::a, 0x4))}},
        {"a new key-down that passes forgets the earlier rewrite",
         {down(KeyCode::left, 0x8, 0, keyAs(KeyCode::left, 0x20)),
          down(KeyCode::left, 0, 0.1, keyAs(KeyCode::left, 0)),
          up(KeyCode::left, 0, 0.2, keyAs(KeyCode::left, 0))}},
    });
}

TEST(KeyRouter, RoutesTheBuiltInShortcuts) {
    // The rule set the keyboard helper builds with the PC-style layout.
    const auto builtIn = [](std::vector<ModifierRemap>) {
        // The remaps argument is ignored; it is there to match the signature runCases expects. The
        // remap of right Control to Command comes from the layout set here.
        KeyboardPrefs prefs;
        prefs.layout = KeyboardLayout::pcStyle;
        KeyRouter r(buildAppRules(prefs, std::nullopt, {}, "com.apple.TextEdit", false));
        r.altTab = true;
        r.altMenu = true;
        return r;
    };
    // The same paths as with the fixture rules, now through the real rule set, so a changed
    // built-in rule or a different rule order shows up here.
    runCases(
        {
            {"Ctrl+Left moves a word back until its key-up",
             {down(KeyCode::left, 0x8, 0, keyAs(KeyCode::left, 0x20)),
              repeat(KeyCode::left, 0x8, 0.5, keyAs(KeyCode::left, 0x20)),
              flags(leftCmd, 0, 0.6, keyAs(leftCmd, 0)),
              up(KeyCode::left, 0, 0.7, keyAs(KeyCode::left, 0x20))}},
            {"Ctrl+Shift+Left is decided by the rule tolerating Shift",
             {down(KeyCode::left, 0xA, 0, keyAs(KeyCode::left, 0x22))}},
            {"Win+E opens Finder",
             {down(KeyCode::e, 0x1, 0,
                   swallowed(KeyRouter::Output{KeyRule::OpenApp{"com.apple.finder"}})),
              repeat(KeyCode::e, 0x1, 0.5, swallowed()), up(KeyCode::e, 0x1, 0.6, swallowed())}},
            {"right Control works as Command",
             {flags(rightCtrl, 0x2000, 0, keyAs(leftCmd, 0x8)),
              down(KeyCode::c, 0x2000, 0.1, keyAs(KeyCode::c, 0x8)),
              flags(rightCtrl, 0, 0.2, keyAs(leftCmd, 0))}},
            {"Win+1 and a lone Win tap",
             {down(digit1, 0x1, 0, swallowed(KeyRouter::FocusButton{1})),
              flags(win, 0x1, 1, keyAs(win, 0x1)),
              flags(win, 0, 1.2, keyAs(win, 0, KeyRouter::StartMenu{}))}},
        },
        builtIn);
}

TEST(KeyRouter, WinWithADigitFocusesATaskbarButton) {
    // The digit is taken before the rules see it, and the effect is sent once, with repeats and
    // the key-up swallowed silently. It needs both switches: turning off either buttonKeys or
    // winKey lets the key through with its 0x1. The digit also counts as use of Win, so the
    // release that follows opens nothing.
    runCases({
        {"Win+1",
         {down(digit1, 0x1, 0, swallowed(KeyRouter::FocusButton{1})),
          repeat(digit1, 0x1, 0.5, swallowed()), up(digit1, 0x1, 0.6, swallowed())}},
        {"with buttonKeys off the key goes to the rules",
         {act([](KeyRouter& r) { r.buttonKeys = false; }),
          down(digit1, 0x1, 0, keyAs(digit1, 0x1))}},
        {"with winKey off too",
         {act([](KeyRouter& r) { r.winKey = false; }), down(digit1, 0x1, 0, keyAs(digit1, 0x1))}},
        {"the digit 0 is never a button key", {down(digit0, 0x1, 0, keyAs(digit0, 0x1))}},
        {"Win+1 spoils the Win tap",
         {flags(win, 0x1, 0, keyAs(win, 0x1)),
          down(digit1, 0x1, 0.1, swallowed(KeyRouter::FocusButton{1})),
          flags(win, 0, 0.2, keyAs(win, 0))}},
    });
}

TEST(KeyRouter, LoneTapsOfWinAndAlt) {
    // A tap is armed when the modifier goes down and is decided at its release. Held from 5.0 to
    // 5.3 it counts; held to 6.0, a full second, it does not. Another key or interrupted() disarms
    // it at once, and the pointer is then no longer watched. The release itself is passed on in
    // each case with the effect merely attached, so the system does not see the modifier stuck
    // down. LoneAlt carries the time of the press, 5.0, and not that of the release.
    runCases({
        {"a Win tap opens Start",
         {expectWatching(false), flags(win, 0x1, 5.0, keyAs(win, 0x1)), expectWatching(true),
          flags(win, 0, 5.3, keyAs(win, 0, KeyRouter::StartMenu{})), expectWatching(false)}},
        {"a Win tap released at 1.0 s is not a tap",
         {flags(win, 0x1, 5.0, keyAs(win, 0x1)), flags(win, 0, 6.0, keyAs(win, 0))}},
        {"the mouse spoils the Win tap",
         {flags(win, 0x1, 5.0, keyAs(win, 0x1)), act([](KeyRouter& r) { r.interrupted(); }),
          expectWatching(false), flags(win, 0, 5.3, keyAs(win, 0))}},
        {"with winKey off a Win tap does nothing and the pointer is not watched",
         {act([](KeyRouter& r) { r.winKey = false; }), flags(win, 0x1, 5.0, keyAs(win, 0x1)),
          expectWatching(false), flags(win, 0, 5.3, keyAs(win, 0))}},
        {"Win used for a shortcut is no tap",
         {flags(win, 0x1, 5.0, keyAs(win, 0x1)), down(KeyCode::a, 0x1, 5.1, keyAs(KeyCode::a, 0x1)),
          flags(win, 0, 5.3, keyAs(win, 0))}},
        {"an Alt tap reports when Alt went down",
         {flags(alt, 0x20, 5.0, keyAs(alt, 0x20)), expectWatching(true),
          flags(alt, 0, 5.4, keyAs(alt, 0, KeyRouter::LoneAlt{5.0}))}},
        {"a key-down while Alt is held spoils the tap",
         {flags(alt, 0x20, 5.0, keyAs(alt, 0x20)),
          down(KeyCode::a, 0x20, 5.1, keyAs(KeyCode::a, 0x20)),
          up(KeyCode::a, 0x20, 5.2, keyAs(KeyCode::a, 0x20)), flags(alt, 0, 5.4, keyAs(alt, 0))}},
        {"with altMenu off an Alt tap does nothing",
         {act([](KeyRouter& r) { r.altMenu = false; }), flags(alt, 0x20, 5.0, keyAs(alt, 0x20)),
          expectWatching(false), flags(alt, 0, 5.4, keyAs(alt, 0))}},
    });
}

TEST(KeyRouter, AltTabDrivesTheSwitcher) {
    // The first Tab shows the switcher and later ones move through it, backwards while Shift is
    // held. A held Tab keeps moving an open switcher but cannot open one. Releasing Alt commits
    // and is still passed on, whereas Tab and Esc are swallowed along with their key-ups. After
    // Esc the switcher is closed, so the Alt release carries no effect. Control or Command in the
    // mask, as in 0x21 or 0x28, sends Tab to the rules even while switching.
    runCases({
        {"show, previous, next and commit on Option release",
         {flags(alt, 0x20, 0, keyAs(alt, 0x20)),
          down(KeyCode::tab, 0x20, 0.1, swallowed(switcher(SE::show, false))),
          act([](KeyRouter& r) { EXPECT_TRUE(r.switching()); }),
          down(KeyCode::tab, 0x22, 0.2, swallowed(switcher(SE::previous, true))),
          up(KeyCode::tab, 0x22, 0.3, swallowed()),
          down(KeyCode::tab, 0x20, 0.4, swallowed(switcher(SE::next, false))),
          repeat(KeyCode::tab, 0x20, 0.5, swallowed(switcher(SE::next, false))),
          up(KeyCode::tab, 0x20, 0.6, swallowed()),
          flags(alt, 0, 0.7, keyAs(alt, 0, switcher(SE::commit, false))),
          act([](KeyRouter& r) { EXPECT_FALSE(r.switching()); })}},
        {"Shift released while switching does not commit",
         {down(KeyCode::tab, 0x22, 0, swallowed(switcher(SE::show, true))),
          flags(56, 0x20, 0.1, keyAs(56, 0x20)),
          flags(alt, 0, 0.2, keyAs(alt, 0, switcher(SE::commit, false)))}},
        {"Esc cancels, and the Alt release then commits nothing",
         {down(KeyCode::tab, 0x20, 0, swallowed(switcher(SE::show, false))),
          down(KeyCode::escape, 0x20, 0.1, swallowed(switcher(SE::cancel, false))),
          up(KeyCode::escape, 0x20, 0.2, swallowed()), flags(alt, 0, 0.3, keyAs(alt, 0))}},
        {"Alt+Esc while not switching is left to the rules",
         {down(KeyCode::escape, 0x20, 0, keyAs(KeyCode::escape, 0x20))}},
        {"Control+Alt+Tab never switches",
         {down(KeyCode::tab, 0x21, 0, keyAs(KeyCode::tab, 0x21)),
          down(KeyCode::tab, 0x20, 0.1, swallowed(switcher(SE::show, false))),
          down(KeyCode::tab, 0x21, 0.2, keyAs(KeyCode::tab, 0x21)),
          down(KeyCode::tab, 0x28, 0.3, keyAs(KeyCode::tab, 0x28))}},
        {"with altTab off Tab goes on to the rules",
         {act([](KeyRouter& r) { r.altTab = false; }),
          down(KeyCode::tab, 0x20, 0, keyAs(KeyCode::tab, 0x20)),
          up(KeyCode::tab, 0x20, 0.1, keyAs(KeyCode::tab, 0x20)),
          flags(alt, 0, 0.2, keyAs(alt, 0))}},
        {"a repeated Tab does not open the switcher",
         {repeat(KeyCode::tab, 0x20, 0, keyAs(KeyCode::tab, 0x20))}},
    });
}

TEST(KeyRouter, KeyboardCapture) {
    // The time given here starts the idle period, so a first key more than 10 s later finds
    // capture over.
    const auto capture = [](double at) {
        return act([at](KeyRouter& r) { r.setCapture(true, at); });
    };
    // The idle time runs from the last captured arrow and not from the start: arrows at 9 and 18
    // are both captured, as each gap is 9 s. A gap of exactly 10.0 s still counts, 10.01 does not.
    // A key that ends capture this way, or because it is no capture key, is not lost: it is routed
    // by the rules, with captureEnded set. Return, keypad Enter and Escape end capture with an
    // effect instead. A key held since before capture keeps its earlier decision, so its repeats
    // neither step nor end capture.
    runCases({
        {"arrows step, Return commits, then keys route normally",
         {capture(100), down(KeyCode::left, 0, 101, swallowed(captured(arrow(Arrow::left, false)))),
          up(KeyCode::left, 0, 101.1, swallowed()),
          down(KeyCode::right, 0x4, 110.5, swallowed(captured(arrow(Arrow::right, true)))),
          down(KeyCode::returnKey, 0, 111, swallowed(captured(capturekey::Commit{}))),
          act([](KeyRouter& r) { EXPECT_EQ(r.captureSince(), std::nullopt); }),
          down(KeyCode::left, 0, 112, keyAs(KeyCode::left, 0))}},
        {"modifiers other than Shift do not matter; keypad Enter commits, Escape cancels",
         {capture(0), down(KeyCode::up, 0x1, 1, swallowed(captured(arrow(Arrow::up, false)))),
          down(KeyCode::down, 0x2, 2, swallowed(captured(arrow(Arrow::down, true)))),
          down(KeyCode::keypadEnter, 0, 3, swallowed(captured(capturekey::Commit{}))), capture(4),
          down(KeyCode::escape, 0, 5, swallowed(captured(capturekey::Cancel{})))}},
        {"a 10.0 s gap keeps capture on",
         {capture(0),
          down(KeyCode::left, 0, 10.0, swallowed(captured(arrow(Arrow::left, false))))}},
        {"a 10.01 s gap ends capture and the key routes normally",
         {capture(0), down(KeyCode::left, 0x8, 10.01, endingCapture(keyAs(KeyCode::left, 0x20))),
          down(KeyCode::left, 0, 10.02, keyAs(KeyCode::left, 0))}},
        {"the idle time restarts at each arrow",
         {capture(0), down(KeyCode::left, 0, 9, swallowed(captured(arrow(Arrow::left, false)))),
          down(KeyCode::left, 0, 18, swallowed(captured(arrow(Arrow::left, false))))}},
        {"another key ends capture and is routed normally",
         {capture(0),
          down(KeyCode::e, 0x1, 1,
               endingCapture(swallowed(KeyRouter::Output{KeyRule::OpenApp{"com.apple.finder"}}))),
          down(KeyCode::left, 0, 2, keyAs(KeyCode::left, 0))}},
        {"a repeat of a captured arrow is captured again and restarts the idle time",
         {capture(0), down(KeyCode::left, 0, 1, swallowed(captured(arrow(Arrow::left, false)))),
          repeat(KeyCode::left, 0, 10.5, swallowed(captured(arrow(Arrow::left, false)))),
          act([](KeyRouter& r) { EXPECT_EQ(r.captureSince(), 10.5); })}},
        {"a repeat of a key held from before capture routes normally, capture stays on",
         {down(KeyCode::left, 0x8, 0, keyAs(KeyCode::left, 0x20)), capture(0.5),
          repeat(KeyCode::left, 0x8, 1, keyAs(KeyCode::left, 0x20)),
          down(KeyCode::right, 0, 2, swallowed(captured(arrow(Arrow::right, false))))}},
        {"capture switched off by the main app",
         {capture(0), act([](KeyRouter& r) { r.setCapture(false, 1); }),
          down(KeyCode::left, 0, 2, keyAs(KeyCode::left, 0))}},
        {"a capture key disarms the Win tap",
         {flags(win, 0x1, 0, keyAs(win, 0x1)), capture(0),
          down(KeyCode::left, 0x1, 0.1, swallowed(captured(arrow(Arrow::left, false)))),
          flags(win, 0, 0.2, keyAs(win, 0))}},
    });
}

TEST(KeyRouter, ModifierRemapsAreFixedAtKeyDown) {
    // A remap is chosen when the modifier goes down and kept until it goes up, whatever rules are
    // set meanwhile, so the release matches the press. While it is held, 0x2000 in later masks is
    // read as 0x8, before the rules and taps are considered; after the release 0x2000 stays as it
    // is. Swapped keys need both bits translated at once: with just right Control left down,
    // 0x2000 becomes 0x8, and a second pass over that result would turn it back into 0x2000.
    const std::vector remaps{rightCtrlAsCmd};
    runCases({
        {"right Control reports as left Command, under its code",
         {flags(rightCtrl, 0x2000, 0, keyAs(leftCmd, 0x8)),
          down(KeyCode::c, 0x2000, 0.1, keyAs(KeyCode::c, 0x8)),
          up(KeyCode::c, 0x2000, 0.2, keyAs(KeyCode::c, 0x8)),
          flags(rightCtrl, 0, 0.3, keyAs(leftCmd, 0)),
          down(KeyCode::c, 0x2000, 0.4, keyAs(KeyCode::c, 0x2000))},
         remaps},
        {"a remapped key matches rules as its target",
         {flags(rightCtrl, 0x2000, 0, keyAs(leftCmd, 0x8)),
          down(KeyCode::left, 0x2000, 0.1, keyAs(KeyCode::left, 0x20))},
         remaps},
        {"the remap outlives a change of rules while its key is held",
         {flags(rightCtrl, 0x2000, 0, keyAs(leftCmd, 0x8)),
          act([](KeyRouter& r) { r.app = AppRules(); }),
          down(KeyCode::a, 0x2000, 0.1, keyAs(KeyCode::a, 0x8)),
          flags(rightCtrl, 0, 0.2, keyAs(leftCmd, 0)),
          flags(rightCtrl, 0x2000, 0.3, keyAs(rightCtrl, 0x2000))},
         remaps},
        {"a remap given after the key went down does not apply until it goes down again",
         {flags(rightCtrl, 0x2000, 0, keyAs(rightCtrl, 0x2000)),
          act([](KeyRouter& r) { r.app = AppRules({}, {rightCtrlAsCmd}, std::nullopt); }),
          down(KeyCode::a, 0x2000, 0.1, keyAs(KeyCode::a, 0x2000)),
          flags(rightCtrl, 0, 0.2, keyAs(rightCtrl, 0)),
          flags(rightCtrl, 0x2000, 0.3, keyAs(leftCmd, 0x8))}},
        {"a remap onto the Win key taps Start",
         {flags(rightCtrl, 0x2000, 0, keyAs(win, 0x1)),
          flags(rightCtrl, 0, 0.2, keyAs(win, 0, KeyRouter::StartMenu{}))},
         {ModifierRemap{Mods::rightControl, Mods::leftControl, {}}}},
        {"two swapped keys held together stay swapped",
         {flags(rightCtrl, 0x2000, 0, keyAs(leftCmd, 0x8)),
          flags(leftCmd, 0x2008, 0.1, keyAs(rightCtrl, 0x2008)),
          flags(leftCmd, 0x2000, 0.2, keyAs(rightCtrl, 0x8))},
         {rightCtrlAsCmd, ModifierRemap{Mods::leftCommand, Mods::rightControl, {}}}},
    });
}

TEST(KeyRouter, PostingBuildsTheFullEventSequence) {
    // The mask of a modifier event is the state after the change, so a release shows the bit
    // already gone.
    const auto fc = [](std::uint16_t code, std::uint64_t mods) {
        return Event{Kind::flagsChanged, {code, Mods(mods)}};
    };
    const KeyStroke cmdSpace{KeyCode::space, Mods(0x8)};
    // Win is held but Command is wanted. Win is released first, leaving 0, then Command is
    // pressed, giving 0x8; after the key the steps are undone in reverse, ending at the 0x1 the
    // user still holds. Without the first release the target would get Win as well.
    EXPECT_EQ(KeyRouter::posting(cmdSpace, Mods(0x1)),
              (std::vector<Event>{fc(win, 0),
                                  fc(leftCmd, 0x8),
                                  {Kind::keyDown, cmdSpace},
                                  {Kind::keyUp, cmdSpace},
                                  fc(leftCmd, 0),
                                  fc(win, 0x1)}));

    const KeyStroke enter{KeyCode::returnKey, Mods()};
    // Held and wanted modifiers agree, so the key-down and key-up stand alone.
    EXPECT_EQ(KeyRouter::posting(enter, Mods()),
              (std::vector<Event>{{Kind::keyDown, enter}, {Kind::keyUp, enter}}));

    const KeyStroke shot{KeyCode::four, Mods(0xB)};
    // Only the difference is posted: 0x3 is held already, so Command alone is pressed to reach 0xB
    // and released to return to 0x3.
    EXPECT_EQ(KeyRouter::posting(shot, Mods(0x3)),
              (std::vector<Event>{
                  fc(leftCmd, 0xB), {Kind::keyDown, shot}, {Kind::keyUp, shot}, fc(leftCmd, 0x3)}));

    // Bits outside the eight keys are carried along, never pressed or released.
    const KeyStroke odd{KeyCode::a, Mods(0x100)};
    // Key 60 owns bit 0x4 and is released and pressed again. Bit 0x100 comes in with the stroke
    // and remains in the last mask, 0x100 plus 0x4 giving 0x104.
    EXPECT_EQ(
        KeyRouter::posting(odd, Mods(0x4)),
        (std::vector<Event>{fc(60, 0), {Kind::keyDown, odd}, {Kind::keyUp, odd}, fc(60, 0x104)}));
}

TEST(KeyRouter, ReleaseOutstandingReleasesWhatIsHeldAndResets) {
    KeyRouter router = fixtureRouter({rightCtrlAsCmd});
    // From here the router reports left Command, so the 0x2000 in the next masks is read as 0x8
    // and Left matches the rule for Command.
    router.handle(Kind::flagsChanged, rightCtrl, Mods(0x2000), false, 0);
    router.handle(Kind::keyDown, KeyCode::left, Mods(0x2000), false, 0.1); // rewrite
    router.handle(Kind::keyDown, KeyCode::e, Mods(0x2001), false, 0.2);    // passes: no rule fits
    router.handle(Kind::keyDown, digit1, Mods(0x1), false, 0.3);           // swallowed
    router.handle(Kind::flagsChanged, alt, Mods(0x2021), false, 0.4);
    // The mask also holds Win and the remapped right Control, and either one keeps Alt+Tab from
    // opening the switcher.
    router.handle(Kind::keyDown, KeyCode::tab, Mods(0x2021), false, 0.5); // not a switcher key
    router.setCapture(true, 1);

    // Releases are due just where the system was told of another key than the user holds: the
    // rewritten Left and the Command standing in for right Control, both with an empty mask. E,
    // Alt and Tab passed as themselves, so their own releases will follow, and the digit was
    // swallowed and never went down for the system. The final true reports that capture was on.
    EXPECT_EQ(router.releaseOutstanding(),
              (KeyRouter::Release{
                  {{Kind::keyUp, {KeyCode::left, Mods()}}, {Kind::flagsChanged, {leftCmd, Mods()}}},
                  true}));
    // The first call cleared the state, so a second one has nothing to release and no capture to
    // report.
    EXPECT_EQ(router.releaseOutstanding(), KeyRouter::Release{});

    // Nothing of the earlier keys is remembered; the switches stay.
    EXPECT_EQ(router.handle(Kind::keyUp, KeyCode::left, Mods(), false, 2), keyAs(KeyCode::left, 0));
    EXPECT_EQ(router.handle(Kind::keyUp, digit1, Mods(), false, 2), keyAs(digit1, 0));
    // The remap is forgotten as well, so this release passes under its own code and not as left
    // Command.
    EXPECT_EQ(router.handle(Kind::flagsChanged, rightCtrl, Mods(), false, 2), keyAs(rightCtrl, 0));
    EXPECT_TRUE(router.altTab && router.altMenu && router.winKey && router.buttonKeys);
    // The rules and the frontmost app survive the reset, so routing can go on without setting them
    // again.
    EXPECT_EQ(router.app.frontmost(), "com.example.editor");
}

TEST(KeyRouter, ReleaseOutstandingEndsTheSwitcherAndTaps) {
    KeyRouter router = fixtureRouter();
    // The switcher opens from the mask alone; no event for Alt itself has to come first.
    router.handle(Kind::keyDown, KeyCode::tab, Mods(0x20), false, 0);
    router.handle(Kind::flagsChanged, win, Mods(0x21), false, 0.1);
    // The swallowed Tab and the untouched Win leave nothing to release, yet the call still has to
    // close the switcher.
    EXPECT_EQ(router.releaseOutstanding(), KeyRouter::Release{});
    EXPECT_FALSE(router.switching());
    // With the switcher closed, letting go of Alt must neither commit a choice nor report a lone
    // tap.
    EXPECT_EQ(router.handle(Kind::flagsChanged, alt, Mods(), false, 0.2), keyAs(alt, 0));
}

TEST(KeyRouter, ManyHeldKeysKeepTheNewest) {
    // More rewritten keys than the fixed storage holds: the oldest gives way.
    std::vector<KeyRule> rules;
    // Eight more than the 32 decisions that are kept, so codes 0 to 7 are the ones pushed out.
    const std::uint16_t count = 40;
    for (std::uint16_t code = 0; code < count; ++code)
        rules.push_back(makeRule("r", code, {}, OptionalMods::none, KeyRule::Key{code, Mods(0x8)}));
    // All the keys go down at time 0, so the oldest is decided by order of arrival and not by
    // timestamp.
    KeyRouter router{AppRules(rules, {}, std::nullopt)};
    for (std::uint16_t code = 0; code < count; ++code)
        router.handle(Kind::keyDown, code, Mods(), false, 0);
    for (std::uint16_t code = 0; code < count; ++code) {
        // 40 - 32 = 8: key-ups of codes 8 to 39 still follow their rewrite with 0x8, while 0 to 7
        // pass with the empty mask they came with.
        const bool kept = code >= count - 32;
        EXPECT_EQ(router.handle(Kind::keyUp, code, Mods(), false, 1), keyAs(code, kept ? 0x8 : 0))
            << code;
    }
}

TEST(KeyRouter, SwitcherEventRawValues) {
    // Each enumerator must survive the trip to its text and back, so one added later is covered
    // without a change here.
    for (SE e : allCases<SE>())
        EXPECT_EQ(fromRaw<SE>(rawValue(e)), e);
    EXPECT_EQ(rawValue(SE::previous), "previous");
    // Matching is case-sensitive, and unknown text gives nullopt instead of a default event.
    EXPECT_EQ(fromRaw<SE>("Show"), std::nullopt);
}
