/*
 * Tests the key engine from inside the process and prints the outcome of its checks, then PASS or
 * FAIL. `run` starts with the preconditions, then lets blocks of checks hand made-up events
 * straight to a live engine and compare what comes back and which effects were recorded. Only when
 * these pass does it launch copies of its own executable, time the router and, if asked, watch for
 * a real key press. The checks share a failure count and an effect recorder that some of them
 * empty, so their order matters. Processes, clocks and taps are reached through `Outside`.
 */
#include "SelfTest.h"

#include "DovraneKit/WindowsDefaults.h"
#include "Helper.h"
#include "Log.h"
#include "mac/Application.h"
#include "mac/Bundle.h"
#include "mac/Clock.h"
#include "mac/Connection.h"
#include "mac/EventTaps.h"
#include "mac/RunLoop.h"
#include "mac/Workspace.h"

#include <QString>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <unistd.h>

namespace dovrane::keys {

namespace {

using mac::CGEventType;

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIx64, value);
    return text;
}

std::string strokeText(std::uint16_t key, Mods mods) {
    return std::to_string(key) + " mods 0x" + hex(mods.rawValue());
}

std::string boolText(bool b) {
    return b ? "true" : "false";
}

template <typename T, typename Describe>
std::string listText(const std::vector<T>& items, Describe describe) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += describe(items[i]);
    }
    return out + "]";
}

// The branch is picked at compile time from the alternative's type. The last `else` takes whatever
// has no branch of its own and reads `action` from it, so a new kind of output needs its branch
// above that.
std::string outputText(const KeyRule::Output& output) {
    return std::visit(
        [](const auto& o) -> std::string {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, KeyRule::Key>)
                return "key " + strokeText(o.code, o.mods);
            else if constexpr (std::is_same_v<T, KeyRule::Keys>)
                return "keys " + listText(o.strokes, [](const KeyStroke& s) {
                           return strokeText(s.key, s.mods);
                       });
            else if constexpr (std::is_same_v<T, KeyRule::OpenApp>)
                return "openApp " + o.app;
            else if constexpr (std::is_same_v<T, KeyRule::Shell>)
                return "shell " + o.command;
            else if constexpr (std::is_same_v<T, KeyRule::Builtin>)
                return "builtin " + std::string(rawValue(o.action));
            else
                return "window " + std::string(rawValue(o.action));
        },
        output);
}

std::string captureText(const CaptureKey& key) {
    return std::visit(
        [](const auto& k) -> std::string {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, capturekey::Arrow>)
                return "arrow " + std::string(rawValue(k.arrow)) + ", fine " + boolText(k.fine);
            else if constexpr (std::is_same_v<T, capturekey::Commit>)
                return "commit";
            else if constexpr (std::is_same_v<T, capturekey::Cancel>)
                return "cancel";
            else
                return "ended";
        },
        key);
}

std::string kindText(KeyRouter::Kind kind) {
    switch (kind) {
    case KeyRouter::Kind::keyDown:
        return "keyDown";
    case KeyRouter::Kind::keyUp:
        return "keyUp";
    case KeyRouter::Kind::flagsChanged:
        break;
    }
    return "flagsChanged";
}

/// As a string literal: quoted, with quotes, backslashes and control
/// characters escaped.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[12];
                std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

