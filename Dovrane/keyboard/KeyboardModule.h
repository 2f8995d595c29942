#pragma once

// The owner of the keyboard helper: registers and starts its launchd agent
// while the module runs, and takes it down when the module stops; publishes
// how far the helper has come (running, waiting for approval, trusted),
// which the setup window follows; and carries out the helper's Start,
// Win+digit and Show desktop requests on the taskbar.
//
// Until the helper says it holds Accessibility the module pings it every
// 3 s, kickstarting it now and then (every tick while the setup window is
// on screen). Once it is trusted a slow ping every 30 s checks that it is
// still there: two unanswered in a row count as the helper gone untrusted,
// which brings back the fast ping and its kickstarts, so a helper that died
// without a word is started again.
//
// Stopping waits for the helper to leave before the module puts back the
// hot keys and the key mapping, which the helper owns while it runs: that
// wait and the put-back run off the main thread, and a start that comes
// meanwhile begins once they are done.
//
// One object for the life of the process, started and stopped by the module
// registry. Main thread only.

#include "DovraneKit/KeysMessages.h"
#include "DovraneKit/Observable.h"
#include "DovraneKit/Scheduling.h"
#include "app/ModuleController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::keyboard {

class KeyboardModule final : public app::ModuleController {
public:
    /// Service Management's status of the helper's agent.
    enum class AgentStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

    struct Outside {
        /// The helper agent's status, asked of a fresh agent service.
        std::function<AgentStatus()> agentStatus;
        /// Registers the agent unless it is enabled (logging a failure).
        std::function<void()> ensureRegistered;
        /// Unregisters the agent and returns once the helper launchd ran
        /// has gone (or a few seconds on, for one that hangs); the error's
        /// description on failure. Called off the main thread.
        std::function<std::optional<std::string>()> unregister;
        /// System Settings' Login Items pane.
        std::function<void()> openLoginItems;
        /// The setup window exists and is on screen.
        std::function<bool()> setupVisible;
        /// The main bundle's "CFBundleVersion".
        std::function<std::optional<std::string>()> bundleBuild;
        /// A string of the app's standard defaults; writing none removes it.
        std::function<std::optional<std::string>(std::string_view key)> readString;
        std::function<void(std::string_view key, std::optional<std::string>)> writeString;
        /// Launches "/bin/launchctl" with these arguments without waiting
        /// (standard error to the null device); the error's description
        /// when it could not be launched.
        std::function<std::optional<std::string>(const std::vector<std::string>&)> launchctl;
        /// Runs "/usr/bin/hidutil" with these arguments and waits for it;
        /// the error's description when it could not be launched. Called
        /// off the main thread.
        std::function<std::optional<std::string>(const std::vector<std::string>&)> hidutil;
        /// Turns macOS's symbolic hot keys back on (none kept off). Called
        /// off the main thread.
        std::function<void()> restoreHotKeys;
        /// Runs `work` on a serial queue of the module's, after the work
        /// given before, then `done` on the main queue.
        std::function<void(std::function<void()> work, std::function<void()> done)> offMain;
        /// Watches launchd's running instance of the helper: `ended` runs on
        /// the main queue as soon as it ends. The watch lasts while the
        /// answer is held; none when no instance runs. Optional.
        std::function<std::shared_ptr<void>(std::function<void()> ended)> watchHelper;
        /// The user's numeric id.
        std::function<unsigned()> uid;
        /// Posts a notice to the helper, delivered at once.
        std::function<void(const KeysBridge::Message&)> post;
        /// Observes one notice name on the main queue; `handler` gets the
        /// notice's object and user info.
        std::function<Subscription(
            std::string_view name,
            std::function<void(const std::optional<std::string>&, const PlistMap&)>)>
            observe;
        /// The taskbar's answers to the helper's requests.
        std::function<void()> startMenu;
        std::function<void(std::optional<long long> index)> focusButton;
        std::function<void()> showDesktop;
        std::function<void(std::string_view)> log;
    };

    KeyboardModule(Scheduler& scheduler, Outside outside);
    ~KeyboardModule() override;
    void start() override;
    void stop() override;

    /// Takes down a helper that an earlier run of the app left registered,
    /// when the module does not run.
    void stopLeftover();
    /// Runs `done` on the main thread once every stop so far has put back
    /// what the helper changed: at once when none is under way.
    void whenPutBack(std::function<void()> done);

    /// `start` has run and `stop` has not.
    Published<bool> running{false};
    /// macOS waits for the user to approve the helper in Login Items.
    Published<bool> needsApproval{false};
    /// The helper's last report of its Accessibility trust.
    Published<bool> helperTrusted{false};

    /// Whether a ping timer runs, and whether it is the slow one.
    bool pinging() const { return timer_ != nullptr; }
    bool checkingLiveness() const { return timer_ != nullptr && liveness_; }

    static constexpr std::string_view plist = "uk.co.kestovan.dovrane.keys.plist";
    static constexpr std::string_view label = "uk.co.kestovan.dovrane.keys";
    static constexpr std::string_view buildKey = "helperBuild";
    /// Until the helper is trusted.
    static constexpr double pingInterval = 3.0;
    /// Every 10th ping kickstarts the helper.
    static constexpr int kickstartEvery = 10;
    /// While the helper is trusted; two unanswered in a row and it counts
    /// as untrusted.
    static constexpr double livenessInterval = 30.0;
    static constexpr int unansweredLimit = 2;

    /// The intervals above; the program tests' build shortens them.
    struct Timing {
        double ping = pingInterval;
        double liveness = livenessInterval;
    };
    void setTiming(Timing timing) { timing_ = timing; }

private:
    void setHelperTrusted(bool trusted);
    void startPinging();
    void ping();
    void startLivenessCheck();
    void checkLiveness();
    void kickstart(bool kill);
    void stopTimer();
    void helperEnded();
    void begin();
    void putBackDone();

    Scheduler& scheduler_;
    Outside outside_;
    Timing timing_;
    bool openedApproval_ = false;
    int ticks_ = 0;
    /// Slow pings posted since the helper last answered.
    int unanswered_ = 0;
    bool liveness_ = false;
    /// `begin` has run since the last `start`: a start waits for the
    /// helper of the last stop to be gone.
    bool begun_ = false;
    /// Stops whose helper has not yet gone, and who waits for them.
    int puttingBack_ = 0;
    std::vector<std::function<void()>> whenPutBack_;
    std::vector<Subscription> tokens_;
    std::shared_ptr<Timer> timer_;
    /// The running helper's exit, watched while it answers.
    std::shared_ptr<void> helperWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace dovrane::keyboard
