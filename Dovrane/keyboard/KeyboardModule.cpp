#include "keyboard/KeyboardModule.h"

#include "DovraneKeys/SymbolicHotKeys.h"
#include "DovraneKit/KeysBridge.h"
#include "DovraneKit/ModifierSwap.h"
#include "app/LaunchdSupervision.h"
#include "app/WindowSlot.h"
#include "mac/Bundle.h"
#include "mac/Clock.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/Log.h"
#include "mac/Process.h"
#include "mac/ServiceManagement.h"
#include "mac/SymbolicHotKeys.h"
#include "mac/UserDefaults.h"
#include "taskbar/TaskbarModule.h"

#include <unistd.h>

namespace dovrane::app {

namespace {

/// The helper's own routine, built into the app too: everything it turned
/// off and recorded goes back on.
void restoreSymbolicHotKeys() {
    keys::SymbolicHotKeys::Outside o;
    o.isEnabled = [](std::int32_t id) { return mac::CGSIsSymbolicHotKeyEnabled(id); };
    o.setEnabled = [](std::int32_t id, bool on) {
        return mac::CGSSetSymbolicHotKeyEnabled(id, on);
    };
    o.read = [](std::string_view key) { return mac::preferences::copyAppValue(key, keys::keysID); };
    o.write = [](std::string_view key, std::optional<PlistValue> value) {
        mac::preferences::setAppValue(key, std::move(value), keys::keysID);
    };
    o.synchronize = [] { mac::preferences::appSynchronize(keys::keysID); };
    o.bootTime = [] { return mac::systemClock().bootTime(); };
    o.log = [](std::string_view line) { mac::NSLog(line); };
    keys::SymbolicHotKeys(std::move(o)).applySymbolicHotKeys({});
}

} // namespace

KeyboardModule::Outside KeyboardModule::Outside::system() {
    const auto agent = [] { return mac::SMAppService::agent(std::string(plist)); };
    Outside o;
    o.agentStatus = [agent] { return AgentStatus(int(agent().status())); };
    o.ensureRegistered = [] {
        LaunchdSupervision(LaunchdSupervision::Outside::system())
            .ensureAgentRegistered(plist, label);
    };
    o.unregister = [agent] { return agent().unregister(); };
    o.openLoginItems = [] { mac::SMAppService::openSystemSettingsLoginItems(); };
    o.setupVisible = [] { return WindowSlot::setup().isVisible(); };
    o.bundleBuild = [] { return mac::Bundle::main().string("CFBundleVersion"); };
    o.readString = [](std::string_view key) -> std::optional<std::string> {
        const auto value = mac::preferences::copyAppValue(key, KeysBridge::appID);
        if (!value || !value->asString())
            return std::nullopt;
        return *value->asString();
    };
    o.writeString = [](std::string_view key, std::optional<std::string> value) {
        mac::preferences::setAppValue(
            key, value ? std::optional(PlistValue(std::move(*value))) : std::nullopt,
            KeysBridge::appID);
    };
    o.launchctl = [](const std::vector<std::string>& arguments) -> std::optional<std::string> {
        mac::LaunchSpec launch("/bin/launchctl", arguments);
        launch.standardError = mac::stream::NullDevice{};
        const auto started = mac::ChildProcess::start(launch);
        if (!started.process)
            return started.error;
        return std::nullopt;
    };
    o.hidutil = [](const std::vector<std::string>& arguments) -> std::optional<std::string> {
        mac::LaunchSpec launch("/usr/bin/hidutil", arguments);
        launch.standardOutput = mac::stream::NullDevice{};
        const mac::ProcessResult result = mac::run(launch);
        return result.launchError;
    };
    o.restoreHotKeys = [] { restoreSymbolicHotKeys(); };
    o.uid = [] { return unsigned(::getuid()); };
    o.post = [](const KeysBridge::Message& message) {
        const KeysBridge::Notice notice = KeysBridge::encode(message);
        mac::DistributedNotificationCenter::defaultCenter().post(notice.name, notice.object,
                                                                 notice.userInfo);
    };
    o.observe =
        [](std::string_view name,
           std::function<void(const std::optional<std::string>&, const PlistMap&)> handler) {
            return mac::DistributedNotificationCenter::defaultCenter().addObserver(
                std::string(name), std::nullopt, nullptr,
                [handler = std::move(handler)](const mac::Notification& n) {
                    handler(n.object, n.userInfo);
                });
        };
    o.startMenu = [] { TaskbarModule::shared().startMenuKey(); };
    o.focusButton = [](std::optional<long long> index) {
        TaskbarModule::shared().focusButtonKey(index);
    };
    o.showDesktop = [] { TaskbarModule::shared().showDesktopKey(); };
    o.log = [](std::string_view line) { mac::NSLog(line); };
    return o;
}

KeyboardModule& KeyboardModule::shared() {
    static KeyboardModule module(mac::systemScheduler(), Outside::system());
    return module;
}

KeyboardModule::KeyboardModule(mac::Scheduler& scheduler, Outside outside)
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
        if (running.get())
            startLivenessCheck();
    }
}

void KeyboardModule::startPinging() {
    if (timer_)
        return;
    ticks_ = 0;
    liveness_ = false;
    timer_ = scheduler_.mainLoop().addTimer(timing_.ping, true, mac::RunLoopMode::defaultMode,
                                            [this](mac::Timer&) { ping(); });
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
    timer_ = scheduler_.mainLoop().addTimer(timing_.liveness, true, mac::RunLoopMode::defaultMode,
                                            [this](mac::Timer&) { checkLiveness(); });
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

} // namespace dovrane::app
