// Every platform call of the helper, as the program makes them: the
// default `Outside` of each part and the program's effect performer. Tests
// replace these.

#include "Actions.h"
#include "DovraneKit/KeysBridge.h"
#include "EffectPerformer.h"
#include "FinderActions.h"
#include "HIDRemap.h"
#include "Helper.h"
#include "ImagePaste.h"
#include "KeyEngine.h"
#include "Log.h"
#include "MenuPress.h"
#include "SelfTest.h"
#include "SpotlightClipboard.h"
#include "SymbolicHotKeys.h"
#include "mac/Accessibility.h"
#include "mac/DistributedNotificationCenter.h"
#include "mac/KeyboardLayout.h"
#include "mac/Process.h"
#include "mac/RunLoop.h"
#include "mac/SignalSource.h"
#include "mac/SymbolicHotKeys.h"
#include "mac/UserDefaults.h"
#include "mac/Workspace.h"

#include <csignal>
#include <unistd.h>

namespace dovrane::keys {

namespace {

/// An observation that runs `cancel` when the last holder drops it.
Helper::Observation observation(std::function<void()> cancel) {
    // Runs the cancel closure from its destructor, which ties the end of an observation to the
    // lifetime of a pointer and needs no explicit call.
    struct Token {
        std::function<void()> cancel;
        ~Token() {
            if (cancel)
                cancel();
        }
    };
    // Token is built in place on the heap. Passing a temporary to be copied would run cancel as
    // soon as that temporary was destroyed, ending the observation before it began.
    return std::shared_ptr<Token>(new Token{std::move(cancel)});
}

// Observes a workspace notification and passes on just the bundle identifier, on the main queue.
// The identifier is none when the notification names no app or the app has no identifier.
Helper::Observation watchWorkspace(std::string_view name,
                                   std::function<void(std::optional<std::string>)> handler) {
    // One shared handler serves each notification, so state kept inside it, such as the done flag
    // in watchExit, carries over from one call to the next. It also keeps the handler alive for a
    // call still queued when the observer is removed.
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    const auto token = mac::NSWorkspace::addObserver(
        name, [shared](const std::optional<mac::NSRunningApplication>& app) {
            std::optional<std::string> bundleID = app ? app->bundleIdentifier : std::nullopt;
            mac::mainQueue().async([shared, bundleID] { (*shared)(bundleID); });
        });
    return observation([token] { mac::NSWorkspace::removeObserver(token); });
}

/// A copy of the engine's layout data, taken under its lock.
std::optional<std::vector<std::uint8_t>> layoutOf(KeyEngine& engine) {
    // Copies the bytes out, so the result does not depend on the engine replacing its layout
    // later; none stays none.
    const auto layout = engine.layout();
    return layout ? std::optional(*layout) : std::nullopt;
}

/// The program's effect performer: the actions, and the parts they reach,
/// each made once here; keys and layout go through the helper's engine.
class SystemEffects final : public EffectPerformer {
public:
    SystemEffects(mac::Scheduler& scheduler, KeyEngine& engine)
        : engine_(engine)
        , menus_(scheduler)
        , spotlight_(scheduler)
        , paste_(scheduler)
        , finder_(scheduler, FinderActions::Outside::system())
        , actions_(scheduler, actionsOutside()) {}

    void performEffect(const KeyRouter::Effect& effect) override { actions_.performEffect(effect); }
    void createNewItem(const std::string& folder, bool text) override {
        finder_.newFinderItem(folder, text);
    }
    void startFinderFocusWatch(std::function<void(bool)> changed) override {
        // The callback goes in before the watch starts, so a change reported during the start
        // already finds it.
        finder_.onFinderTyping = std::move(changed);
        finder_.startFinderFocusWatch();
    }

private:
    // Starts from the platform's defaults and redirects the closures that need this object's own
    // parts. It runs while actions_ is being constructed, so it only captures this and calls none
    // of the parts itself.
    Actions::Outside actionsOutside() {
        Actions::Outside o = Actions::Outside::system();
        o.postKey = [this](KeyStroke stroke) { engine_.post(stroke); };
        o.layout = [this] { return layoutOf(engine_); };
        o.pressMenuItem = [this](KeyStroke stroke, const Actions::Layout& layout) {
            return menus_.pressMenuItem(stroke, layout);
        };
        o.focusMenuBar = [this] { menus_.focusMenuBar(); };
        o.openClipboardHistory = [this] { spotlight_.openClipboardHistory(); };
        o.pasteClipboardImage = [this] { return paste_.pasteClipboardImage(); };
        o.refreshFinder = [this] { finder_.refreshFinder(); };
        return o;
    }