/// The probe's seconds as a whole number; what cannot be one is shown as
/// it prints.
std::string wholeSeconds(double seconds) {
    // The limit sits just under the largest signed 64-bit value, about 9.22e18, as converting a
    // larger double is undefined. The cast drops the fraction, so 2.9 reads "2"; infinity goes to
    // `%g` and reads "inf".
    if (std::isfinite(seconds) && seconds < 9.2e18)
        return std::to_string(static_cast<std::int64_t>(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace

// MARK: - Seen

SelfTest::Seen SelfTest::Seen::of(const mac::CGEvent& event) {
    const std::u16string units = mac::CGEventKeyboardGetUnicodeString(event, 4);
    return {mac::CGEventGetType(event),
            static_cast<std::uint16_t>(
                mac::CGEventGetIntegerValueField(event, mac::kCGKeyboardEventKeycode)),
            Mods::fromCGFlags(mac::CGEventGetFlags(event)),
            QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString()};
}

// An empty entry means that no event came back. A key-up of key 9 with modifier value 0 and no
// characters reads "up 9 mods 0x0".
std::string SelfTest::describe(const std::optional<Seen>& seen) {
    if (!seen)
        return "swallowed";
    std::string out = seen->type == CGEventType::keyDown ? "down"
                      : seen->type == CGEventType::keyUp ? "up"
                                                         : "flags";
    out += " " + strokeText(seen->key, seen->mods);
    if (!seen->chars.empty())
        out += " \"" + seen->chars + "\"";
    return out;
}

std::string SelfTest::describe(const KeyRouter::Effect& effect) {
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, KeyRouter::Output>)
                return "output(" + outputText(e.output) + ")";
            else if constexpr (std::is_same_v<T, KeyRouter::FocusButton>)
                return "focusButton(" + std::to_string(e.position) + ")";
            else if constexpr (std::is_same_v<T, KeyRouter::Switcher>)
                return "switcher(" + std::string(rawValue(e.event)) + ", " + boolText(e.backwards) +
                       ")";
            else if constexpr (std::is_same_v<T, KeyRouter::Captured>)
                return "captured(" + captureText(e.key) + ")";
            else if constexpr (std::is_same_v<T, KeyRouter::LoneAlt>)
                return "loneAlt(" + std::to_string(e.pressedAt) + ")";
            else
                return "startMenu";
        },
        effect);
}

// The member functions named `describe` hide this one inside the class, so `expectKeys` has to
// call it as `keys::describe`.
std::string describe(const std::vector<KeyRouter::Event>& events) {
    return listText(events, [](const KeyRouter::Event& e) {
        return "(" + kindText(e.kind) + ", " + strokeText(e.key.key, e.key.mods) + ")";
    });
}

// MARK: - The run

SelfTest::SelfTest(Outside outside)
    : outside_(std::move(outside)) {}

// Gives the blocks a running engine in a known state: front app, PC-style layout and current
// characters are set before `start`, so the tap never runs on an unconfigured engine. On refusal
// it prints the reason and returns null, which `run` turns into a result of 1.
std::unique_ptr<KeyEngine> SelfTest::startEngine() {
    auto engine = std::make_unique<KeyEngine>(true, outside_.engine);
    // The callback holds a bare `this`, so the engine must not outlive the test object.
    engine->onEffect = [this](const KeyRouter::Effect& effect) { record(effect); };
    engine->setFrontmost(std::string(frontApp));
    KeyboardPrefs pcStyle;
    pcStyle.layout = KeyboardLayout::pcStyle;
    engine->configure({pcStyle, false, std::nullopt, std::nullopt});
    // Rewritten events carry the characters of the current layout.
    engine->refreshLayout();
    if (!engine->start()) {
        outside_.print("FAIL: macOS refused the event tap");
        return nullptr;
    }
    return engine;
}

