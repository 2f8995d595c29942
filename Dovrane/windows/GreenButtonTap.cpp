/*
 * Decides on the tap thread what becomes of each left press and release. handle reads the clock
 * and the targets, runs the gate under lock_, and after unlocking fires the window and answers the
 * tap. Menu notices and mode changes steer the same locked state, so a press in the first seconds
 * of an open menu is kept from the gate. pending_ stands outside the lock: while a fired maximise
 * has not finished, new presses pass untouched.
 */
#include "windows/GreenButtonTap.h"

#include <string>

namespace dovrane::windows {

namespace {

/// Clicks this soon after a menu began tracking belong to the menu.
constexpr double greenButtonMenuWindow = 5.0;

} // namespace

GreenButtonTap::GreenButtonTap(Outside outside)
    : outside_(std::move(outside)) {}

GreenButtonTap::~GreenButtonTap() {
    stop();
}

GreenButtonTap::Mode GreenButtonTap::storedMode(const std::optional<PlistValue>& stored) {
    const std::string* text = stored ? stored->asString() : nullptr;
    return text && *text == rawValue(Mode::addOption) ? Mode::addOption : Mode::swallow;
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

    auto tap = outside_.runTap("Dovrane green button",
                               [this](const desktop::TapEvent& event) { return handle(event); });
    if (!tap) {
        outside_.log("Dovrane: green button tap refused");
        // Drops the two menu observers, which the next start would otherwise add a second time.
        stop();
        return false;
    }
    std::lock_guard guard(lock_);
    state_.tap = std::move(tap);
    return true;
}

void GreenButtonTap::stop() {
    menuTokens_.clear();
    std::shared_ptr<void> tap;
    {
        std::lock_guard guard(lock_);
        state_.menuSince.reset();
        // Moved out under the lock but released after it: a callback still running may be waiting
        // for lock_, and letting the tap go while holding it could block both.
        tap = std::exchange(state_.tap, nullptr);
        state_.gate = {};
    }
    pending_ = false;
    // The callback may be running right now: once the tap is gone nothing of
    // it runs any more, and the next start makes a fresh one.
    tap.reset();
}

void GreenButtonTap::menuTracking(bool began) {
    const double now = outside_.uptime();
    std::lock_guard guard(lock_);
    state_.menuSince = began ? std::optional<double>(now) : std::nullopt;
    state_.menuClicked = false;
}

desktop::TapVerdict GreenButtonTap::handle(const desktop::TapEvent& event) {
    using desktop::TapVerdict;
    // Clicks that a process posted are none of the tap's business.
    if (event.posted)
        return TapVerdict::pass;
    const std::uint32_t window = event.window;
    const Point at = event.at;
    const double now = outside_.uptime();
    const bool down = event.down;
    // Read once, because the completion can clear it at any moment; a second read could send a
    // press to the gate with no targets copied.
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
            // With a menu begun at uptime 100, a press at 104 is the menu's; at 105 the difference
            // is no longer below 5, so the mark is dropped and the press is judged normally. This
            // covers an end notice that never comes.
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
            const bool plain = !event.modified;
            if (state_.gate.down(at, plain, targets,
                                 window == 0 ? std::nullopt : std::optional(window)))
                verdict = Verdict::act;
        } else {
            // The release of a menu click ends the menu's claim at once, without waiting for the
            // end notice.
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
        // Set before the call: a completion that ran at once would otherwise be overwritten, and
        // pending_ would stay true and let later presses through.
        pending_ = true;
        outside_.fire(*fire, [this] { pending_ = false; });
    }
    if (verdict == Verdict::pass)
        return TapVerdict::pass;
    return mode == Mode::swallow ? TapVerdict::drop : TapVerdict::addOption;
}

} // namespace dovrane::windows
