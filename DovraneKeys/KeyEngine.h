#pragma once

// The keyboard helper's heart: two system-wide event taps on a thread of
// their own, the key router behind one lock, and the synthetic key events
// that shortcuts produce.
//
// The active keyboard tap hands every hardware key event to the router and
// applies its verdict in place: pass, rewrite (key code, modifier flags and
// the typed character), or swallow. A listen-only tap on clicks and scrolls
// is enabled only while a lone Win or Alt tap is pending, so that using the
// mouse spoils the tap. Effects the router asks for are handed out through
// `onEffect`; the helper passes them to its effect performer on the main
// thread.
//
// Made by the helper's start-up and owned by the helper (one per process;
// the self-test makes its own). Threads: the tap thread "DovraneKeys tap" runs `handle` and the
// pointer switch; every other member is called on the main thread. The
// router and the layout data sit behind `lock`, which is held only for the
// router call, writes of router fields and copies of the layout: never while
// posting, calling out or logging.

#include "DovraneKit/KeyRouter.h"
#include "DovraneKit/RulesInForce.h"
#include "Unfilled.h"
#include "mac/CGEvent.h"
#include "mac/Dispatch.h"
#include "mac/EventTaps.h"
#include "mac/RunLoop.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::keys {

/// The 26 keys posted with the secondary-fn flag: F1 to F20, Help, Home,
/// End, Page Up, Page Down and Forward Delete.
bool isFnKey(std::uint16_t code);

/// The numeric-pad and secondary-fn flags a key carries when posted or
/// rewritten: both for the arrows, secondary fn for `isFnKey`, else none.
mac::CGEventFlags fnFlags(std::uint16_t code);

/// The flags of an event rewritten to `stroke`: the incoming flags without
/// their modifier bits, plus the stroke's; caps lock and the other state
/// bits stay. When the key changes, numeric pad and secondary fn follow the
/// new key.
mac::CGEventFlags rewrittenFlags(mac::CGEventFlags incoming, std::uint16_t fromCode,
                                 KeyStroke stroke);

/// The classic modifier state `UCKeyTranslate` takes, from event flags.
std::uint32_t translationModifiers(mac::CGEventFlags flags);

/// Whether an event may reach the router: not one of the helper's own, not
/// posted by another process, and from the HID system state. In self-test
/// mode only the self-test's tagged events count.
bool isHardware(std::int64_t userData, mac::pid_t sourcePid, std::int64_t sourceState,
                bool selfTest);

class KeyEngine {
public:
    /// The platform calls the engine makes, filled from Platform by
    /// `Outside::system` and replaced in tests.
    struct Outside {
        /// Seconds of uptime: every router time and capture start.
        std::function<double()> uptime = Unfilled{"KeyEngine::Outside::uptime"};
        /// A keyboard event from an event source of the HID system state.
        std::function<std::optional<mac::CGEvent>(mac::CGKeyCode, bool keyDown)> keyboardEvent =
            Unfilled{"KeyEngine::Outside::keyboardEvent"};
        /// Posts at the HID event tap.
        std::function<void(const mac::CGEvent&)> post = Unfilled{"KeyEngine::Outside::post"};
        /// The current keyboard layout's Unicode key-layout data; none when
        /// there is no input source or it has no such data.
        std::function<std::optional<std::vector<std::uint8_t>>()> layoutData =
            Unfilled{"KeyEngine::Outside::layoutData"};
        /// `UCKeyTranslate` of a key down with no dead keys, at most 4
        /// units; none when the translation fails.
        std::function<std::optional<std::u16string>(const std::vector<std::uint8_t>& layout,
                                                    std::uint16_t code, std::uint32_t modifiers,
                                                    std::uint32_t keyboardType)>
            translate = Unfilled{"KeyEngine::Outside::translate"};
        std::function<mac::CFMachPortRef(mac::CGEventTapPlacement, mac::CGEventTapOptions,
                                         mac::CGEventMask, mac::CGEventTapCallBack)>
            createTap = Unfilled{"KeyEngine::Outside::createTap"};
        std::function<void(const mac::CFMachPortRef&, bool)> enableTap =
            Unfilled{"KeyEngine::Outside::enableTap"};
        std::function<bool(const mac::CFMachPortRef&)> tapIsEnabled =
            Unfilled{"KeyEngine::Outside::tapIsEnabled"};
        std::function<void(const mac::CFMachPortRef&)> invalidateTap =
            Unfilled{"KeyEngine::Outside::invalidateTap"};
        /// Puts a tap's source on a run loop (common modes).
        std::function<void(const mac::CFMachPortRef&, const std::shared_ptr<mac::RunLoop>&)>
            addToRunLoop = Unfilled{"KeyEngine::Outside::addToRunLoop"};
        /// `AXIsProcessTrusted`.
        std::function<bool()> trusted = Unfilled{"KeyEngine::Outside::trusted"};
        /// One line of the helper's system log.
        std::function<void(std::string_view)> log = Unfilled{"KeyEngine::Outside::log"};
        /// Where the trust check runs: the main queue.
        mac::Queue* mainQueue = nullptr;

