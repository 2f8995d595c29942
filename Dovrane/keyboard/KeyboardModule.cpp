/*
 * Runs the helper's life as a cycle on a single timer. `start` waits for earlier stops to finish,
 * then `begin` registers the agent, subscribes to its notices and starts the fast ping. Alive
 * notices go to `setHelperTrusted`, which swaps the fast ping for the slow check and back.
 * `timer_` holds whichever timer is current and `liveness_` says which; `running` must change
 * before the calls that read it.
 */
#include "keyboard/KeyboardModule.h"

#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/ModifierSwap.h"

#include <unistd.h>
#include <utility>

namespace dovrane::keyboard {

KeyboardModule::KeyboardModule(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

KeyboardModule::~KeyboardModule() {
    stopTimer();
}

void KeyboardModule::start() {
    if (running.get())
        return;
    running.set(true);
    // By the time this runs the module may be gone, stopped again or already begun. Start, stop,
    // start during one put-back queues two of these: the first begins, the second finds `begun_`
    // set.
    whenPutBack([this, alive = std::weak_ptr(alive_)] {
        if (alive.lock() && running.get() && !begun_)
            begin();
    });
}

void KeyboardModule::begin() {
    begun_ = true;
    outside_.ensureRegistered();
    needsApproval.set(outside_.agentStatus() == AgentStatus::requiresApproval);
    if (needsApproval.get() && !openedApproval_) {
        openedApproval_ = true;
        outside_.openLoginItems();
    }

    tokens_.push_back(
        outside_.observe(KeysBridge::StartMenu::name,
                         [this](const auto&, const PlistMap&) { outside_.startMenu(); }));
    tokens_.push_back(outside_.observe(
        KeysBridge::FocusButton::name, [this](const auto& object, const PlistMap& info) {
            if (const auto request = KeysBridge::decodeAs<KeysBridge::FocusButton>(object, info))
                outside_.focusButton(request->index);
        }));
    tokens_.push_back(
        outside_.observe(KeysBridge::ShowDesktop::name,
                         [this](const auto&, const PlistMap&) { outside_.showDesktop(); }));
    tokens_.push_back(
        outside_.observe(KeysBridge::Alive::name, [this](const auto& object, const PlistMap& info) {
            // Without a Boolean the helper counts as untrusted.
            const auto alive = KeysBridge::decodeAs<KeysBridge::Alive>(object, info);
            setHelperTrusted(alive && alive->trusted);
        }));

    setHelperTrusted(false);
    // A helper of another build (the app was updated) is ended first.
    const std::optional<std::string> build = outside_.bundleBuild();
    // Compared before the new build is stored below, or the two would match. A stored "41" against
    // "42" gives -k, and so does nothing stored against "42"; equal values leave a running helper
    // alone.
    kickstart(build != outside_.readString(buildKey));
    outside_.writeString(buildKey, build);
    startPinging();
}

void KeyboardModule::stop() {
    if (!running.get())
        return;
    // False before the rest, so that `setHelperTrusted(false)` below does not start the fast ping
    // again.
    running.set(false);
    // A start still waiting for the last helper to go has nothing to undo.
    if (!std::exchange(begun_, false))
        return;
    openedApproval_ = false;
    stopTimer();
    helperWatch_.reset();
    tokens_.clear();
    setHelperTrusted(false);
    if (needsApproval.get())
        needsApproval.set(false);
    // The helper reads the settings again and leaves.
    outside_.post(KeysBridge::PrefsChanged{});
    ++puttingBack_;
    // The work may outlast the module, so it takes copies of the functions and not `this`. The
    // helper goes first because it owns the hot keys and the mapping while it runs; a failed step
    // is logged and the next still runs.
    outside_.offMain(
        [unregister = outside_.unregister, restoreHotKeys = outside_.restoreHotKeys,
         hidutil = outside_.hidutil, log = outside_.log] {
            if (const auto error = unregister())
                log("Dovrane: keys agent unregister failed: " + *error);
            restoreHotKeys();
            if (const auto error = hidutil(hidutilArguments({})))
                log("Dovrane: couldn't clear the key mapping: " + *error);
        },
        [this, alive = std::weak_ptr(alive_)] {
            if (alive.lock())
                putBackDone();
        });
}

void KeyboardModule::whenPutBack(std::function<void()> done) {
    if (puttingBack_ == 0)
        done();
    else
        whenPutBack_.push_back(std::move(done));
}

void KeyboardModule::putBackDone() {
    if (--puttingBack_ > 0)
        return;
    // A waiter may start and stop the module again: those after it wait
    // for that helper too.
    std::vector<std::function<void()>> waiting = std::exchange(whenPutBack_, {});
    // With A, B and C waiting, an A that starts and stops the module raises the count to 1, so B
    // and C go back to the front, ahead of any that joined meanwhile.
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (puttingBack_ > 0) {
            whenPutBack_.insert(whenPutBack_.begin(), std::make_move_iterator(waiting.begin() + i),
                                std::make_move_iterator(waiting.end()));
            return;
        }
        waiting[i]();
    }
}

void KeyboardModule::stopLeftover() {
    if (running.get())
        return;
    const AgentStatus status = outside_.agentStatus();
    if (status != AgentStatus::enabled && status != AgentStatus::requiresApproval)
        return;
    outside_.log("Dovrane: stopping a keys helper left from an earlier run");
    // Both flags are set to pass the two guards in `stop`, which then does the full takedown
    // without a helper being started.
    running.set(true);
    begun_ = true;
    stop();
}

// Publishes only a change, but looks at the timer on every call. A repeated trusted report clears
// the unanswered count; a repeated untrusted one keeps the fast timer and its ticks, so it does
// not put off the next kickstart.
void KeyboardModule::setHelperTrusted(bool trusted) {
    if (helperTrusted.get() != trusted)
        helperTrusted.set(trusted);
    if (!trusted) {
        if (running.get()) {
            if (liveness_)
                stopTimer();
            startPinging();
        }
        return;
    }
    unanswered_ = 0;
    if (!liveness_ || !timer_) {
        stopTimer();
        if (running.get()) {
            startLivenessCheck();
            // A helper that dies is seen at once; the pings find one that
            // hangs.
            if (outside_.watchHelper)
                helperWatch_ = outside_.watchHelper([this, alive = std::weak_ptr(alive_)] {
                    if (alive.lock())
                        helperEnded();
                });
        }
    }
}

void KeyboardModule::helperEnded() {
    helperWatch_.reset();
    if (!running.get())
        return;
    outside_.log("Dovrane: the keys helper ended; starting it again");
    // This restarts the fast ping at tick 1. With the setup window away its next kickstart is tick
    // 10, 27 s later at the default 3 s; the direct call below saves that wait.
    setHelperTrusted(false);
    kickstart(false);
}

void KeyboardModule::startPinging() {
    if (timer_)
        return;
    ticks_ = 0;
    liveness_ = false;
    timer_ = scheduler_.scheduleDefaultModeTimer(timing_.ping, true, [this](Timer&) { ping(); });
    ping();
}

void KeyboardModule::ping() {
    ++ticks_;
    const bool pending = outside_.agentStatus() == AgentStatus::requiresApproval;
    if (pending != needsApproval.get())
        needsApproval.set(pending);
    outside_.post(KeysBridge::Ping{});
    // The helper cannot run before the user approves it.
    if (pending)
        return;
    if (outside_.setupVisible() || ticks_ % kickstartEvery == 0)
        kickstart(false);
}

void KeyboardModule::startLivenessCheck() {
    liveness_ = true;
    unanswered_ = 0;
    timer_ = scheduler_.scheduleDefaultModeTimer(timing_.liveness, true,
                                                 [this](Timer&) { checkLiveness(); });
}

// Ticks at 30 s and 60 s each post a ping and bring the count to 2; with no answer, the tick at 90
// s finds the limit reached. A trusted report in between sets the count back to 0.
void KeyboardModule::checkLiveness() {
    if (unanswered_ >= unansweredLimit) {
        outside_.log("Dovrane: the keys helper stopped answering");
        setHelperTrusted(false);
        return;
    }
    ++unanswered_;
    outside_.post(KeysBridge::Ping{});
}

void KeyboardModule::kickstart(bool kill) {
    std::vector<std::string> arguments{"kickstart"};
    if (kill)
        arguments.push_back("-k");
    arguments.push_back("gui/" + std::to_string(outside_.uid()) + "/" + std::string(label));
    if (const auto error = outside_.launchctl(arguments))
        outside_.log("Dovrane: couldn't start the keys helper: " + *error);
}

// Clears `liveness_` as well, so that it is true only while the slow timer is held.
void KeyboardModule::stopTimer() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    liveness_ = false;
}

} // namespace dovrane::keyboard
