/*
 * Decides whether the keyboard helper may run, brings its parts up in order and takes them down
 * again. Start-up goes from command-line modes through the guards, settings and trust check to the
 * engine, and only then to the swaps, hot keys and observers. From there, notices drive it: each
 * handler updates the engine, the mapping or the hot keys from the settings last read and from
 * whether the main app runs. The ways out after the guards meet in putBackAndExit.
 */
#include "Helper.h"

#include "CommandLine.h"
#include "DovraneKit/KeysMessages.h"
#include "DovraneKit/RulesInForce.h"
#include "mac/Workspace.h"

#include <algorithm>
#include <csignal>
#include <thread>

namespace dovrane::keys {

namespace {

constexpr std::string_view inputSourceChanged =
    "com.apple.Carbon.TISNotifySelectedKeyboardInputSourceChanged";

std::string yesNo(bool b) {
    return b ? "true" : "false";
}

} // namespace

// The parameter has been moved from by the time remap_ and hotKeys_ are made, so both read parts_,
// which is declared, and therefore initialised, before them.
Helper::Helper(Scheduler& scheduler, Outside outside, Parts parts)
    : scheduler_(scheduler)
    , outside_(std::move(outside))
    , parts_(std::move(parts))
    , remap_(scheduler, parts_.remap)
    , hotKeys_(parts_.hotKeys) {}

Helper::~Helper() = default;

void Helper::exitWith(int status) {
    // Recorded before the call, so that start still has a status to return when a test's exit
    // comes back.
    exited_ = status;
    outside_.exit(status);
}

// MARK: - Start-up

bool Helper::runMode(const std::vector<std::string>& arguments, int& status) {
    const auto read = CommandLine::read(arguments);
    const auto* command = std::get_if<CommandLine>(&read);
    if (!command) {
        // main() has told the user already.
        status = usageStatus;
        return true;
    }
    switch (command->mode) {
    case CommandLine::Mode::helper:
        // False lets start go on to the guards; the other modes end the process with the status
        // they set.
        return false;
    case CommandLine::Mode::selfTest:
        status = outside_.selfTest(command->seconds);
        return true;
    case CommandLine::Mode::pasteImage:
        status = outside_.pasteImage();
        return true;
    case CommandLine::Mode::finder:
        status = outside_.finder(command->finderArguments);
        return true;
    }
    return false;
}

bool Helper::guards() {
    const mac::Environment env = outside_.environment();
    // A missing variable counts the same as a different service name.
    if (auto it = env.find("XPC_SERVICE_NAME"); it == env.end() || it->second != keysID) {
        outside_.log("not started by launchd; exiting");
        exitWith(0);
        return false;
    }
    const int self = outside_.ownPid();
    for (const RunningApp& app : outside_.runningApplications(keysID)) {
        // This process is in the list as well, so without the pid test the helper would take
        // itself for another copy.
        if (app.pid == self || app.terminated)
            continue;
        // A listed application may already be gone; only one that still exists makes this copy
        // give way.
        if (outside_.processExists(app.pid)) {
            outside_.log("already running; exiting");
            exitWith(0);
            return false;
        }
    }
    // Tested last and answered with 1 instead of 0, so a self-test copy that both earlier guards
    // let through can be told from one they stopped.
    if (env.contains("DOVRANE_SELF_TEST_CHILD")) {
        outside_.log("self-test copy got past the guards; exiting");
        exitWith(1);
        return false;
    }
    return true;
}

std::optional<int> Helper::start(const std::vector<std::string>& arguments) {
    if (int status = 0; runMode(arguments, status)) {
        exitWith(status);
        return status;
    }
    if (!guards())
        return exited_;

    readPrefs();
    // Comes before the trust check, so a user who has the module off is not asked for
    // Accessibility. The engine does not exist yet, but the mapping and hot keys are still put
    // back.
    if (!keyboardOn_) {
        outside_.log("the keyboard module is off or Dovrane is paused; exiting");
        putBackAndExit(Swaps::clear);
        return exited_;
    }
    if (!outside_.trusted()) {
        exitUntrusted("not allowed in Accessibility yet (Dovrane's setup window asks for it)");
        return exited_;
    }

    engine_ = std::make_unique<KeyEngine>(false, parts_.engine);
    performer_ = parts_.performer(*engine_);
    const auto mainThread = std::this_thread::get_id();
    engine_->onEffect = [this, mainThread](const KeyRouter::Effect& effect) {
        // From the tap thread: one main-queue block per effect, in order.
        // From `stop` on the main thread, on the way out: at once, since the
        // process ends before a queued block would run and the main app
        // would wait for its watchdog instead of hearing that capture ended.
        if (std::this_thread::get_id() == mainThread) {
            performer_->performEffect(effect);
            return;
        }
        scheduler_.mainQueue().async([this, effect] { performer_->performEffect(effect); });
    };
    engine_->onUntrusted = [this] { tapLost("Accessibility was taken away; exiting"); };
    engine_->onTapLost = [this] {
        tapLost("the keyboard tap could not be enabled again; exiting");
    };
    engine_->setFrontmost(outside_.frontmostBundleID());

    // Observed before the first look at the running applications, so a launch in between still
    // leads to a recheck. The engine must exist by now, since recheckApp compares against its
    // state.
    runningAppsObservation_ = outside_.observeWorkspace(
        mac::runningApplicationsDidChange, [this](std::optional<std::string>) { recheckApp(); });
    engine_->setAppRunning(appIsRunning());
    outside_.log("started; Dovrane running: " + yesNo(engine_->appRunning()));

    engine_->configure(keySettings_);
    engine_->refreshLayout();
    // On refusal engineStarted_ is still false, so the way out skips stopping the engine.
    if (!engine_->start()) {
        exitUntrusted("macOS refused the event tap");
        return exited_;
    }
    engineStarted_ = true;
    post(KeysBridge::Alive{true});

    remap_.applySwaps(currentPrefs_.keyboard.swaps());
    remap_.watchKeyboards();
    scheduler_.mainQueue().asyncAfter(3.0, [this] { remap_.reapplySwaps(); });
    refreshHotKeys();
    // Needs the engine and the performer, which the handlers use without a null check.
    addObservers();
    for (int signal : {SIGTERM, SIGINT})
        signalSources_.push_back(outside_.onSignal(signal, [this] { putBackAndExit(); }));
    outside_.beginActivity();
    return std::nullopt;
}

void Helper::addObservers() {
    observers_.push_back(
        outside_.observeWorkspace(mac::NSWorkspaceDidWakeNotification, [this](auto) {
            // Not applySwaps, which would see unchanged swaps and skip the run.
            remap_.reapplySwaps();
            refreshHotKeys();
        }));
    observers_.push_back(
        outside_.observeWorkspace(mac::NSWorkspaceDidActivateApplicationNotification,
                                  [this](std::optional<std::string> bundleID) {
                                      engine_->setFrontmost(std::move(bundleID));
                                  }));
    observe<KeysBridge::PrefsChanged>([this](const auto&) { reloadPrefs(); });
    observe<KeysBridge::Capture>([this](const auto& capture) { engine_->setCapture(capture.on); });
    observe<KeysBridge::KeyPanel>([this](const auto& panel) { engine_->setAppKeyPanel(panel.on); });
    observe<KeysBridge::Ping>([this](const auto&) { post(KeysBridge::Alive{true}); });
    performer_->startFinderFocusWatch([this](bool typing) { engine_->setFinderTyping(typing); });
    observe<KeysBridge::NewTextFile>(
        [this](const auto& request) { newFinderItem(request.folder, true); });
    observe<KeysBridge::NewFolder>(
        [this](const auto& request) { newFinderItem(request.folder, false); });
    // Observed by name, not through the observe template, because this notice comes from the
    // system and is no KeysBridge message.
    observers_.push_back(outside_.observe(
        inputSourceChanged, [this](auto, const PlistMap&) { engine_->refreshLayout(); }));
}

// MARK: - Settings

ReadSettings readSettings(const Helper::Outside& outside) {
    const auto data = outside.storedPrefs();
    ReadSettings read{Prefs::load(data).prefs, {}};
    read.running = modulesToRun(read.prefs, true);
    outside.log("prefs loaded: " + std::to_string(data ? data->size() : 0) +
                " bytes, keyboard on: " + yesNo(read.running.contains(Module::keyboard)));
    return read;
}

KeySettings keySettings(const Prefs& prefs) {
    return KeySettings::of(prefs, modulesToRun(prefs, true));
}

void Helper::readPrefs() {
    ReadSettings read = readSettings(outside_);
    // All three fields come from one reading, so they cannot disagree with each other.
    keyboardOn_ = read.running.contains(Module::keyboard);
    keySettings_ = KeySettings::of(read.prefs, read.running);
    currentPrefs_ = std::move(read.prefs);
}

void Helper::refreshHotKeys() {
    hotKeys_.applySymbolicHotKeys(hotKeysInForce(keySettings_, engine_->appRunning()));
}

void Helper::reloadPrefs() {
    readPrefs();
    if (!keyboardOn_) {
        putBackAndExit();
        return;
    }
    engine_->configure(keySettings_);
    // Runs hidutil only if the swaps differ from the last ones, so changing another setting costs
    // no child process.
    remap_.applySwaps(currentPrefs_.keyboard.swaps());
    refreshHotKeys();
}

// MARK: - The main app

bool Helper::appIsRunning() {
    // A standing watch answers at once; appExited must therefore drop it before asking again.
    if (appWatch_)
        return true;
    std::optional<int> pid;
    for (const RunningApp& app : outside_.runningApplications(KeysBridge::appID)) {
        // The workspace may still list a process whose exit was already seen. If 500 was
        // remembered, an entry for 500 is passed over, while a relaunch as 612 is taken.
        if (!app.terminated && (!exitedAppPID_ || app.pid != *exitedAppPID_)) {
            pid = app.pid;
            break;
        }
    }
    if (!pid)
        return false;
    // Watch first, then check existence: in the other order, an exit between the two could go
    // unnoticed and the app would count as running for good. If the process is already gone, the
    // local watch is dropped on return and the answer is false.
    auto watch = outside_.watchExit(*pid, [this, id = *pid] { appExited(id); });
    if (!outside_.processExists(*pid)) {
        // Gone before the watch stood: remembered, never watched again.
        exitedAppPID_ = *pid;
    } else {
        appWatchPID_ = *pid;
        appWatch_ = std::move(watch);
    }
    return appWatch_ != nullptr;
}

void Helper::appExited(int pid) {
    // The pid arrives by value, so it stays valid even if this reset destroys the handler that is
    // calling.
    appWatch_.reset();
    appWatchPID_ = 0;
    exitedAppPID_ = pid;
    recheckApp();
}

void Helper::recheckApp() {
    const bool running = appIsRunning();
    // Only a change goes further, so several notices about the same state log and reapply nothing.
    if (running == engine_->appRunning())
        return;
    outside_.log("Dovrane running: " + yesNo(running));
    engine_->setAppRunning(running);
    refreshHotKeys();
}

void Helper::newFinderItem(const std::string& folder, bool text) {
    // Looked up when the request arrives; with another app in front, or none known, the request is
    // dropped.
    if (outside_.frontmostBundleID() != "com.apple.finder")
        return;
    performer_->createNewItem(folder, text);
}

// MARK: - Messages

void Helper::post(const KeysBridge::Message& message) {
    const KeysBridge::Notice notice = KeysBridge::encode(message);
    outside_.post(notice.name, notice.userInfo);
}

// MARK: - Ways out

void Helper::putBackAndExit(Swaps swaps) {
    // The engine stops first, while the performer still exists: effects it emits here on the main
    // thread are carried out at once. clearSwaps then blocks until hidutil has finished, so the
    // process does not end with the mapping still set.
    if (engineStarted_)
        engine_->stop();
    if (swaps == Swaps::clear)
        remap_.clearSwaps();
    hotKeys_.applySymbolicHotKeys({});
    exitWith(0);
}

void Helper::exitUntrusted(std::string_view reason) {
    post(KeysBridge::Alive{false});
    if (!outside_.askedForAccessibility()) {
        // The flag is stored before the prompt, so later starts that end here leave the user
        // alone.
        outside_.setAskedForAccessibility();
        outside_.promptForAccessibility();
    }
    outside_.log(std::string(reason) + "; exiting");
    putBackAndExit(Swaps::keep);
}

void Helper::tapLost(std::string_view line) {
    outside_.log(line);
    // Posted before the exit, which delivers what was posted first.
    post(KeysBridge::Alive{false});
    putBackAndExit();
}

} // namespace dovrane::keys
