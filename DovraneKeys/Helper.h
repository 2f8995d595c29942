#pragma once

// The keyboard helper's life: whether it may run at all (launchd started it,
// no other copy runs, the keyboard module is wanted, Accessibility is
// granted), the start-up that brings up the key engine with the effect
// performer that carries out what it asks, the modifier swaps and the
// symbolic hot keys, the notices that keep it in step with the main
// app and the system, and every way out, each of which puts back what the
// helper changed in macOS.
//
// One per process, made by main(); the self-test reads the settings with
// `readSettings` and `keySettings` too. Main thread only: the engine's effects and its trust
// check come back through the main queue.

#include "DovraneKit/KeysMessages.h"
#include "DovraneKit/Prefs.h"
#include "DovraneKit/PropertyList.h"
#include "EffectPerformer.h"
#include "HIDRemap.h"
#include "KeyEngine.h"
#include "SymbolicHotKeys.h"
#include "Unfilled.h"
#include "mac/Dispatch.h"
#include "mac/Process.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrane::keys {

class Helper {
public:
    /// Undoes an observation when dropped.
    using Observation = std::shared_ptr<void>;

    /// One running application as the workspace lists it.
    struct RunningApp {
        int pid = 0;
        std::optional<std::string> bundleID;
        bool terminated = false;
    };

    /// The platform calls of the helper's life.
    struct Outside {
        /// The process environment.
        std::function<mac::Environment()> environment = Unfilled{"Helper::Outside::environment"};
        std::function<int()> ownPid = Unfilled{"Helper::Outside::ownPid"};
        /// The running applications with a bundle identifier, in the
        /// workspace's order.
        std::function<std::vector<RunningApp>(std::string_view bundleID)> runningApplications =
            Unfilled{"Helper::Outside::runningApplications"};
        /// The process still exists (`kill` with signal 0).
        std::function<bool(int pid)> processExists = Unfilled{"Helper::Outside::processExists"};
        /// Watches one process for its exit; the handler runs on the main
        /// thread. Dropping the observation cancels the watch.
        std::function<Observation(int pid, std::function<void()> exited)> watchExit =
            Unfilled{"Helper::Outside::watchExit"};
        std::function<std::optional<std::string>()> frontmostBundleID =
            Unfilled{"Helper::Outside::frontmostBundleID"};
        /// "prefs" of the main app's domain, after synchronising it; none
        /// when absent or not data.
        std::function<std::optional<std::string>()> storedPrefs =
            Unfilled{"Helper::Outside::storedPrefs"};
        /// `AXIsProcessTrusted`.
        std::function<bool()> trusted = Unfilled{"Helper::Outside::trusted"};
        /// `AXIsProcessTrustedWithOptions` with the prompt.
        std::function<void()> promptForAccessibility =
            Unfilled{"Helper::Outside::promptForAccessibility"};
        /// "askedForAccessibility" of the helper's own domain.
        std::function<bool()> askedForAccessibility =
            Unfilled{"Helper::Outside::askedForAccessibility"};
        /// Sets it to true and synchronises the domain.
        std::function<void()> setAskedForAccessibility =
            Unfilled{"Helper::Outside::setAskedForAccessibility"};
        /// Posts a distributed notification with immediate delivery.
        std::function<void(std::string_view name, const PlistMap& userInfo)> post =
            Unfilled{"Helper::Outside::post"};
        /// Observes a distributed notification on the main queue.
        std::function<Observation(
            std::string_view name,
            std::function<void(std::optional<std::string> object, const PlistMap& userInfo)>)>
            observe = Unfilled{"Helper::Outside::observe"};
        /// Observes a workspace notification on the main queue; the handler
        /// gets the notice's application's bundle identifier.
        std::function<Observation(std::string_view name,
                                  std::function<void(std::optional<std::string> bundleID)>)>
            observeWorkspace = Unfilled{"Helper::Outside::observeWorkspace"};
        /// A handler for SIGTERM or SIGINT, run on the main queue; the
        /// signal's default action is switched off.
        std::function<Observation(int signal, std::function<void()>)> onSignal =
            Unfilled{"Helper::Outside::onSignal"};
        /// Keeps the system from throttling the helper (App Nap, timer
        /// coalescing) for the life of the process.
        std::function<void()> beginActivity = Unfilled{"Helper::Outside::beginActivity"};
        /// A line of the helper's system log.
        std::function<void(std::string_view)> log = Unfilled{"Helper::Outside::log"};
        /// Ends the process with a status, delivering what was posted
        /// first. Never returns in the program; tests record it.
        std::function<void(int status)> exit = Unfilled{"Helper::Outside::exit"};

