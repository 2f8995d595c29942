/*
 * Feeds hardware key events from a system-wide tap to the key router, carries out its decisions
 * and posts synthetic keys. start makes the taps on a thread of their own; there handle filters
 * each event, asks state_.router under lock_, gives out effects once the lock is free, and passes,
 * rewrites or swallows the event. The main thread's setters update settings_ and facts_, and
 * applyRules copies the resulting rules into that same router. stop has to end the tap thread
 * before it releases the keys still held.
 */
#include "KeyEngine.h"

#include "DovraneKit/KeysBridge.h"
#include "Log.h"
#include "mac/Accessibility.h"
#include "mac/KeyboardLayout.h"
#include "mac/RunLoop.h"

#include <semaphore>
#include <unordered_set>

namespace dovrane::keys {

namespace {

using mac::CGEventFlags;
using mac::CGEventType;

/// Every modifier bit a rewrite replaces: the eight device bits and the four
/// family flags.
constexpr CGEventFlags modifierBits = 0x1E207F;
constexpr CGEventFlags numericPadAndFn = mac::flags::numericPad | mac::flags::secondaryFn;

/// Events of 64 and more have no bit in a mask.
constexpr mac::CGEventMask maskOf(std::initializer_list<CGEventType> types) {
    mac::CGEventMask mask = 0;
    // Each type sets the bit of its own number: key down, key up and flags changed are 10, 11 and
    // 12, which gives 0x1C00.
    for (CGEventType t : types)
        mask |= mac::CGEventMaskBit(t);
    return mask;
}

// None stands for an event that is no key event; handle takes it as a click or scroll.
std::optional<KeyRouter::Kind> kindOf(CGEventType type) {
    switch (type) {
    case CGEventType::keyDown:
        return KeyRouter::Kind::keyDown;
    case CGEventType::keyUp:
        return KeyRouter::Kind::keyUp;
    case CGEventType::flagsChanged:
        return KeyRouter::Kind::flagsChanged;
    default:
        return std::nullopt;
    }
}

} // namespace

bool isFnKey(std::uint16_t code) {
    static const std::unordered_set<std::uint16_t> fnKeys{
        122, 120, 99,  118, 96,  97,  98, 100, 101, 109, 103, 111, // F1 to F12
        105, 107, 113, 106, 64,  79,  80, 90,                      // F13 to F20
        114, 115, 116, 117, 119, 121, // Help, Home, Page Up, Forward Delete, End, Page Down
    };
    return fnKeys.contains(code);
}

CGEventFlags fnFlags(std::uint16_t code) {
    // The arrows are tested as one range, which relies on their four codes being consecutive, 123
    // to 126.
    if (code >= KeyCode::left && code <= KeyCode::up)
        return numericPadAndFn;
    return isFnKey(code) ? mac::flags::secondaryFn : 0;
}

CGEventFlags rewrittenFlags(CGEventFlags incoming, std::uint16_t fromCode, KeyStroke stroke) {
    // Caps lock (0x10000) lies outside modifierBits: incoming 0x50001, caps lock with left
    // Control, keeps 0x10000 before the stroke's own modifiers are added.
    CGEventFlags flags = (incoming & ~modifierBits) | stroke.mods.cgFlags();
    // With an unchanged key the incoming bits stay, so a digit typed on the numeric pad remains a
    // numeric-pad key when only its modifiers change.
    if (stroke.key != fromCode)
        flags = (flags & ~numericPadAndFn) | fnFlags(stroke.key);
    return flags;
}

std::uint32_t translationModifiers(CGEventFlags flags) {
    // The bits are the classic Carbon modifiers shifted right by eight, as UCKeyTranslate expects.
    // Shift with Option gives 0x2 | 0x8 = 0xA.
    std::uint32_t state = 0;
    if (flags & mac::flags::command)
        state |= 0x1;
    if (flags & mac::flags::shift)
        state |= 0x2;
    if (flags & mac::flags::alphaShift)
        state |= 0x4;
    if (flags & mac::flags::alternate)
        state |= 0x8;
    if (flags & mac::flags::control)
        state |= 0x10;
    return state;
}

bool isHardware(std::int64_t userData, mac::pid_t sourcePid, std::int64_t sourceState,
                bool selfTest) {
    if (!selfTest) {
        // The engine's own events come back through its tap. The tag keeps them from the router,
        // which would otherwise act on its own output.
        if (userData == EventTag::dovrane || sourcePid != 0)
            return false;
    } else {
        if (userData != EventTag::selfTest && userData != EventTag::otherProcess)
            return false;
        // An event tagged otherProcess is judged by its source pid as in normal use, so the
        // self-test can check that a nonzero pid is turned away.
        if (userData == EventTag::otherProcess && sourcePid != 0)
            return false;
    }
    return sourceState == static_cast<std::int64_t>(mac::CGEventSourceStateID::hidSystemState);
}

KeyEngine::Outside KeyEngine::Outside::system() {
    Outside o;
    o.uptime = [] { return mac::systemClock().uptime(); };
    o.keyboardEvent = [](mac::CGKeyCode code, bool down) {
        return mac::CGEventCreateKeyboardEvent(
            mac::CGEventSourceCreate(mac::CGEventSourceStateID::hidSystemState), code, down);
    };
    // Posting happens at the HID tap, ahead of the session tap made by createTap, so posted events
    // pass through handle too.
    o.post = [](const mac::CGEvent& e) { mac::CGEventPost(mac::kCGHIDEventTap, e); };
    o.layoutData = [] {
        return mac::TISCopyCurrentKeyboardLayoutInputSource().unicodeKeyLayoutData;
    };
    o.translate = [](const std::vector<std::uint8_t>& layout, std::uint16_t code,
                     std::uint32_t modifiers,
                     std::uint32_t keyboardType) -> std::optional<std::u16string> {
        // Starts at zero on each call, so no dead-key state carries over from one key to the next.
        std::uint32_t deadKeys = 0;
        std::u16string out;
        if (mac::UCKeyTranslate(layout, code, mac::kUCKeyActionDown, modifiers, keyboardType,
                                mac::kUCKeyTranslateNoDeadKeysMask, deadKeys, 4, out) != mac::noErr)
            return std::nullopt;
        return out;
    };
    o.createTap = [](mac::CGEventTapPlacement placement, mac::CGEventTapOptions options,
                     mac::CGEventMask mask, mac::CGEventTapCallBack callback) {
        return mac::CGEventTapCreate(mac::kCGSessionEventTap, placement, options, mask,
                                     std::move(callback));
    };
    o.enableTap = [](const mac::CFMachPortRef& tap, bool on) { mac::CGEventTapEnable(tap, on); };
    o.tapIsEnabled = [](const mac::CFMachPortRef& tap) { return mac::CGEventTapIsEnabled(tap); };
    o.invalidateTap = [](const mac::CFMachPortRef& tap) { mac::CFMachPortInvalidate(tap); };
    o.addToRunLoop = [](const mac::CFMachPortRef& tap, const std::shared_ptr<mac::RunLoop>& loop) {
        mac::CFRunLoopAddSource(loop, mac::CFMachPortCreateRunLoopSource(tap),
                                mac::RunLoopMode::common);
    };
    o.trusted = [] { return mac::AXIsProcessTrusted(); };
    o.log = systemLog;
    o.mainQueue = &mac::mainQueue();
    return o;
}

KeyEngine::KeyEngine(bool selfTest, Outside outside)
    : outside_(std::move(outside))
    , selfTest_(selfTest) {}

KeyEngine::~KeyEngine() {
    // An engine that is dropped without `stop` (tests, the self-test) must
    // not leave a tap calling into freed memory.
    for (const auto& tap : taps_)
        outside_.invalidateTap(tap);
    if (runLoop_)
        runLoop_->stop();
    tapThread_.join();
}

// MARK: - Rules in force (main thread, worked out off the lock)

void KeyEngine::applyRules() {
    RulesInForce rules = rulesInForce(settings_, facts_);
    // Kept for setCapture, which checks it on the main thread without the lock.
    captureAllowed_ = rules.capture;
    std::lock_guard guard(lock_);
    KeyRouter& router = state_.router;
    // Only the rule fields are replaced. Assigning a whole new router would lose the keys it holds
    // rewritten, and their releases with them.
    router.app = std::move(rules.app);
    router.winKey = rules.winKey;
    router.buttonKeys = rules.buttonKeys;
    router.altTab = rules.altTab;
    router.altMenu = rules.altMenu;
}

void KeyEngine::setFrontmost(std::optional<std::string> bundleID) {
    facts_.frontmost = std::move(bundleID);
    applyRules();
}

void KeyEngine::setAppRunning(bool running) {
    facts_.appRunning = running;
    // A panel of an app that has gone has no keyboard; a new instance says
    // when its own panel takes it.
    if (!running)
        facts_.appKeyPanel = false;
    applyRules();
    // Capture moves the main app's windows: it cannot outlive the app.
    if (!running) {
        const double now = outside_.uptime();
        std::lock_guard guard(lock_);
        state_.router.setCapture(false, now);
    }
}

void KeyEngine::configure(KeySettings settings) {
    settings_ = std::move(settings);
    applyRules();
}

void KeyEngine::setAppKeyPanel(bool key) {
    if (key == facts_.appKeyPanel)
        return;
    facts_.appKeyPanel = key;
    applyRules();
}

void KeyEngine::setFinderTyping(bool typing) {
    if (typing == facts_.finderTyping)
        return;
    facts_.finderTyping = typing;
    applyRules();
}

void KeyEngine::setCapture(bool on) {
    // Turning capture on needs the permission from the last applyRules; turning it off always goes
    // through.
    const bool allowed = on && captureAllowed_;
    const double now = outside_.uptime();
    std::lock_guard guard(lock_);
    state_.router.setCapture(allowed, now);
}

void KeyEngine::refreshLayout() {
    auto data = outside_.layoutData();
    if (!data)
        return;
    // The new data is built before locking, so the tap thread waits only for a pointer swap. A
    // copy that handle already took keeps the old data alive until it is done.
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*data));
    std::lock_guard guard(lock_);
    state_.layout = std::move(shared);
}

