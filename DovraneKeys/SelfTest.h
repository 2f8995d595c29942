#pragma once

// `DovraneKeys --self-test [seconds]`: checks on the user's own Mac, without
// disturbing it, that the helper's keyboard path works end to end. It builds
// a key engine of its own in self-test mode with the real taps installed,
// but never posts an event: it makes synthetic key events with its own tags,
// hands them straight to `KeyEngine::handle`, and compares what comes back
// and which effects the router handed out (recorded, never performed) with
// what each check expects. Real keys typed meanwhile carry no self-test tag,
// so the engine's hardware filter lets them through untouched.
//
// After the in-process checks (SelfTestChecks.cpp) come two copies of the
// helper that its start-up guards must stop, the router's timing, and with a
// number of seconds a probe of what a physical key event carries. One line
// per check and a summary go to standard output; the run answers the exit
// status.
//
// One object per run, made by the command-line mode. Main thread only, but
// for the recorder, which the engine calls on whichever thread handles an
// event.

#include "DovraneKit/KeyRouter.h"
#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/Prefs.h"
#include "KeyEngine.h"
#include "MenuPress.h"
#include "mac/Accessibility.h"
#include "mac/Process.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovrane::keys {

/// Who made an event the self-test feeds: by default the self-test itself,
/// from the HID system state with pid 0, as a hardware key would come.
struct EventOrigin {
    std::int64_t tag = EventTag::selfTest;
    bool hidState = true;
    mac::pid_t pid = 0;
};

class SelfTest {
public:
    /// The front app of the checks: no real app has it, so no app rule or
    /// exception applies unless a check sets one up.
    static constexpr std::string_view frontApp = "uk.co.kestovan.dovrane.selftest";

    /// One event as the engine handed it back; a swallowed event is an
    /// absent `Seen`.
    struct Seen {
        mac::CGEventType type{};
        std::uint16_t key = 0;
        Mods mods;
        /// The typed characters, at most 4 UTF-16 units, as UTF-8.
        std::string chars;

        static Seen of(const mac::CGEvent& event);
        friend bool operator==(const Seen&, const Seen&) = default;
    };
    using Seens = std::vector<std::optional<Seen>>;

    /// "down 12 mods 0x8 \"q\"", or "swallowed".
    static std::string describe(const std::optional<Seen>& seen);
    static std::string describe(const KeyRouter::Effect& effect);

    using Origin = EventOrigin;

    /// A copy of the helper started as a child.
    struct Copy {
        std::function<bool()> isRunning;
        std::function<void()> terminate;
        /// Waits until it has ended; standard error captured.
        std::function<mac::ProcessResult()> waitUntilExit;
    };
    struct Launched {
        std::optional<Copy> copy;
        /// Why it could not start, when it could not.
        std::string error;
    };

    struct Outside {
        /// One line to standard output.
        std::function<void(std::string_view)> print;
        /// `AXIsProcessTrusted`, without a prompt.
        std::function<bool()> trusted;
        KeyEngine::Outside engine;
        /// The user's saved settings, read as the helper does at start.
        std::function<Prefs()> loadPrefs;
        /// Whether any settings are saved at all (unset: not known).
        std::function<bool()> prefsSaved;
        /// Why the simulated Mac can't be reached; none when it answers
        /// (unset: a Mac, always there).
        std::function<std::optional<std::string>()> unreachable;
        std::function<mac::pid_t()> ownPid;
        /// The first running app with a bundle identifier.
        std::function<std::optional<mac::pid_t>(std::string_view bundleID)> firstRunning;
        /// What a lone Alt would press in the app `pid`.
        std::function<std::optional<MenuPress::Target>(mac::pid_t pid)> menuBarTarget;
        /// `AXUIElementCopyActionNames`; none when they can't be read.
        std::function<std::optional<std::vector<std::string>>(const mac::AXUIElement&)> actionNames;
        std::function<mac::Environment()> environment;
        /// Starts the helper's own executable, no arguments, with this
        /// environment; standard output to the null device.
        std::function<Launched(const mac::Environment&)> launchCopy;
        /// Makes this process known as a running application with the
        /// helper's bundle identifier (the shared application object).
        std::function<void()> registerApplication;
        /// How long a copy may run before it is stopped. The tests of the
        /// built program run a test build of it that waits for its copies
        /// to end instead, whatever a loaded machine makes of their start.
        double copyTimeLimit = 3.0;
        /// Seconds on a monotonic clock, for the waits.
        std::function<double()> now;
        /// Runs the main run loop for this many seconds.
        std::function<void(double seconds)> runMainLoop;
        /// The uptime clock, for the router timing.
        std::function<double()> uptime;
        /// Puts a tap's source on the main run loop (common modes).
        std::function<void(const mac::CFMachPortRef&)> addToMainRunLoop;