// Gives 0 on a pass and 1 on a failed check or precondition. An unmet precondition returns at once
// with its own message, since the later checks would then fail for that reason and not for their
// own.
int SelfTest::run(double seconds) {
    // Without a simulated Mac every macOS call says no, Accessibility too.
    if (outside_.unreachable) {
        if (const auto why = outside_.unreachable()) {
            outside_.print("FAIL: no Mac to test on: " + *why);
            return 1;
        }
    }
    if (!outside_.trusted()) {
        outside_.print("FAIL: not trusted for Accessibility, can't create the tap");
        return 1;
    }
    auto engine = startEngine();
    if (!engine)
        return 1;
    // One engine serves the blocks in turn, so the front app or settings that a block leaves
    // behind are still there for the next.
    for (const Block& block : blocks())
        block.run(*this, *engine);
    // The router holds nothing afterwards, so stopping posts nothing.
    engine->releaseOutstanding();
    engine->stop();
    engine.reset();
    if (failures_ != 0) {
        outside_.print("FAIL: " + std::to_string(failures_) +
                       " check(s); stopped before launching copies of itself");
        return 1;
    }

    checkCopy("a copy not started by launchd exits", std::nullopt, "not started by launchd");
    // The next copy must find this process as the copy that already runs.
    outside_.registerApplication();
    checkCopy("a second launchd copy exits while one runs", std::string(keysID), "already running");
    timeRouter();
    if (seconds > 0)
        probePhysicalKey(seconds);

    // Only the two copies can have added failures since the count was last tested; timing and the
    // probe just print.
    if (failures_ != 0) {
        outside_.print("FAIL: " + std::to_string(failures_) + " check(s)");
        return 1;
    }
    outside_.print("PASS");
    return 0;
}

// MARK: - Feeding

std::optional<SelfTest::Seen> SelfTest::feed(KeyEngine& engine, KeyRouter::Kind kind,
                                             std::uint16_t code, Mods mods, Origin origin) {
    // Builds an event, marks its origin and hands it to `handle` directly, so the made-up event
    // itself isn't posted to the system. The source state lets a caller imitate the hardware
    // (`hidState`) or a private sender.
    const auto source =
        mac::CGEventSourceCreate(origin.hidState ? mac::CGEventSourceStateID::hidSystemState
                                                 : mac::CGEventSourceStateID::privateState);
    auto event = mac::CGEventCreateKeyboardEvent(source, code, kind != KeyRouter::Kind::keyUp);
    if (!event)
        return std::nullopt;
    // The create call makes only key-down and key-up events, so a modifier change is made as a
    // key-down and then given its type.
    if (kind == KeyRouter::Kind::flagsChanged)
        mac::CGEventSetType(*event, CGEventType::flagsChanged);
    // Set after creation, so the caller's modifiers replace those the event took from its source.
    mac::CGEventSetFlags(*event, mods.cgFlags());
    mac::CGEventSetIntegerValueField(*event, mac::kCGEventSourceUserData, origin.tag);
    mac::CGEventSetIntegerValueField(*event, mac::kCGEventSourceUnixProcessID, origin.pid);
    const auto back = engine.handle(mac::CGEventGetType(*event), *event);
    if (!back)
        return std::nullopt;
    return Seen::of(*back);
}

SelfTest::Seens SelfTest::press(KeyEngine& engine, std::uint16_t code, Mods mods, Origin origin) {
    Seens seen;
    seen.push_back(feed(engine, KeyRouter::Kind::keyDown, code, mods, origin));
    seen.push_back(feed(engine, KeyRouter::Kind::keyUp, code, mods, origin));
    return seen;
}

// Plays a whole chord: modifier down, a down and up for each entry of `tabs`, Escape if wanted,
// modifier up. Two tabs and Escape give 1 + 4 + 2 + 1 = 8 results in that order, and an expected
// list has to match them entry by entry.
SelfTest::Seens SelfTest::altChord(KeyEngine& engine, const std::vector<Mods>& tabs, bool escape,
                                   std::uint16_t modifierKey, Mods chord) {
    using enum KeyRouter::Kind;
    Seens seen;
    seen.push_back(feed(engine, flagsChanged, modifierKey, chord));
    // Each Tab carries the modifiers of its own entry, not `chord`, so one chord can mix tabs with
    // and without Shift.
    for (const Mods tab : tabs) {
        seen.push_back(feed(engine, keyDown, KeyCode::tab, tab));
        seen.push_back(feed(engine, keyUp, KeyCode::tab, tab));
    }
    if (escape) {
        seen.push_back(feed(engine, keyDown, KeyCode::escape, chord));
        seen.push_back(feed(engine, keyUp, KeyCode::escape, chord));
    }
    // Empty modifiers make this event the release that ends the chord.
    seen.push_back(feed(engine, flagsChanged, modifierKey, {}));
    return seen;
}