// MARK: - Taps

bool KeyEngine::start() {
    // The semaphore lives in this stack frame and the thread holds a reference to it, so start
    // must not return before acquire does. The same signal makes taps_, pointer_ and runLoop_
    // visible to the calling thread.
    std::binary_semaphore installed{0};
    tapThread_ = mac::startThread("DovraneKeys tap", mac::QoS::userInteractive, [this, &installed] {
        installTaps();
        auto loop = mac::RunLoop::current();
        runLoop_ = loop;
        // Worked out before the signal and kept in a local, like loop, so that the thread needs no
        // member afterwards.
        const bool run = !taps_.empty();
        installed.release();
        // `this` may not be touched past the signal but through the loop,
        // which `stop` ends.
        if (run)
            loop->run();
    });
    installed.acquire();
    return !taps_.empty();
}

// Must run on the tap thread, because the taps are added to the current thread's run loop. A
// refused keyboard tap leaves taps_ empty, which start reports as false; a refused pointer tap is
// tolerated, and setPointer then does nothing.
void KeyEngine::installTaps() {
    using enum CGEventType;
    auto callback = [this](CGEventType type, mac::CGEvent event) {
        return handle(type, std::move(event));
    };
    auto keyboard = outside_.createTap(mac::kCGHeadInsertEventTap, mac::kCGEventTapOptionDefault,
                                       maskOf({keyDown, keyUp, flagsChanged}), callback);
    if (!keyboard)
        return;
    pointer_ = outside_.createTap(
        mac::kCGTailAppendEventTap, mac::kCGEventTapOptionListenOnly,
        maskOf({leftMouseDown, rightMouseDown, otherMouseDown, scrollWheel}), callback);
    // The keyboard tap must go in first: checkTrust and handle take taps_.front() to be it.
    taps_.push_back(keyboard);
    if (pointer_)
        taps_.push_back(pointer_);
    auto loop = mac::RunLoop::current();
    for (const auto& tap : taps_) {
        outside_.addToRunLoop(tap, loop);
        // The keyboard tap starts enabled and the pointer tap disabled, which matches the initial
        // false of pointerOn_.
        outside_.enableTap(tap, tap != pointer_);
    }
}