        static Outside system();
    };

    /// What the lock guards.
    struct State {
        KeyRouter router;
        /// Unicode key-layout data of the current input source; null when
        /// none was read yet. Shared and never changed, so that the tap
        /// thread's copy costs no allocation.
        std::shared_ptr<const std::vector<std::uint8_t>> layout;
    };

    explicit KeyEngine(bool selfTest = false, Outside outside = Outside::system());
    ~KeyEngine();
    KeyEngine(const KeyEngine&) = delete;
    KeyEngine& operator=(const KeyEngine&) = delete;

    /// Every effect the router asks for: on the tap thread from `handle`
    /// (synchronously, so the self-test sees it at once), on the main thread
    /// from `stop`. Must not block. Set before `start`.
    std::function<void(const KeyRouter::Effect&)> onEffect = [](const KeyRouter::Effect&) {};
    /// A tap was disabled and Accessibility is gone; on the main thread.
    std::function<void()> onUntrusted = [] {};
    /// A tap was disabled and the keyboard tap stays off although
    /// Accessibility is still granted; on the main thread. Without a working
    /// tap the helper sees no keys, so its owner leaves as for `onUntrusted`.
    std::function<void()> onTapLost = [] {};

    /// Starts the tap thread and waits until it has made its taps. False
    /// when the system refused the keyboard tap (the thread has ended then).
    bool start();
    /// Removes the taps, ends the tap thread and waits until it is gone,
    /// then releases what the router still holds rewritten.
    void stop();

    /// Posts a stroke as synthetic key events around the modifiers held now.
    void post(KeyStroke stroke);

    // Settings and the facts of the moment; each works out the rules in
    // force anew off the lock, then swaps them in under one short critical
    // section.
    void setFrontmost(std::optional<std::string> bundleID);
    void setAppRunning(bool running);
    void setFinderTyping(bool typing);
    /// One of the main app's panels has the keyboard, or none has.
    void setAppKeyPanel(bool key);
    /// Keyboard capture for moving and sizing a window: only while the
    /// window settings are present and the main app runs.
    void setCapture(bool on);
    void configure(KeySettings settings);
    /// Reads the current keyboard layout; keeps the old data when the new
    /// input source has none.
    void refreshLayout();

    /// The verdict on one event: the event to pass on (possibly changed) or
    /// none to swallow it. The tap callback; the self-test calls it directly.
    std::optional<mac::CGEvent> handle(mac::CGEventType type, mac::CGEvent event);

    // The router's state, as the self-test reads it (each under the lock).

    /// Whether Alt+Tab is the switcher's now.
    bool altTabInForce();
    /// Whether a lone Win or Alt waits to learn if a click or scroll ends it.
    bool watchingPointer();
    /// Lets go of what the router holds rewritten, as `stop` does, and hands
    /// back the keys that lift it (not posted).
    KeyRouter::Release releaseOutstanding();
    /// The key-layout data in use; null when none was read yet.
    std::shared_ptr<const std::vector<std::uint8_t>> layout();

    /// A test seam: `body` with the whole state, under the lock.
    template <typename Body>
    decltype(auto) withStateForTests(Body&& body) {
        return withState(std::forward<Body>(body));
    }

    bool appRunning() const { return facts_.appRunning; }
    bool appKeyPanel() const { return facts_.appKeyPanel; }
    bool selfTest() const { return selfTest_; }
    /// The listen-only tap on clicks and scrolls; null before `start` or
    /// when the system refused it.
    const mac::CFMachPortRef& pointer() const { return pointer_; }
    /// The pointer tap is wanted on (tap thread's view).
    bool pointerOn() const { return pointerOn_.load(); }

private:
    /// Runs `body` with the state under the lock. Keep it short: the tap
    /// thread waits meanwhile.
    template <typename Body>
    decltype(auto) withState(Body&& body) {
        std::lock_guard guard(lock_);
        return body(state_);
    }

    /// Hands the router `rulesInForce` of the settings and facts now.
    void applyRules();
    void installTaps();
    void setPointer(bool on);
    void releaseKeys();
    void postEvent(KeyRouter::Kind kind, KeyStroke key);
    void setUnicode(mac::CGEvent& event, const std::vector<std::uint8_t>* layout);
    void checkTrust();

    Outside outside_;
    std::mutex lock_;
    State state_;
    std::atomic<std::uint64_t> physicalMods_{0};
    std::atomic<std::int64_t> keyboardType_{0};
    const bool selfTest_;

    // Main thread.
    KeySettings settings_;
    KeyFacts facts_;
    bool captureAllowed_ = false;
    bool stopped_ = false;

    // Written on the tap thread before `start` returns.
    std::vector<mac::CFMachPortRef> taps_;
    mac::CFMachPortRef pointer_;
    std::shared_ptr<mac::RunLoop> runLoop_;
    mac::Thread tapThread_;
    /// Tap thread; atomic only so that tests may read it.
    std::atomic<bool> pointerOn_{false};
};

} // namespace dovrane::keys