// Answers come in the order of `configs`. The engine keeps the front app and settings of the last
// entry, so a check that needs others must set them again.
std::vector<bool> SelfTest::altTabResults(KeyEngine& engine,
                                          const std::vector<AltTabConfig>& configs) {
    std::vector<bool> results;
    for (const AltTabConfig& config : configs) {
        engine.setFrontmost(config.front);
        engine.configure({config.keyboard, config.switcher, std::nullopt, std::nullopt});
        results.push_back(engine.altTabInForce());
    }
    return results;
}

// Replaces the engine's test settings with the loaded ones and returns the same values, from which
// a caller can work out what to expect.
Prefs SelfTest::applyUserPrefs(KeyEngine& engine) {
    Prefs prefs = outside_.loadPrefs();
    engine.configure(keySettings(prefs));
    return prefs;
}

// MARK: - Recorder

void SelfTest::record(const KeyRouter::Effect& effect) {
    // The lock, taken here and in `takeRecorded`, allows effects to arrive on another thread than
    // the one that runs the checks.
    std::lock_guard guard(recorderLock_);
    recorded_.push_back(effect);
}

std::vector<KeyRouter::Effect> SelfTest::takeRecorded() {
    std::lock_guard guard(recorderLock_);
    // Reading empties the list in the same locked step, so an effect lands either in this result
    // or in a later one, never in both.
    return std::exchange(recorded_, {});
}

// MARK: - Checks

void SelfTest::line(bool ok, std::string_view name, std::string_view detail) {
    if (!ok)
        ++failures_;
    outside_.print((ok ? "ok   " : "FAIL ") + std::string(name) + std::string(detail));
}

// Entries are compared by position, swallowed ones included. `ignoringChars` clears the characters
// in a copy of `got` only, so `want` has to be written without characters.
void SelfTest::expectEvents(std::string_view name, const Seens& got, const Seens& want,
                            bool ignoringChars) {
    Seens seen = got;
    if (ignoringChars) {
        for (auto& s : seen)
            if (s)
                s->chars.clear();
    }
    const bool ok = seen == want;
    line(ok, name);
    if (!ok) {
        const auto text = [](const std::optional<Seen>& s) { return describe(s); };
        std::string wantList = listText(want, text), gotList = listText(seen, text);
        outside_.print("     want " + wantList);
        outside_.print("     got  " + gotList);
    }
}

// Takes what was recorded since the last take and compares it in order. An empty `want` thus
// checks that nothing happened, and effects left over from an earlier step make this check fail.
void SelfTest::expectEffects(std::string_view name, const std::vector<KeyRouter::Effect>& want) {
    const auto got = takeRecorded();
    const bool ok = got == want;
    line(ok, name,
         ok ? "" : " (got " + listText(got, [](const auto& e) { return describe(e); }) + ")");
}

void SelfTest::expect(std::string_view name, bool ok) {
    line(ok, name);
}

void SelfTest::expectValues(std::string_view name, bool ok, const std::vector<bool>& got) {
    line(ok, name, ok ? "" : " (got " + listText(got, boolText) + ")");
}

// Unlike `expectEffects`, this leaves the recorder alone: the caller has taken the effects and
// judged them, and `got` serves only the message on failure.
void SelfTest::expectValues(std::string_view name, bool ok,
                            const std::vector<KeyRouter::Effect>& got) {
    line(ok, name,
         ok ? "" : " (got " + listText(got, [](const auto& e) { return describe(e); }) + ")");
}

// Empties the recorder like `expectEffects` but accepts other effects; an empty record passes.
void SelfTest::expectNoLoneAlt(std::string_view name) {
    const auto got = takeRecorded();
    const bool ok = std::ranges::none_of(
        got, [](const auto& e) { return std::holds_alternative<KeyRouter::LoneAlt>(e); });
    line(ok, name,
         ok ? "" : " (got " + listText(got, [](const auto& e) { return describe(e); }) + ")");
}