void KeyEngine::stop() {
    // A trust check still waiting on the main queue sees this and returns, so switching the taps
    // off here is not reported as a lost tap.
    stopped_ = true;
    for (const auto& tap : taps_) {
        outside_.enableTap(tap, false);
        outside_.invalidateTap(tap);
    }
    if (runLoop_)
        runLoop_->stop();
    // A key may be in `handle` on the tap thread right now: once the thread
    // is gone, nothing of the engine runs there any more, and its owner may
    // let it go.
    tapThread_.join();
    // Comes after the join, so no later key event can make the router hold something new once it
    // has let go.
    releaseKeys();
}

void KeyEngine::setPointer(bool on) {
    // Called for every key event, so an unchanged wish must cost next to nothing.
    if (on == pointerOn_ || !pointer_ || !runLoop_)
        return;
    pointerOn_ = on;
    // The block reads the flag when it runs, so the last request wins.
    runLoop_->perform([this] { outside_.enableTap(pointer_, pointerOn_); });
    // perform only queues the block; a sleeping run loop would not get to it until something else
    // woke it.
    runLoop_->wakeUp();
}

void KeyEngine::checkTrust() {
    if (stopped_)
        return;
    // Missing permission is tested first, since it also explains a disabled tap; onTapLost is left
    // for a tap that stays off although permission is there.
    if (!outside_.trusted())
        onUntrusted();
    else if (!taps_.empty() && !outside_.tapIsEnabled(taps_.front()))
        onTapLost();
}

