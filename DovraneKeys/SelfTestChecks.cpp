// The self-test's in-process checks, in the order they run, grouped in
// blocks. Each block first puts the engine into a known configuration, then
// feeds synthetic events and checks what comes back. What a block leaves
// behind (settings, front app, whether the main app runs, the router's
// state) carries into the next; every block says what it changes.
//
// Check names are printed as they stand here; a failing one names itself.

#include "SelfTest.h"

namespace dovrane::keys {

namespace {

using enum KeyRouter::Kind;
using Seen = SelfTest::Seen;
using Effects = std::vector<KeyRouter::Effect>;

// These are key positions, not characters: the 9 key has code 25, while the effect wanted from
// Win+9 names button 9.
constexpr std::uint16_t leftControlKey = 59, leftOptionKey = 58, nine = 25;
// Checks named Win and checks named Ctrl both feed the left Control modifier; the key pressed with
// it decides which shortcut is wanted. So Ctrl+Q is fed as q with ctrl, and Win+9 as nine with
// ctrl.
const Mods ctrl = Mods::leftControl, shift = Mods::leftShift, alt = Mods::leftOption,
           cmd = Mods::leftCommand, none{};

// The characters matter only where a check passes false for ignoringChars and wants an event back:
// the Ctrl+Q check in block 1 and the Ctrl+C check in the last block. Elsewhere they can stay
// empty.
std::optional<Seen> down(std::uint16_t key, Mods mods, std::string chars = {}) {
    return Seen{mac::CGEventType::keyDown, key, mods, std::move(chars)};
}
std::optional<Seen> up(std::uint16_t key, Mods mods, std::string chars = {}) {
    return Seen{mac::CGEventType::keyUp, key, mods, std::move(chars)};
}
std::optional<Seen> flags(std::uint16_t key, Mods mods) {
    return Seen{mac::CGEventType::flagsChanged, key, mods, {}};
}
// An empty optional equals only another empty one, so an event that came back in any form fails a
// check that wants this.
const std::optional<Seen> swallowed;

// A press feeds two events, key down and key up, so one fully swallowed press is times(2,
// swallowed).
SelfTest::Seens times(std::size_t n, const std::optional<Seen>& seen) {
    return SelfTest::Seens(n, seen);
}
// Keeps the parts in the order given. Feeds written inside a braced list run left to right, which
// C++ guarantees for braces but not for separate function arguments, so a sequence of feeds
// belongs in one braced list.
SelfTest::Seens joined(std::initializer_list<SelfTest::Seens> parts) {
    SelfTest::Seens all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An effect that stands for a key the helper would send itself. The self-test compares it as a
// value, so no such key reaches the system.
KeyRouter::Effect outputKey(std::uint16_t code, Mods mods) {
    return KeyRouter::Output{KeyRule::Key{code, mods}};
}
KeyRouter::Effect builtin(KeyAction action) {
    return KeyRouter::Output{KeyRule::Builtin{action}};
}
KeyRouter::Effect window(WindowAction action) {
    return KeyRouter::Output{KeyRule::Window{action}};
}
KeyRouter::Effect switcher(KeyRouter::SwitcherEvent event, bool backwards) {
    return KeyRouter::Switcher{event, backwards};
}

// Only the layout differs from the defaults, so checks built on this also depend on the default
// values of the other keyboard settings.
KeyboardPrefs pcStyle() {
    KeyboardPrefs prefs;
    prefs.layout = KeyboardLayout::pcStyle;
    return prefs;
}

/// PC-style with an exception for the self-test's front app.
KeyboardPrefs pcStyleExcepting(bool allOff, std::vector<std::string> disabledRules) {
    KeyboardPrefs prefs = pcStyle();
    // The exception is stored under the self-test's bundle identifier, so it applies only while
    // that app is set as the front one. A block that changes the front app must set it back before
    // the next exception check.
    prefs.appOverrides[std::string(SelfTest::frontApp)] =
        AppKeyOverride{allOff, std::move(disabledRules)};
    return prefs;
}

ExtrasPrefs withoutClipboardKey() {
    ExtrasPrefs extras;
    extras.clipboardKey = false;
    return extras;
}

// A std::string copy, because AltTabConfig::front is a string and a string_view doesn't convert to
// one implicitly.
const std::string selfTestApp(SelfTest::frontApp);

// MARK: - Block 1: the start configuration

void ownAndOthersEvents(SelfTest& t, KeyEngine& e) {
    // The first four checks feed the same Ctrl+Q and vary its origin. The first three change the
    // tag, the source state or the pid and want the event back as it was; the fourth uses the
    // default origin and wants it translated.
    t.expectEvents("Dovrane's own Ctrl+Q passes untouched (so lock screen stays Ctrl+Cmd+Q)",
                   t.press(e, KeyCode::q, ctrl, {.tag = EventTag::dovrane}),
                   {down(KeyCode::q, ctrl), up(KeyCode::q, ctrl)}, true);
    t.expectEvents("another app's synthetic Ctrl+Q passes untouched",
                   t.press(e, KeyCode::q, ctrl, {.hidState = false}),
                   {down(KeyCode::q, ctrl), up(KeyCode::q, ctrl)}, true);
    // hidState keeps its default of true, so the source state can't tell this event from a
    // keyboard's. The self-test's own pid serves as the pid of a real process.
    t.expectEvents(
        "another process's Ctrl+Q from a HID source passes untouched (its pid gives it away)",
        t.press(e, KeyCode::q, ctrl, {.tag = EventTag::otherProcess, .pid = t.outside().ownPid()}),
        {down(KeyCode::q, ctrl), up(KeyCode::q, ctrl)}, true);
    // The key-up is fed without Control, as when the user lets go of Control before Q. It must
    // still come back with Command: q down with ctrl gives q down with cmd, then q up with none
    // gives q up with cmd. Translated from its own modifiers, it would not match the key-down the
    // app saw.
    t.expectEvents("keyboard Ctrl+Q becomes Cmd+Q; its key-up follows the press",
                   {t.feed(e, keyDown, KeyCode::q, ctrl), t.feed(e, keyUp, KeyCode::q, none)},
                   {down(KeyCode::q, cmd, "q"), up(KeyCode::q, cmd, "q")}, false);

    // Both halves must vanish; a key-up let through alone would reach the app without its
    // key-down.
    t.expectEvents("Alt+F4 is swallowed", t.press(e, KeyCode::f4, alt), times(2, swallowed), false);
    // Two events were fed but one effect is wanted, so the key-up must not ask for Cmd+Q a second
    // time.
    t.expectEffects("…and asks for Cmd+Q from the HID tap", {outputKey(KeyCode::q, cmd)});
    t.expectEvents("Win+9 is swallowed", t.press(e, nine, ctrl), times(2, swallowed), false);
    t.expectEffects("Win+9 focuses taskbar button 9", {KeyRouter::FocusButton{9}});
    // Spotlight's shortcut is what Win+R gives without the extras; the extras block below feeds
    // the same press and wants the Run box instead.
    t.expectEvents("Win+R is swallowed", t.press(e, KeyCode::r, ctrl), times(2, swallowed), false);
    t.expectEffects("Win+R asks for Cmd+Space from the HID tap", {outputKey(KeyCode::space, cmd)});
    t.expectEvents("Win+Shift+S is swallowed", t.press(e, KeyCode::s, ctrl | shift),
                   times(2, swallowed), false);
    t.expectEffects("Win+Shift+S asks for Cmd+Ctrl+Shift+4 from the HID tap",
                    {outputKey(KeyCode::four, ctrl | cmd | shift)});

    // No other key comes between the two flag changes, which is what makes the tap a lone one. The
    // modifier events themselves still pass, so apps see Control go down and up.
    t.expectEvents("a lone Win tap passes",
                   {t.feed(e, flagsChanged, leftControlKey, ctrl),
                    t.feed(e, flagsChanged, leftControlKey, none)},
                   {flags(leftControlKey, ctrl), flags(leftControlKey, none)}, true);
    t.expectEffects("a lone Win tap opens Start", {KeyRouter::StartMenu{}});

    // The state before Win goes down is checked first, so the next check shows a change and not a
    // tap that was on all along. Win is then held across the wait and released afterwards.
    t.expect("clicks and scrolls aren't listened to while Win is up", t.pointerBecomes(e, false));
    t.feed(e, flagsChanged, leftControlKey, ctrl);
    t.expect("…but are while Win is down", t.pointerBecomes(e, true));
    t.feed(e, flagsChanged, leftControlKey, none);
    // The lone tap's Start menu is no part of the check.
    t.takeRecorded();
    t.expect("…and not once it's released", t.pointerBecomes(e, false));
}

// MARK: - Block 2: the Mac layout

void macLayout(SelfTest& t, KeyEngine& e) {
    // The four values are the keyboard settings, whether the Switcher is on, the window shortcuts'
    // settings and the extras' settings. An absent value in either of the last two places turns
    // that group off, as the "off" blocks below rely on.
    e.configure({KeyboardPrefs(), false, std::nullopt, std::nullopt});
    t.expectEvents("Mac layout: Ctrl+9 and a lone Ctrl stay plain Control",
                   joined({t.press(e, nine, ctrl),
                           {t.feed(e, flagsChanged, leftControlKey, ctrl),
                            t.feed(e, flagsChanged, leftControlKey, none)}}),
                   {down(nine, ctrl), up(nine, ctrl), flags(leftControlKey, ctrl),
                    flags(leftControlKey, none)},
                   true);
    // An empty list is a real expectation here: any effect recorded for these presses is a
    // failure.
    t.expectEffects("Mac layout: no Start, no taskbar focus", {});
}

// MARK: - Block 3: Alt+Tab and the switcher

void altTab(SelfTest& t, KeyEngine& e) {
    const auto exception = pcStyleExcepting(true, {});
    // Row by row: the Switcher is off, so false; the Mac layout, so false; the exception with its
    // own app in front, so false; the same exception with Dovrane in front, so true; PC-style with
    // the Switcher on, so true. The engine keeps the last row, and the chords below need it, so a
    // row added after it would change what they run under.
    const std::vector<bool> got =
        t.altTabResults(e, {{pcStyle(), false, selfTestApp},
                            {KeyboardPrefs(), true, selfTestApp},
                            {exception, true, selfTestApp},
                            {exception, true, std::string(KeysBridge::appID)},
                            {pcStyle(), true, selfTestApp}});
    t.expectValues("Alt+Tab is Dovrane's with the Switcher on and the PC-style layout, but not in "
                   "an all-off app (bar Dovrane)",
                   got == std::vector<bool>{false, false, false, true, true}, got);

    const auto altTabNow = [&] { return e.altTabInForce(); };
    // The app is set running again whatever the first answer was, because the chords below need
    // the switcher in force. Both answers go into one result, so the check prints a single line.
    e.setAppRunning(false);
    bool ok = !altTabNow();
    e.setAppRunning(true);
    ok = ok && altTabNow();
    t.expect("…and not while the Dovrane app isn't running", ok);

    using enum KeyRouter::SwitcherEvent;
    // Three Tabs make six events between Alt down and Alt up, hence times(6, swallowed) and eight
    // entries in all.
    t.expectEvents(
        "Alt+Tab, Tab, Shift+Tab: only Alt passes",
        t.altChord(e, {alt, alt, alt | shift}, false, leftOptionKey, alt),
        joined({{flags(leftOptionKey, alt)}, times(6, swallowed), {flags(leftOptionKey, none)}}),
        true);
    // Each Tab press gives one effect, on which Shift sets the direction. The commit carries false
    // even though the last step went backwards.
    t.expectEffects("…show, next, previous, then commit on Alt up",
                    {switcher(show, false), switcher(next, false), switcher(previous, true),
                     switcher(commit, false)});
    t.expectEvents(
        "Alt+Shift+Tab: only Alt passes", t.altChord(e, {alt | shift}, false, leftOptionKey, alt),
        {flags(leftOptionKey, alt), swallowed, swallowed, flags(leftOptionKey, none)}, true);
    t.expectEffects("…shows backwards, then commits",
                    {switcher(show, true), switcher(commit, false)});
    // The four swallowed events are Tab down and up, then Escape down and up. Escape belongs to
    // the switcher while it shows, so the app must not get it.
    t.expectEvents(
        "Alt+Tab, Esc: only Alt passes", t.altChord(e, {alt}, true, leftOptionKey, alt),
        joined({{flags(leftOptionKey, alt)}, times(4, swallowed), {flags(leftOptionKey, none)}}),
        true);
    t.expectEffects("…show, cancel, and Alt up commits nothing",
                    {switcher(show, false), switcher(cancel, false)});
    // With no Tabs the chord is just Alt down and up, two entries. This shows that it is Tab, not
    // Alt, that starts the switcher.
    t.expectEvents("Alt alone passes", t.altChord(e, {}, false, leftOptionKey, alt),
                   {flags(leftOptionKey, alt), flags(leftOptionKey, none)}, true);
    t.expectEffects("…and tells the switcher nothing", {});
}

// MARK: - Blocks 4 to 6: exceptions for one app

void allOffWithSwitcher(SelfTest& t, KeyEngine& e) {
    // The Switcher is on here, so the exception alone must keep Alt+Tab from being taken. The next
    // block repeats the exception with the Switcher off.
    e.configure({pcStyleExcepting(true, {}), true, std::nullopt, std::nullopt});
    t.expectEvents("all off in this app: Alt+Tab passes untouched",
                   t.altChord(e, {alt}, false, leftOptionKey, alt),
                   {flags(leftOptionKey, alt), down(KeyCode::tab, alt), up(KeyCode::tab, alt),
                    flags(leftOptionKey, none)},
                   true);
    t.expectEffects("…and tells the switcher nothing", {});
}

void allOffShortcuts(SelfTest& t, KeyEngine& e) {
    e.configure({pcStyleExcepting(true, {}), false, std::nullopt, std::nullopt});
    t.expectEvents("Windows shortcuts off in this app: Ctrl+Q passes untouched",
                   t.press(e, KeyCode::q, ctrl), {down(KeyCode::q, ctrl), up(KeyCode::q, ctrl)},
                   true);
    // The exception stays configured while the front app changes, so the different result comes
    // from the front app alone.
    e.setFrontmost("com.apple.Safari");
    t.expectEvents("…but in another app it's still Cmd+Q", t.press(e, KeyCode::q, ctrl),
                   {down(KeyCode::q, cmd), up(KeyCode::q, cmd)}, true);
    // The next block's exception is for the self-test app; with Safari still in front, its Ctrl+Q
    // would be translated and the check would fail.
    e.setFrontmost(selfTestApp);
}

void oneRuleOff(SelfTest& t, KeyEngine& e) {
    // The rule is named by its identifier and allOff is false, so the other rules stay in force.
    // Alt+F4 is a good witness because it also ends in Cmd+Q: turning off one way there must leave
    // the other.
    e.configure({pcStyleExcepting(false, {"ctrl-q"}), false, std::nullopt, std::nullopt});
    t.expectEvents("Ctrl+Q off in this app only: it passes, Alt+F4 still quits",
                   joined({t.press(e, KeyCode::q, ctrl), t.press(e, KeyCode::f4, alt)}),
                   {down(KeyCode::q, ctrl), up(KeyCode::q, ctrl), swallowed, swallowed}, true);
    t.expectEffects("…as Cmd+Q from the HID tap", {outputKey(KeyCode::q, cmd)});
}

// MARK: - Blocks 7 and 8: window shortcuts and keyboard capture

void windowsOn(SelfTest& t, KeyEngine& e) {
    // Default window settings, with the Switcher and extras off, so the effects below can come
    // only from the keyboard and window shortcuts.
    e.configure({pcStyle(), false, WindowsPrefs(), std::nullopt});
    t.expectEvents("Windows on: Win+← is swallowed", t.press(e, KeyCode::left, ctrl),
                   times(2, swallowed), false);
    t.expectEffects("…and snaps left", {window(WindowAction::left)});
    t.expectEvents("Alt+Space is swallowed", t.press(e, KeyCode::space, alt), times(2, swallowed),
                   false);
    t.expectEffects("…and opens the window menu", {window(WindowAction::windowMenu)});

    // Neither ↓ nor Return carries a modifier, so it is the capture that takes them from the front
    // app. Four events are swallowed and two effects wanted, one for each press.
    e.setCapture(true);
    t.expectEvents("Move/Size: ↓ then Return are swallowed",
                   joined({t.press(e, KeyCode::down, none), t.press(e, KeyCode::returnKey, none)}),
                   times(4, swallowed), false);
    t.expectEffects("…moving down, then committing",
                    {KeyRouter::Captured{capturekey::Arrow{Arrow::down, false}},
                     KeyRouter::Captured{capturekey::Commit{}}});

    // The app is marked as stopped before capture is asked for, and ↓ must then pass: with nobody
    // to act on captured keys, swallowing them would leave the user with dead keys. Win+← passes
    // for the same reason, unchanged as Control+←.
    e.setAppRunning(false);
    e.setCapture(true);
    t.expectEvents("Dovrane app down: Win+← and ↓ pass",
                   joined({t.press(e, KeyCode::left, ctrl), t.press(e, KeyCode::down, none)}),
                   {down(KeyCode::left, ctrl), up(KeyCode::left, ctrl), down(KeyCode::down, none),
                    up(KeyCode::down, none)},
                   true);
    t.expectEffects("…and tell the app nothing", {});
    // Later blocks rely on this, among them the Run box check, which needs the app running.
    e.setAppRunning(true);
}

void windowsOff(SelfTest& t, KeyEngine& e) {
    // The app is running again, so it is the missing window settings that let Win+← through, not a
    // stopped app.
    e.configure({pcStyle(), false, std::nullopt, std::nullopt});
    t.expectEvents("Windows off: Win+← passes", t.press(e, KeyCode::left, ctrl),
                   {down(KeyCode::left, ctrl), up(KeyCode::left, ctrl)}, true);
    t.expectEffects("…and tells the app nothing", {});
}

// MARK: - Blocks 9 to 12: extras

void extrasOn(SelfTest& t, KeyEngine& e) {
    e.configure({pcStyle(), false, std::nullopt, ExtrasPrefs()});
    t.expectEvents("Extras on: Win+R is swallowed", t.press(e, KeyCode::r, ctrl),
                   times(2, swallowed), false);
    t.expectEffects("…and opens the Run box", {builtin(KeyAction::runBox)});

    // Two fallbacks differ here. The Run box needs the app, so Win+R turns into Spotlight's
    // shortcut; clipboard history is the helper's own, so Win+V keeps its effect.
    e.setAppRunning(false);
    t.press(e, KeyCode::r, ctrl);
    t.expectEffects("Dovrane app down: Win+R falls back to Spotlight",
                    {outputKey(KeyCode::space, cmd)});
    t.expectEvents("…while Win+V is swallowed", t.press(e, KeyCode::v, ctrl), times(2, swallowed),
                   false);
    t.expectEffects("…and still opens clipboard history (the helper's own)",
                    {builtin(KeyAction::clipboard)});
    e.setAppRunning(true);
}

void clipboardKeyOff(SelfTest& t, KeyEngine& e) {
    e.configure({pcStyle(), false, std::nullopt, withoutClipboardKey()});
    // Win+V and Ctrl+V are the same key event here. With the clipboard shortcut off, the ordinary
    // Ctrl+V translation shows through: v with ctrl becomes v with cmd.
    t.expectEvents("Win+V switched off: it pastes", t.press(e, KeyCode::v, ctrl),
                   {down(KeyCode::v, cmd), up(KeyCode::v, cmd)}, true);
}

void altMenu(SelfTest& t, KeyEngine& e) {
    e.configure({pcStyle(), false, std::nullopt, ExtrasPrefs()});
    t.expectEvents(
        "a lone Alt passes",
        {t.feed(e, flagsChanged, leftOptionKey, alt), t.feed(e, flagsChanged, leftOptionKey, none)},
        {flags(leftOptionKey, alt), flags(leftOptionKey, none)}, true);
    // The effects are taken by hand because only the kind of effect is tested, not what a LoneAlt
    // carries. The size test must come first, since front() on an empty vector is undefined.
    const Effects lone = t.takeRecorded();
    t.expectValues("…and asks for the menu bar",
                   lone.size() == 1 && std::holds_alternative<KeyRouter::LoneAlt>(lone.front()),
                   lone);

    // The Switcher is off in this configuration, so this shows that any Tab between Alt down and
    // Alt up spoils the lone tap, even one no switcher takes.
    t.feed(e, flagsChanged, leftOptionKey, alt);
    t.feed(e, keyDown, KeyCode::tab, alt);
    t.feed(e, keyUp, KeyCode::tab, alt);
    t.feed(e, flagsChanged, leftOptionKey, none);
    t.expectNoLoneAlt("Alt+Tab doesn't focus the menu bar");

    t.feed(e, flagsChanged, leftOptionKey, alt);
    // If the event can't be made, no click is fed and the Alt press counts as a lone one, so the
    // check below fails instead of passing without having tested anything.
    if (auto click = mac::CGEventCreateMouseEvent(std::nullopt, mac::CGEventType::leftMouseDown,
                                                  {0, 0}, 0)) {
        // The tag is set by hand because this event doesn't go through feed(). The engine uses it
        // to tell the self-test's events from real input. The click goes straight to the engine
        // and is not posted, so nothing on the screen is clicked.
        mac::CGEventSetIntegerValueField(*click, mac::kCGEventSourceUserData, EventTag::selfTest);
        e.handle(mac::CGEventType::leftMouseDown, *click);
    }
    t.feed(e, flagsChanged, leftOptionKey, none);
    t.expectNoLoneAlt("Alt+click doesn't focus the menu bar");

    t.feed(e, flagsChanged, leftOptionKey, alt);
    t.expectPointerOn("clicks and scrolls are listened to while Alt is down", e);
    t.feed(e, flagsChanged, leftOptionKey, none);
    // Holding Alt with nothing pressed in between is itself a lone Alt. Its effect is dropped
    // here, or it would turn up beside the one effect wanted from PrtScn below.
    t.takeRecorded();
    t.expectPointerOff("…and not once Alt is released", e);

    // Only where Finder runs: its app menu is what a lone Alt would open.
    if (const auto finder = t.outside().firstRunning("com.apple.finder")) {
        const auto target = t.outside().menuBarTarget(*finder);
        const auto actions = target ? t.outside().actionNames(target->first) : std::nullopt;
        // The order guards the dereferences: the target and the action list are each tested before
        // they are read. Finder must both be given AXPress as the action and list it among those
        // its menu item supports.
        const bool ok = target && target->second == "AXPress" && actions &&
                        std::ranges::find(*actions, "AXPress") != actions->end();
        t.expectDetailed("Alt alone's target, Finder's app menu, can be pressed (not pressed here)",
                         ok, [&] {
                             std::string names = "[";
                             // The string starts as "[", of size 1, so the first name gets no
                             // comma and later ones do: AXPress and AXCancel give "[AXPress,
                             // AXCancel". An unreadable list shows as empty brackets.
                             for (const auto& name : actions.value_or(std::vector<std::string>{}))
                                 names += (names.size() > 1 ? ", " : "") + name;
                             return " (got " + (target ? target->second : std::string("nothing")) +
                                    ", actions " + names + "])";
                         });
    }

    // A PC keyboard's PrtScn key reaches macOS as F13, so that is the key fed.
    t.expectEvents("PrtScn is swallowed", t.press(e, KeyCode::f13, none), times(2, swallowed),
                   false);
    // The 3 key copies the whole screen, where Win+Shift+S in block 1 asks for 4, which lets the
    // user select an area.
    t.expectEffects("…and copies the screen", {outputKey(KeyCode::three, ctrl | cmd | shift)});
}

void extrasOff(SelfTest& t, KeyEngine& e) {
    e.configure({pcStyle(), false, std::nullopt, std::nullopt});
    t.press(e, KeyCode::r, ctrl);
    t.expectEffects("Extras off: Win+R opens Spotlight", {outputKey(KeyCode::space, cmd)});
    t.feed(e, flagsChanged, leftOptionKey, alt);
    t.feed(e, flagsChanged, leftOptionKey, none);
    t.expectEffects("…and a lone Alt does nothing", {});
    t.feed(e, flagsChanged, leftOptionKey, alt);
    // Read while Alt is still held, since the tap being off after the release would prove nothing.
    // The value is kept so that Alt is released before the check is reported and no modifier stays
    // down for the next block.
    const bool watching = e.watchingPointer();
    t.feed(e, flagsChanged, leftOptionKey, none);
    t.expect("…nor turns on the pointer tap", !watching);
}

// MARK: - Block 13: the user's own settings

void userPrefs(SelfTest& t, KeyEngine& e) {
    e.setFrontmost("com.apple.Safari");
    const Prefs prefs = t.applyUserPrefs(e);
    // Only failures counted after this point bring up the hint below; those of earlier blocks say
    // nothing about the user's settings.
    const int before = t.failures();
    t.expectEvents("your prefs: Win+L is swallowed", t.press(e, KeyCode::l, ctrl),
                   times(2, swallowed), false);
    t.expectEffects("Win+L locks", {builtin(KeyAction::lockScreen)});
    // With the Mac layout (a fresh install's, or nothing saved) Win+L is
    // plain Control+L: say which setting these checks need.
    if (t.failures() != before && !prefs.keyboard.pcStyle()) {
        const std::string where =
            "\"prefs\" of " + std::string(KeysBridge::appID) + ", saved by Dovrane's settings";
        const auto& saved = t.outside().prefsSaved;
        // prefsSaved may be unset, and calling an empty std::function throws, so it is tested
        // first. When it is unset, the second message names the layout that was loaded.
        if (saved && !saved())
            t.outside().print("     no settings are saved: these checks need the keyboard layout "
                              "\"pcStyle\" in " +
                              where);
        else
            t.outside().print("     the saved keyboard layout is \"" +
                              std::string(rawValue(prefs.keyboard.layout)) +
                              "\": these checks need \"pcStyle\" (" + where + ")");
    }
    // Puts back the front app the other blocks assume; the user's settings stay in the engine
    // until the next configure().
    e.setFrontmost(selfTestApp);
}

// MARK: - Block 14: stopping mid-chord

void stopMidChord(SelfTest& t, KeyEngine& e) {
    // Replaces the user's settings, so the result of this block doesn't depend on them.
    e.configure({pcStyle(), false, std::nullopt, std::nullopt});
    // Only the key-down is fed, which leaves the engine holding a translated Cmd+C for
    // releaseOutstanding() to lift.
    t.expectEvents("keyboard Ctrl+C becomes Cmd+C", {t.feed(e, keyDown, KeyCode::c, ctrl)},
                   {down(KeyCode::c, cmd, "c")}, false);
    // The router lifts what it holds with the modifiers it is releasing to,
    // none: a key-up that still carried Command would leave the app seeing
    // Command held. (The same call releases keys when the engine stops.)
    const auto release = e.releaseOutstanding();
    t.expectKeys("stopping mid-chord lifts the held Cmd+C",
                 release.keys == std::vector<KeyRouter::Event>{{keyUp, {KeyCode::c, none}}},
                 release.keys);
    // Once released, the press is forgotten: c up with ctrl comes back with ctrl. In block 1 the
    // key-up of a press still held came back with Command instead.
    t.expectEvents("the late key-up passes as it is", {t.feed(e, keyUp, KeyCode::c, ctrl)},
                   {up(KeyCode::c, ctrl)}, true);
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Moving a block changes the state the later ones start from, such as the front app or
// whether the app runs.
const std::vector<SelfTest::Block>& SelfTest::blocks() {
    static const std::vector<Block> all{
        {"own and other processes' events, Win and Alt shortcuts", ownAndOthersEvents},
        {"the Mac layout", macLayout},
        {"Alt+Tab and the switcher", altTab},
        {"all off in one app, switcher on", allOffWithSwitcher},
        {"all off in one app", allOffShortcuts},
        {"one rule off in one app", oneRuleOff},
        {"window shortcuts and keyboard capture", windowsOn},
        {"window shortcuts off", windowsOff},
        {"extras on", extrasOn},
        {"clipboard key off", clipboardKeyOff},
        {"lone Alt and PrtScn", altMenu},
        {"extras off", extrasOff},
        {"the user's own settings", userPrefs},
        {"stopping mid-chord", stopMidChord},
    };
    return all;
}

} // namespace dovrane::keys