        // Seams of the helper's other parts.
        /// The command-line modes: each answers the exit status.
        std::function<int(double seconds)> selfTest = Unfilled{"Helper::Outside::selfTest"};
        std::function<int()> pasteImage = Unfilled{"Helper::Outside::pasteImage"};
        std::function<int(const std::vector<std::string>& verbs)> finder =
            Unfilled{"Helper::Outside::finder"};

        static Outside system();
    };

    /// What the helper is made of besides its own platform calls.
    struct Parts {
        KeyEngine::Outside engine;
        HIDRemap::Outside remap;
        SymbolicHotKeys::Outside hotKeys;
        /// Makes the effect performer over the engine that has just been
        /// made; called once, by `start`.
        std::function<std::unique_ptr<EffectPerformer>(KeyEngine&)> performer =
            Unfilled{"Helper::Parts::performer"};

        static Parts system();
    };

    Helper(Scheduler& scheduler, Outside outside, Parts parts = Parts::system());
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    /// The start-up, from the command-line modes to the signal handlers.
    /// An exit status when the process ends here (already handed to
    /// `Outside::exit`); none when the helper now runs until told to stop.
    std::optional<int> start(const std::vector<std::string>& arguments);

    const Prefs& currentPrefs() const { return currentPrefs_; }
    /// Present once the Accessibility check has passed.
    KeyEngine* engine() { return engine_.get(); }
    HIDRemap& remap() { return remap_; }

private:
    bool runMode(const std::vector<std::string>& arguments, int& status);
    /// Reads the settings document and what it lets run, once per change.
    void readPrefs();
    bool guards();
    void appExited(int pid);
    bool appIsRunning();
    void recheckApp();
    void refreshHotKeys();
    void reloadPrefs();
    void newFinderItem(const std::string& folder, bool text);

    void post(const KeysBridge::Message& message);
    /// Runs `handle` for each notice of message `M` that decodes; one that
    /// does not (a Finder request without its folder) is ignored.
    template <class M>
    void observe(std::function<void(const M&)> handle) {
        observers_.push_back(outside_.observe(
            M::name, [handle = std::move(handle)](std::optional<std::string> object,
                                                  const PlistMap& userInfo) {
                if (const auto message = KeysBridge::decodeAs<M>(object, userInfo))
                    handle(*message);
            }));
    }
    void addObservers();
    enum class Swaps { clear, keep };
    /// The one way out once the helper may have changed something (and for
    /// a signal, as at a logout): the engine stops, releasing whatever key
    /// it holds; the modifier swaps (unless kept) and the system's hot keys
    /// go back; the process ends with status 0.
    void putBackAndExit(Swaps swaps = Swaps::clear);
    /// Not trusted, or the tap was refused: the main app hears that the
    /// helper is not alive, the user is asked once, the swaps stay.
    void exitUntrusted(std::string_view reason);
    /// Accessibility was taken away, or the keyboard tap died with it still
    /// granted: either way the helper can no longer see keys.
    void tapLost(std::string_view line);
    void exitWith(int status);

    Scheduler& scheduler_;
    Outside outside_;
    Parts parts_;
    // The settings as last read.
    Prefs currentPrefs_;
    bool keyboardOn_ = false;
    KeySettings keySettings_;
    // Made by `start` once the checks have passed, the performer over the
    // engine, and kept to the end of the process; the performer goes first.
    std::unique_ptr<KeyEngine> engine_;
    std::unique_ptr<EffectPerformer> performer_;
    bool engineStarted_ = false;
    HIDRemap remap_;
    SymbolicHotKeys hotKeys_;
    std::optional<int> exited_;

    // Whether the main app runs: one exit watch on one live process of it.
    Observation appWatch_;
    int appWatchPID_ = 0;
    std::optional<int> exitedAppPID_;
    Observation runningAppsObservation_;
    std::vector<Observation> observers_;
    std::vector<Observation> signalSources_;
};

/// One reading of the settings.
struct ReadSettings {
    /// The fresh-install settings when the document is absent.
    Prefs prefs;
    /// `modulesToRun` of them, with Accessibility counted as granted: the
    /// helper checks it itself.
    EnumSet<Module> running;
};

/// The settings document under "prefs" of the main app's domain, read as
/// the helper reads it (with its log line).
ReadSettings readSettings(const Helper::Outside& outside);
/// What the key engine takes of `prefs`, as `readSettings` lets run.
KeySettings keySettings(const Prefs& prefs);

} // namespace dovrane::keys