std::optional<mac::CGEvent> KeyEngine::handle(CGEventType type, mac::CGEvent event) {
    // These two types are notices from the system and carry no key. The keyboard tap is switched
    // on again at once, the pointer tap only if it was wanted.
    if (type == mac::kCGEventTapDisabledByTimeout || type == mac::kCGEventTapDisabledByUserInput) {
        for (const auto& tap : taps_) {
            if (tap != pointer_ || pointerOn_)
                outside_.enableTap(tap, true);
        }
        const bool reenabled = !taps_.empty() && outside_.tapIsEnabled(taps_.front());
        outside_.log(std::string("tap disabled (") +
                     (type == mac::kCGEventTapDisabledByTimeout ? "timeout" : "user input") +
                     "); re-enabled: " + (reenabled ? "true" : "false"));
        // The check is queued because onUntrusted and onTapLost are promised on the main thread,
        // while this runs on the tap thread.
        if (outside_.mainQueue)
            outside_.mainQueue->async([this] { checkTrust(); });
        return event;
    }

    const auto kind = kindOf(type);
    if (!kind) {
        // A click or scroll: the pending lone tap no longer stands.
        if (!selfTest_ || event.userData == EventTag::selfTest) {
            {
                std::lock_guard guard(lock_);
                state_.router.interrupted();
            }
            // Nothing is pending any more, so the pointer tap can rest until a later key event
            // asks for it.
            setPointer(false);
        }
        return event;
    }

    if (!isHardware(event.userData, event.sourcePid, static_cast<std::int64_t>(event.sourceState),
                    selfTest_))
        return event;

    const std::uint16_t code = event.keycode;
    const mac::CGEventFlags flags = event.flags;
    const Mods mods = Mods::fromCGFlags(flags);
    // Stored before the router decides, so that post works from the modifiers physically down even
    // when this event is swallowed or rewritten. Synthetic events have already returned above and
    // cannot disturb it.
    physicalMods_ = mods.rawValue();
    keyboardType_ = event.keyboardType;
    const bool autorepeat = *kind == KeyRouter::Kind::keyDown && event.autorepeat;
    const double now = outside_.uptime();

    KeyRouter::Decision decision;
    std::shared_ptr<const std::vector<std::uint8_t>> layout;
    bool pointerWanted = false;
    {
        std::lock_guard guard(lock_);
        decision = state_.router.handle(*kind, code, mods, autorepeat, now);
        // Only a rewritten key needs the layout; a passed one is not copied.
        if (decision.key && *kind != KeyRouter::Kind::flagsChanged &&
            *decision.key != KeyStroke{code, mods})
            layout = state_.layout;
        pointerWanted = state_.router.watchingPointer();
    }
    setPointer(pointerWanted);

    // Effects go out after the lock is released: lock_ is not recursive, so a handler that called
    // back into a locking member would otherwise deadlock. They also go out before the swallow
    // below, as a swallowed key may still have an effect.
    if (decision.effect)
        onEffect(*decision.effect);
    if (decision.captureEnded)
        onEffect(KeyRouter::Captured{capturekey::Ended{}});

    if (!decision.key)
        return std::nullopt;
    if (decision.key->key == code && decision.key->mods == mods)
        return event;
    // Flags and key code must both be set before setUnicode, which reads them from the event to
    // find the new character.
    event.flags = rewrittenFlags(flags, code, *decision.key);
    event.keycode = decision.key->key;
    if (*kind != KeyRouter::Kind::flagsChanged)
        setUnicode(event, layout.get());
    return event;
}