    KeyEngine& engine_;
    MenuPress menus_;
    SpotlightClipboard spotlight_;
    ImagePaste paste_;
    FinderActions finder_;
    // Declared last on purpose: its closures reach the members above, which are therefore built
    // before it and destroyed after it. Moving it up would break that order.
    Actions actions_;
};

} // namespace

// Binds the hot key seams to the window server and the preferences. The domain is passed by name
// as keysID, so both programs that compile this class use the same record. Synchronising is a
// closure of its own, which applySymbolicHotKeys calls before reading and saveHotKeysOff after
// writing.
SymbolicHotKeys::Outside SymbolicHotKeys::Outside::system() {
    Outside o;
    o.isEnabled = [](std::int32_t id) { return mac::CGSIsSymbolicHotKeyEnabled(id); };
    o.setEnabled = [](std::int32_t id, bool on) {
        return mac::CGSSetSymbolicHotKeyEnabled(id, on);
    };
    o.read = [](std::string_view key) { return mac::preferences::copyAppValue(key, keysID); };
    o.write = [](std::string_view key, std::optional<PlistValue> value) {
        mac::preferences::setAppValue(key, std::move(value), keysID);
    };
    o.synchronize = [] { mac::preferences::appSynchronize(keysID); };
    o.bootTime = [] { return mac::systemClock().bootTime(); };
    o.log = standardLog;
    return o;
}

std::unique_ptr<EffectPerformer> EffectPerformer::system(KeyEngine& engine) {
    return std::make_unique<SystemEffects>(mac::systemScheduler(), engine);
}

Helper::Parts Helper::Parts::system() {
    Parts p;
    p.engine = KeyEngine::Outside::system();
    p.remap = HIDRemap::Outside::system();
    p.hotKeys = SymbolicHotKeys::Outside::system();
    // Stores the factory function itself and not a performer, because a performer needs a
    // reference to an engine, which does not exist yet at this point.
    p.performer = EffectPerformer::system;
    return p;
}

Helper::Outside Helper::Outside::system() {
    Outside o;
    o.environment = [] { return mac::currentEnvironment(); };
    o.ownPid = [] { return static_cast<int>(::getpid()); };
    o.runningApplications = [](std::string_view bundleID) {
        std::vector<RunningApp> apps;
        for (const auto& app : mac::NSRunningApplication::runningApplications(bundleID))
            apps.push_back({app.processIdentifier, app.bundleIdentifier, app.terminated});
        return apps;
    };
    o.processExists = [](int pid) { return mac::processExists(pid); };
    o.watchExit = [](int pid, std::function<void()> exited) {
        // Listens for the end of any app, since the handler ignores the bundle identifier and
        // looks up the pid instead. If pid 500 is watched and another app quits, 500 is still
        // found and nothing happens; once it is gone, exited runs.
        return watchWorkspace(
            mac::NSWorkspaceDidTerminateApplicationNotification,
            [pid, exited = std::move(exited), done = false](std::optional<std::string>) mutable {
                if (done || mac::NSRunningApplication::withProcessIdentifier(pid))
                    return;
                // Set before the call, so later terminations, which still arrive while the
                // observation is held, cannot run exited a second time.
                done = true;
                exited();
            });
    };
    o.frontmostBundleID = []() -> std::optional<std::string> {
        const auto app = mac::NSWorkspace::frontmostApplication();
        return app ? app->bundleIdentifier : std::nullopt;
    };
    o.storedPrefs = []() -> std::optional<std::string> {
        // Synchronises first so that a value stored by another process is picked up. A missing
        // value, or one that is not data, gives none; the bytes are otherwise returned unparsed.
        mac::preferences::appSynchronize(KeysBridge::appID);
        const auto value = mac::preferences::copyAppValue("prefs", KeysBridge::appID);
        if (!value || !value->asData())
            return std::nullopt;
        return std::string(value->asData()->begin(), value->asData()->end());
    };
    o.trusted = [] { return mac::AXIsProcessTrusted(); };
    o.promptForAccessibility = [] { mac::AXIsProcessTrustedWithOptions(true); };
    o.askedForAccessibility = [] {
        // Only a value read as true counts as having asked.
        return mac::preferences::appBooleanValue("askedForAccessibility", keysID) == true;
    };
    o.setAskedForAccessibility = [] {
        mac::preferences::setAppValue("askedForAccessibility", PlistValue(true), keysID);
        // Written out at once, so the flag does not depend on how long the process goes on
        // running.
        mac::preferences::appSynchronize(keysID);
    };
    o.post = [](std::string_view name, const PlistMap& info) {
        mac::DistributedNotificationCenter::defaultCenter().post(name, std::nullopt, info);
    };
    o.observe = [](std::string_view name,
                   std::function<void(std::optional<std::string>, const PlistMap&)> handler) {
        auto subscription = mac::DistributedNotificationCenter::defaultCenter().addObserver(
            std::string(name), std::nullopt, &mac::mainQueue(),
            [handler = std::move(handler)](const mac::Notification& n) {
                handler(n.object, n.userInfo);
            });
        // Moves the subscription into shared ownership, so it lives exactly as long as somebody
        // holds the returned observation.
        return Observation(std::make_shared<mac::Subscription>(std::move(subscription)));
    };
    o.observeWorkspace = watchWorkspace;
    // The handler is delivered through the main queue, not inside a raw signal handler, where very
    // little may be called.
    o.onSignal = [](int signal, std::function<void()> handler) {
        return mac::makeSignalSource(signal, mac::mainQueue(), std::move(handler));
    };
    // The simulated Mac neither naps nor coalesces timers.
    o.beginActivity = [] {};
    o.log = systemLog;
    o.exit = [](int status) { mac::exitProcess(status); };
    o.selfTest = [](double seconds) { return SelfTest(SelfTest::Outside::system()).run(seconds); };
    o.pasteImage = [] { return ImagePaste(mac::systemScheduler()).pasteImageCommand(); };
    o.finder = [](const std::vector<std::string>& arguments) {
        // A key engine that never taps: its layout serves the menu search.
        KeyEngine engine(true);
        // The layout has to be loaded before the next line copies it; the closure below then
        // returns that same copy for the whole command.
        engine.refreshLayout();
        const FinderActions::Layout layout = layoutOf(engine);
        MenuPress menus(mac::systemScheduler());
        FinderActions::Outside outside = FinderActions::Outside::system();
        outside.layout = [layout] { return layout; };
        outside.pressMenuItem = [&menus](KeyStroke stroke, const FinderActions::Layout& l) {
            return menus.pressMenuItem(stroke, l);
        };
        // The closures refer to menus by reference. That holds because the command runs to its
        // result here and the temporary FinderActions is destroyed before the locals are.
        return FinderActions(mac::systemScheduler(), std::move(outside))
            .runFinderCommand(arguments);
    };
    return o;
}

} // namespace dovrane::keys