bool SelfTest::pointerBecomes(KeyEngine& engine, bool on) {
    // The engine switches its pointer tap on the tap thread, after the fact.
    const auto holds = [&] {
        // An engine without a pointer tap counts as off, so waiting for off succeeds at once when
        // there is none.
        const auto& pointer = engine.pointer();
        const bool enabled = pointer && outside_.engine.tapIsEnabled(pointer);
        return enabled == on;
    };
    const double deadline = outside_.now() + 2.0;
    // Looks about every 10 ms for up to 2 s while the main loop runs. The `holds()` after the loop
    // decides, so a switch made during the last step still counts.
    while (!holds() && outside_.now() < deadline)
        outside_.runMainLoop(0.01);
    return holds();
}

void SelfTest::expectPointerOn(std::string_view name, KeyEngine& engine) {
    line(pointerBecomes(engine, true), name);
}

void SelfTest::expectPointerOff(std::string_view name, KeyEngine& engine) {
    line(pointerBecomes(engine, false), name);
}

// `detail` is called only on failure, so its text isn't built for a check that passes.
void SelfTest::expectDetailed(std::string_view name, bool ok,
                              const std::function<std::string()>& detail) {
    line(ok, name, ok ? "" : detail());
}

void SelfTest::expectKeys(std::string_view name, bool ok,
                          const std::vector<KeyRouter::Event>& got) {
    line(ok, name, ok ? "" : " (got " + keys::describe(got) + ")");
}

// MARK: - Copies of itself

void SelfTest::checkCopy(std::string_view name, std::optional<std::string> serviceName,
                         std::string_view phrase) {
    // Runs a copy with a prepared environment and judges how it ended: a normal exit, status 0 and
    // `phrase` in its standard error must all hold, so a copy that quits for another reason fails
    // too.
    mac::Environment environment = outside_.environment();
    // The name is removed when none is wanted, since this process may have inherited one and would
    // pass it on to the copy.
    if (serviceName)
        environment["XPC_SERVICE_NAME"] = *serviceName;
    else
        environment.erase("XPC_SERVICE_NAME");
    environment["DOVRANE_SELF_TEST_CHILD"] = "1";
    // The copy's system-log lines then show on its standard error too.
    environment["OS_ACTIVITY_DT_MODE"] = "1";

    const Launched launched = outside_.launchCopy(environment);
    if (!launched.copy) {
        // Counted here because this path prints its own line and doesn't go through `line`.
        ++failures_;
        outside_.print("FAIL " + std::string(name) + " (couldn't launch: " + launched.error + ")");
        return;
    }
    const Copy& copy = *launched.copy;
    const double deadline = outside_.now() + outside_.copyTimeLimit;
    while (copy.isRunning() && outside_.now() < deadline)
        outside_.runMainLoop(0.05);
    // A copy still alive at the deadline is terminated first, because the wait below takes no time
    // limit.
    if (copy.isRunning())
        copy.terminate();
    const mac::ProcessResult result = copy.waitUntilExit();
    const std::string said = QString::fromUtf8(result.standardError.data(),
                                               static_cast<qsizetype>(result.standardError.size()))
                                 .toStdString();
    const bool ok = result.reason == mac::ProcessResult::Reason::exit && result.status == 0 &&
                    said.find(phrase) != std::string::npos;
    line(ok, name,
         ok ? "" : " (status " + std::to_string(result.status) + ", said " + literal(said) + ")");
}

// MARK: - Router timing

