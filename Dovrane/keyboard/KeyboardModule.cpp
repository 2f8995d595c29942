#include "keyboard/KeyboardModule.h"

#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/ModifierSwap.h"

#include <unistd.h>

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
    kickstart(build != outside_.readString(buildKey));
    outside_.writeString(buildKey, build);
    startPinging();
}

void KeyboardModule::stop() {
    if (!running.get())
        return;
    running.set(false);
    openedApproval_ = false;
    stopTimer();
    helperWatch_.reset();
    tokens_.clear();
    setHelperTrusted(false);
    if (needsApproval.get())
        needsApproval.set(false);
    // The helper reads the settings again and leaves.
    outside_.post(KeysBridge::PrefsChanged{});
    if (const auto error = outside_.unregister())
        outside_.log("Dovrane: keys agent unregister failed: " + *error);
    outside_.restoreHotKeys();
    if (const auto error = outside_.hidutil(hidutilArguments({})))
        outside_.log("Dovrane: couldn't clear the key mapping: " + *error);
}

void KeyboardModule::stopLeftover() {
    if (running.get())
        return;
    const AgentStatus status = outside_.agentStatus();
    if (status != AgentStatus::enabled && status != AgentStatus::requiresApproval)
        return;
    outside_.log("Dovrane: stopping a keys helper left from an earlier run");
    running.set(true);
    stop();
}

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

void KeyboardModule::stopTimer() {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    liveness_ = false;
}

} // namespace dovrane::keyboard
