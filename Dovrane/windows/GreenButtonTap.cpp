#include "windows/GreenButtonTap.h"

#include "mac/Clock.h"
#include "mac/Dispatch.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/Log.h"
#include "mac/UserDefaults.h"

#include <semaphore>
#include <string>

namespace dovrane::app {

namespace {

/// Shift, Control, Option and Command: a click with any of them is no
/// plain click.
constexpr mac::CGEventFlags greenButtonModifierMask = 0x1E0000;
/// Clicks this soon after a menu began tracking belong to the menu.
constexpr double greenButtonMenuWindow = 5.0;

} // namespace

GreenButtonTap::GreenButtonTap(Outside outside)
    : outside_(std::move(outside)) {}

GreenButtonTap::~GreenButtonTap() {
    stop();
}

GreenButtonTap::Mode GreenButtonTap::storedMode() {
    const auto stored = mac::UserDefaults::standard().stringForKey("greenButtonMode");
    return stored == rawValue(Mode::addOption) ? Mode::addOption : Mode::swallow;
}

bool GreenButtonTap::running() const {
    std::lock_guard guard(lock_);
    return state_.tap != nullptr;
}

GreenButtonTap::Mode GreenButtonTap::mode() const {
    std::lock_guard guard(lock_);
    return state_.mode;
}

bool GreenButtonTap::start(Mode mode) {
    {
        std::lock_guard guard(lock_);
        if (mode != state_.mode) {
            // A press taken in the old mode must not be released in the new.
            state_.mode = mode;
            state_.gate = {};
        }
        if (state_.tap)
            return true;
    }
    const std::string prefix = "com.apple.HIToolbox.";
    menuTokens_.push_back(outside_.observe(prefix + "begin" + "MenuTrackingNotification",
                                           [this] { menuTracking(true); }));
    menuTokens_.push_back(outside_.observe(prefix + "end" + "MenuTrackingNotification",
                                           [this] { menuTracking(false); }));

    std::binary_semaphore ready{0};
    thread_ = mac::startThread("Dovrane green button", mac::QoS::userInteractive, [this, &ready] {
        auto tap = outside_.createTap(mac::CGEventMaskBit(mac::CGEventType::leftMouseDown) |
                                          mac::CGEventMaskBit(mac::CGEventType::leftMouseUp),
                                      [this](mac::CGEventType type, mac::CGEvent event) {
                                          return handle(type, std::move(event));
                                      });
        if (!tap) {
            ready.release();
            return;
        }
        auto loop = mac::RunLoop::current();
        mac::CFRunLoopAddSource(loop, mac::CFMachPortCreateRunLoopSource(tap),
                                mac::RunLoopMode::common);
        {
            std::lock_guard guard(lock_);
            state_.tap = std::move(tap);
            state_.runLoop = loop;
        }
        // Past the signal `this` is reached only through the loop, which
        // `stop` ends.
        ready.release();
        loop->run();
    });
    ready.acquire();

    bool created = false;
    {
        std::lock_guard guard(lock_);
        created = state_.tap != nullptr;
    }
    if (!created) {
        outside_.log("Dovrane: green button tap refused");
        stop();
        return false;
    }
    return true;
}

void GreenButtonTap::stop() {
    menuTokens_.clear();
    mac::CFMachPortRef tap;
    std::shared_ptr<mac::RunLoop> loop;
    {
        std::lock_guard guard(lock_);
        state_.menuSince.reset();
        tap = std::exchange(state_.tap, nullptr);
        loop = std::exchange(state_.runLoop, nullptr);
        state_.gate = {};
    }
    pending_ = false;
    if (tap) {
        mac::CGEventTapEnable(tap, false);
        mac::CFMachPortInvalidate(tap);
    }
    if (loop) {
        loop->perform([] { mac::RunLoop::current()->stop(); }, mac::RunLoopMode::common);
        loop->wakeUp();
        loop->stop();
    }
    // The callback may be running right now: once the thread is gone nothing
    // of the tap runs any more, and the next start makes a fresh one.
    thread_.join();
}

void GreenButtonTap::menuTracking(bool began) {
    const double now = outside_.uptime();
    std::lock_guard guard(lock_);
    state_.menuSince = began ? std::optional<double>(now) : std::nullopt;
    state_.menuClicked = false;
}

std::optional<mac::CGEvent> GreenButtonTap::handle(mac::CGEventType type, mac::CGEvent event) {
    using T = mac::CGEventType;
    if (type == mac::kCGEventTapDisabledByTimeout || type == mac::kCGEventTapDisabledByUserInput) {
        mac::CFMachPortRef tap;
        {
            std::lock_guard guard(lock_);
            tap = state_.tap;
        }
        if (tap)
            mac::CGEventTapEnable(tap, true);
        return event;
    }
    if (type != T::leftMouseDown && type != T::leftMouseUp)
        return event;
    // Clicks that a process posted are none of the tap's business.
    if (mac::CGEventGetIntegerValueField(event, mac::kCGEventSourceUnixProcessID) != 0)
        return event;

    const auto window = static_cast<std::uint32_t>(
        mac::CGEventGetIntegerValueField(event, mac::kCGMouseEventWindowUnderMousePointer));
    const Point at = mac::CGEventGetLocation(event);
    const mac::CGEventFlags flags = mac::CGEventGetFlags(event);
    const double now = outside_.uptime();
    const bool down = type == T::leftMouseDown;
    const bool wasPending = pending_;
    // Copied before the state lock is taken: the two locks never nest.
    std::vector<ClickTarget> targets;
    if (down && !wasPending)
        targets = outside_.targets();

    enum class Verdict { pass, act };
    Verdict verdict = Verdict::pass;
    Mode mode = Mode::swallow;
    std::optional<std::uint32_t> fire;
    {
        std::lock_guard guard(lock_);
        mode = state_.mode;
        bool menuOpen = false;
        if (state_.menuSince) {
            if (now - *state_.menuSince < greenButtonMenuWindow)
                menuOpen = true;
            else
                state_.menuSince.reset();
        }
        if (down && menuOpen) {
            state_.menuClicked = true;
            state_.gate = {};
        } else if (down && wasPending) {
            state_.gate = {};
        } else if (down) {
            const bool plain = (flags & greenButtonModifierMask) == 0;
            if (state_.gate.down(at, plain, targets,
                                 window == 0 ? std::nullopt : std::optional(window)))
                verdict = Verdict::act;
        } else {
            if (state_.menuClicked) {
                state_.menuClicked = false;
                state_.menuSince.reset();
            }
            const GreenButtonGate::Release release = state_.gate.up(at);
            if (release.swallow) {
                verdict = Verdict::act;
                if (mode == Mode::swallow)
                    fire = release.fire;
            }
        }
    }

    if (fire) {
        pending_ = true;
        outside_.fire(*fire, [this] { pending_ = false; });
    }
    if (verdict == Verdict::pass)
        return event;
    if (mode == Mode::swallow)
        return std::nullopt;
    mac::CGEventSetFlags(event, flags | mac::flags::alternate);
    return event;
}

} // namespace dovrane::app