        static Outside system();
    };

    explicit SelfTest(Outside outside);
    SelfTest(const SelfTest&) = delete;
    SelfTest& operator=(const SelfTest&) = delete;

    /// The whole run; the exit status. A negative (or not a number) count
    /// of seconds runs no probe, as 0 does.
    int run(double seconds);

    /// One block of in-process checks: it puts the engine into a known
    /// configuration, then feeds events and checks what comes back.
    struct Block {
        std::string_view name;
        void (*run)(SelfTest&, KeyEngine&);
    };
    /// The blocks in the order they run.
    static const std::vector<Block>& blocks();

    /// The engine of the checks in its start configuration, taps installed;
    /// none (with its line printed) when macOS refused the tap.
    std::unique_ptr<KeyEngine> startEngine();
    int failures() const { return failures_; }

    // Feeding (main thread).
    std::optional<Seen> feed(KeyEngine& engine, KeyRouter::Kind kind, std::uint16_t code, Mods mods,
                             Origin origin = {});
    /// Key down then key up.
    Seens press(KeyEngine& engine, std::uint16_t code, Mods mods, Origin origin = {});
    /// Presses the modifier key, Tab with each of `tabs`, Escape when asked,
    /// then releases the modifier.
    Seens altChord(KeyEngine& engine, const std::vector<Mods>& tabs, bool escape,
                   std::uint16_t modifierKey, Mods chord);
    struct AltTabConfig {
        KeyboardPrefs keyboard;
        bool switcher = false;
        std::string front;
    };
    /// The router's `altTab` after each configuration; the engine keeps the last.
    std::vector<bool> altTabResults(KeyEngine& engine, const std::vector<AltTabConfig>& configs);
    /// The user's settings given to the engine as the helper gives them;
    /// answers them.
    Prefs applyUserPrefs(KeyEngine& engine);

    // The recorder: any thread.
    void record(const KeyRouter::Effect& effect);
    std::vector<KeyRouter::Effect> takeRecorded();

    // Checks: each prints its line and counts a failure.
    void expectEvents(std::string_view name, const Seens& got, const Seens& want,
                      bool ignoringChars);
    void expectEffects(std::string_view name, const std::vector<KeyRouter::Effect>& want);
    void expect(std::string_view name, bool ok);
    void expectValues(std::string_view name, bool ok, const std::vector<bool>& got);
    void expectValues(std::string_view name, bool ok, const std::vector<KeyRouter::Effect>& got);
    void expectNoLoneAlt(std::string_view name);
    void expectPointerOn(std::string_view name, KeyEngine& engine);
    void expectPointerOff(std::string_view name, KeyEngine& engine);
    void expectDetailed(std::string_view name, bool ok, const std::function<std::string()>& detail);
    void expectKeys(std::string_view name, bool ok, const std::vector<KeyRouter::Event>& got);
    void checkCopy(std::string_view name, std::optional<std::string> serviceName,
                   std::string_view phrase);

    /// Waits, running the main run loop, until the pointer tap is on (or
    /// off); whether it got there within 2 s.
    bool pointerBecomes(KeyEngine& engine, bool on);
    /// Prints the four timing lines.
    void timeRouter();
    void probePhysicalKey(double seconds);

    const Outside& outside() const { return outside_; }

private:
    void line(bool ok, std::string_view name, std::string_view detail = {});

    Outside outside_;
    int failures_ = 0;
    std::mutex recorderLock_;
    std::vector<KeyRouter::Effect> recorded_;
};

/// The key events of a (kind, stroke) list, for failure details:
/// "[(keyUp, 8 mods 0x8)]".
std::string describe(const std::vector<KeyRouter::Event>& events);

} // namespace dovrane::keys