void SelfTest::timeRouter() {
    using Stroke = std::pair<std::uint16_t, Mods>;
    // Times two stroke lists under two front apps and prints four figures. They are information
    // only: no speed makes the run fail.
    std::vector<Stroke> letters;
    for (const std::uint16_t code : {KeyCode::v, KeyCode::x, KeyCode::z, KeyCode::a, KeyCode::s,
                                     KeyCode::e, KeyCode::d, KeyCode::t, KeyCode::space}) {
        letters.emplace_back(code, Mods());
        letters.emplace_back(code, Mods::leftShift);
    }
    const std::vector<Stroke> shortcuts{{KeyCode::c, Mods::leftControl},
                                        {KeyCode::v, Mods::leftControl},
                                        {KeyCode::home, Mods()},
                                        {KeyCode::left, Mods::leftCommand},
                                        {KeyCode::l, Mods::leftControl}};
    const std::pair<std::string_view, const std::vector<Stroke>*> lists[] = {
        {"plain letters", &letters}, {"shortcuts", &shortcuts}};
    constexpr int events = 200'000;
    for (const auto& [listName, strokes] : lists) {
        for (const std::string_view app : {"com.apple.Safari", "com.apple.Terminal"}) {
            // A fresh router for each pairing, built before the clock starts, so neither set-up
            // time nor state from the previous pairing enters the figure.
            KeyRouter router(AppRules(WindowsDefaults::rules(), WindowsDefaults::modifierRemaps(),
                                      std::string(app)));
            const double start = outside_.uptime();
            for (int j = 0; j < events; ++j) {
                // Halving `j` gives a key-down and its key-up the same stroke: 0 and 1 take stroke
                // 0, 2 and 3 take stroke 1. With the 18 letter strokes, 36 wraps round to stroke
                // 0. Even numbers press and odd ones release, so each press is followed by its
                // release.
                const auto& [code, mods] =
                    (*strokes)[static_cast<std::size_t>(j / 2) % strokes->size()];
                router.handle(j % 2 == 0 ? KeyRouter::Kind::keyDown : KeyRouter::Kind::keyUp, code,
                              mods, false, j);
            }
            // Seconds become nanoseconds spread over 200,000 events: a run of 0.02 s comes to 100
            // ns per event.
            const double perEvent = (outside_.uptime() - start) * 1e9 / double(events);
            char text[160];
            std::snprintf(text, sizeof text, "info router, %.*s in %.*s: %.0f ns per event",
                          static_cast<int>(listName.size()), listName.data(),
                          static_cast<int>(app.size()), app.data(), perEvent);
            outside_.print(text);
        }
    }
}

// MARK: - Physical-key probe

void SelfTest::probePhysicalKey(double seconds) {
    // Waits for one key event and prints the process and source state it names. A timeout or a
    // refused tap is reported too but doesn't count as a failure.
    outside_.print("info press any key within " + wholeSeconds(seconds) +
                   " s to log what a physical key event carries\u2026");
    struct Probe {
        std::int64_t pid = 0;
        std::int64_t state = 0;
        bool waiting = true;
    };
    // Shared with the callback, which runs on the main run loop.
    auto probe = std::make_shared<Probe>();
    // The callback keeps its own share of `probe`, so the data stays alive for as long as the tap
    // holds the callback, even after this function returns.
    const auto callback = [probe](CGEventType, mac::CGEvent event) -> std::optional<mac::CGEvent> {
        // Events with a tag in their user data, such as `feed` can set, are passed over; an
        // untagged one is taken for a physical key. `waiting` keeps the first and ignores those
        // after it.
        if (mac::CGEventGetIntegerValueField(event, mac::kCGEventSourceUserData) == 0 &&
            probe->waiting) {
            probe->pid = mac::CGEventGetIntegerValueField(event, mac::kCGEventSourceUnixProcessID);
            probe->state = mac::CGEventGetIntegerValueField(event, mac::kCGEventSourceStateID);
            probe->waiting = false;
        }
        return event;
    };
    // Listen-only, so the tap can't change or hold back what the user types. `flagsChanged` is in
    // the mask so that a modifier pressed alone ends the wait too.
    const auto tap = outside_.engine.createTap(
        mac::kCGTailAppendEventTap, mac::kCGEventTapOptionListenOnly,
        mac::CGEventMaskBit(CGEventType::keyDown) | mac::CGEventMaskBit(CGEventType::flagsChanged),
        callback);
    if (!tap) {
        outside_.print("info couldn't create the listen-only tap");
        return;
    }
    outside_.addToMainRunLoop(tap);
    const double deadline = outside_.now() + seconds;
    // The callback runs only while the main loop does, so the wait has to run the loop in short
    // steps instead of sleeping.
    while (probe->waiting && outside_.now() < deadline)
        outside_.runMainLoop(0.05);
    // Reached after a key and after a timeout alike, so the tap doesn't stay behind when the probe
    // ends.
    outside_.engine.enableTap(tap, false);
    outside_.engine.invalidateTap(tap);
    if (probe->waiting) {
        outside_.print("info no physical key pressed");
        return;
    }
    outside_.print("info physical key event: source pid " + std::to_string(probe->pid) +
                   ", source state " + std::to_string(probe->state) + " (hidSystemState = 1)");
}