// MARK: - Posting

void KeyEngine::setUnicode(mac::CGEvent& event, const std::vector<std::uint8_t>* layout) {
    // Without layout data the event keeps the characters it already has; the same holds when the
    // translation fails.
    if (!layout)
        return;
    auto units = outside_.translate(*layout, event.keycode, translationModifiers(event.flags),
                                    static_cast<std::uint32_t>(event.keyboardType));
    if (units)
        mac::CGEventKeyboardSetUnicodeString(event, *units);
}

void KeyEngine::postEvent(KeyRouter::Kind kind, KeyStroke key) {
    // A flagsChanged step is created as a key down and given its proper type below.
    auto event = outside_.keyboardEvent(key.key, kind != KeyRouter::Kind::keyUp);
    if (!event)
        return;
    if (kind == KeyRouter::Kind::flagsChanged)
        event->type = CGEventType::flagsChanged;
    // Zero means no hardware key has been seen yet; the event then keeps the keyboard type it was
    // created with.
    if (const auto type = keyboardType_.load(); type != 0)
        event->keyboardType = type;
    event->flags = key.mods.cgFlags() | fnFlags(key.key);
    event->userData = EventTag::dovrane;
    if (kind != KeyRouter::Kind::flagsChanged) {
        // Only the shared pointer is copied under the lock; translating and posting happen outside
        // it.
        auto layout = withState([](State& s) { return s.layout; });
        setUnicode(*event, layout.get());
    }
    outside_.post(*event);
}

void KeyEngine::post(KeyStroke stroke) {
    // The held modifiers are read once, so all steps of a stroke rest on the same state even if a
    // key changes meanwhile.
    for (const auto& step : KeyRouter::posting(stroke, Mods(physicalMods_.load())))
        postEvent(step.kind, step.key);
}

bool KeyEngine::altTabInForce() {
    return withState([](const State& s) { return s.router.altTab; });
}

bool KeyEngine::watchingPointer() {
    return withState([](const State& s) { return s.router.watchingPointer(); });
}

KeyRouter::Release KeyEngine::releaseOutstanding() {
    // The router forgets these keys here, so the caller has to deal with the returned steps; a
    // second call will not bring them back.
    return withState([](State& s) { return s.router.releaseOutstanding(); });
}

std::shared_ptr<const std::vector<std::uint8_t>> KeyEngine::layout() {
    // The lambda returns by value, so the pointer is copied while the lock is held and no
    // reference to guarded state gets out.
    return withState([](const State& s) { return s.layout; });
}

void KeyEngine::releaseKeys() {
    // The steps are collected under the lock and posted after it, because postEvent takes the same
    // lock to read the layout.
    auto release = withState([](State& s) { return s.router.releaseOutstanding(); });
    for (const auto& step : release.keys)
        postEvent(step.kind, step.key);
    if (release.captureEnded)
        onEffect(KeyRouter::Captured{capturekey::Ended{}});
}

} // namespace dovrane::keys