// MARK: - Platform calls

SelfTest::Outside SelfTest::Outside::system() {
    Outside o;
    // `std::endl` flushes, so a line shows before a long step that follows it.
    o.print = [](std::string_view text) { std::cout << text << std::endl; };
    o.trusted = [] { return mac::AXIsProcessTrusted(); };
    o.engine = KeyEngine::Outside::system();
    o.loadPrefs = [] { return readSettings(Helper::Outside::system()).prefs; };
    o.prefsSaved = [] { return Helper::Outside::system().storedPrefs().has_value(); };
    o.unreachable = [] { return mac::unreachable(); };
    o.ownPid = [] { return static_cast<mac::pid_t>(::getpid()); };
    o.firstRunning = [](std::string_view bundleID) -> std::optional<mac::pid_t> {
        const auto apps = mac::NSRunningApplication::runningApplications(bundleID);
        if (apps.empty())
            return std::nullopt;
        return apps.front().processIdentifier;
    };
    o.menuBarTarget = [](mac::pid_t pid) {
        // Made on the first call and kept for the life of the process. `menuBarTarget` only
        // chooses an element and an action, so no menu opens here.
        static MenuPress menus(mac::systemScheduler());
        return menus.menuBarTarget(pid);
    };
    o.actionNames = [](const mac::AXUIElement& element) -> std::optional<std::vector<std::string>> {
        std::vector<std::string> names;
        if (mac::AXUIElementCopyActionNames(element, names) != mac::kAXErrorSuccess)
            return std::nullopt;
        return names;
    };
    o.environment = [] { return mac::currentEnvironment(); };
    // The child runs the same executable. Its standard output is dropped and its standard error
    // kept, which is where `checkCopy` looks for the phrase.
    o.launchCopy = [](const mac::Environment& environment) {
        mac::LaunchSpec launch(mac::Bundle::main().executablePath());
        launch.environment = environment;
        launch.standardOutput = mac::stream::NullDevice{};
        launch.standardError = mac::stream::Capture{};
        auto started = mac::ChildProcess::start(launch);
        if (!started.process)
            return Launched{std::nullopt, started.error};
        auto process = started.process;
        // The three functions each hold `process`, so the child's handle lives as long as the
        // `Copy` does.
        return Launched{Copy{[process] { return process->isRunning(); },
                             [process] { process->terminate(); },
                             [process] { return process->waitUntilExit(); }},
                        {}};
    };
    o.registerApplication = [] { mac::NSApplication::shared(); };
    // A steady clock, so a change of the wall clock can't stretch or cut short the deadlines.
    o.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    o.runMainLoop = [](double seconds) { mac::RunLoop::main().runFor(seconds); };
    o.uptime = [] { return mac::systemClock().uptime(); };
    // Adds the source to the calling thread's loop, so this has to be called on the main thread;
    // otherwise `runMainLoop` wouldn't serve the tap.
    o.addToMainRunLoop = [](const mac::CFMachPortRef& tap) {
        mac::CFRunLoopAddSource(mac::RunLoop::current(), mac::CFMachPortCreateRunLoopSource(tap),
                                mac::RunLoopMode::common);
    };
    return o;
}

} // namespace dovrane::keys
