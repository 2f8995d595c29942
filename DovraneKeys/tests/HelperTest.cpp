// The helper's life in process: its guards, start-up and ways out over
// recorded platform calls, with the key engine's taps on an in-process
// simulated Mac.

#include "Helper.h"

#include "DovraneKit/KeysBridge.h"
#include "TextEditWorld.h"
#include "mac/ManualLoop.h"
#include "mac/Workspace.h"
#include "sim/World.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::keys;

namespace {

// Two different processes: the helper under test, and the main app it watches.
constexpr int ownPid = 500, appPid = 600;

/// Everything the helper does to the outside, in order.
struct Recorder {
    std::vector<std::string> log;
    std::vector<std::pair<std::string, PlistMap>> posts;
    // Set at the first request to exit. Empty means that the helper is still running.
    std::optional<int> exitStatus;
    // Handlers kept by notification name. A test delivers a notification by calling the one stored
    // here.
    std::map<std::string, std::function<void(std::optional<std::string>, const PlistMap&)>>
        observers;
    std::map<std::string, std::function<void(std::optional<std::string>)>> workspace;
    std::map<int, std::function<void()>> signals;
    // Handlers kept by process id. Calling one tells the helper that this process has ended.
    std::map<int, std::function<void()>> exitWatches;
    // The mapping text of each hidutil launch, in order, without the rest of its arguments.
    std::vector<std::string> hidutil;
    // Switching a hot key and writing its record go into this one list, so a test can check which
    // came first.
    std::vector<std::string> hotKeys;
    std::vector<std::string> effects;
    bool prompted = false;
};

/// Writes down the effects and Finder requests the helper hands over.
class RecordingPerformer final : public EffectPerformer {
public:
    explicit RecordingPerformer(Recorder& rec)
        : rec_(rec) {}

    // A captured key is written down with its text, such as "captured ended". Any other effect is
    // noted simply as having arrived.
    void performEffect(const KeyRouter::Effect& effect) override {
        if (const auto* c = std::get_if<KeyRouter::Captured>(&effect))
            rec_.effects.push_back("captured " +
                                   *userInfo(c->key).at(std::string("key")).asString());
        else
            rec_.effects.push_back("effect");
    }
    void createNewItem(const std::string& folder, bool text) override {
        rec_.effects.push_back((text ? "text in " : "folder in ") + folder);
    }
    void startFinderFocusWatch(std::function<void(bool)>) override {}

private:
    Recorder& rec_;
};

// The members are public because the guard rows below change them through a plain HelperTest
// reference, which C++ does not allow for protected members from inside a test's derived class.
class HelperTest : public ::testing::Test {
public:
    // Sets up a helper that can start: the launchd label is right, the keyboard and windows
    // modules are on, the layout has swaps to apply and the listed system hot keys are enabled.
    // Each test then changes just the condition it is about.
    HelperTest() {
        world.load(textEditWorld());
        env = {{"XPC_SERVICE_NAME", std::string(keysID)}};
        Prefs p;
        p.enabled = {Module::keyboard, Module::windows};
        p.keyboard.layout = KeyboardLayout::pcStyle;
        setPrefs(p);
        hotKeysOn = {{32, true}, {33, true}, {34, true}, {35, true},
                     {79, true}, {80, true}, {81, true}, {82, true}};
    }

    // Stores the settings as the JSON text the helper reads. A helper that is already running
    // takes no notice until it is sent prefsChanged.
    void setPrefs(const Prefs& p) { prefs = writeJson(Codec<Prefs>::encode(p)); }

    // The closures read the fixture's fields at the time of the call, so a test can change the
    // environment, the running apps or the settings after the helper has been built.
    Helper::Outside outside() {
        Helper::Outside o;
        o.environment = [this] { return env; };
        o.ownPid = [] { return ownPid; };
        o.runningApplications = [this](std::string_view id) {
            std::vector<Helper::RunningApp> list;
            for (const auto& app : apps)
                if (app.bundleID == id)
                    list.push_back(app);
            return list;
        };
        // Kept apart from the list of running apps, so a test can have an app that is still listed
        // although its process is gone.
        o.processExists = [this](int pid) { return alive.contains(pid); };
        o.watchExit = [this](int pid, std::function<void()> exited) {
            rec.exitWatches[pid] = std::move(exited);
            // The handle is there to be returned. Dropping it does not remove the handler from the
            // recorder, so a test could still call one the helper has let go.
            return Helper::Observation(std::make_shared<int>(pid));
        };
        o.frontmostBundleID = [this] { return frontmost; };
        o.storedPrefs = [this] { return prefs; };
        o.trusted = [this] { return trusted; };
        o.promptForAccessibility = [this] { rec.prompted = true; };
        o.askedForAccessibility = [this] { return asked; };
        o.setAskedForAccessibility = [this] { asked = true; };
        o.post = [this](std::string_view name, const PlistMap& info) {
            rec.posts.emplace_back(name, info);
        };
        o.observe = [this](std::string_view name, auto handler) {
            // There is one handler for each name: observing the same name again replaces the
            // earlier one.
            rec.observers[std::string(name)] = std::move(handler);
            return Helper::Observation(std::make_shared<int>(0));
        };
        o.observeWorkspace = [this](std::string_view name, auto handler) {
            rec.workspace[std::string(name)] = std::move(handler);
            return Helper::Observation(std::make_shared<int>(0));
        };
        o.onSignal = [this](int signal, std::function<void()> handler) {
            rec.signals[signal] = std::move(handler);
            return Helper::Observation(std::make_shared<int>(0));
        };
        o.beginActivity = [] {};
        o.log = [this](std::string_view line) { rec.log.emplace_back(line); };
        o.exit = [this](int status) {
            // This exit returns, unlike a real one, so the helper's code may run on and ask again.
            // The first status is the one that would have counted.
            if (!rec.exitStatus)
                rec.exitStatus = status;
        };
        o.selfTest = [this](double seconds) {
            rec.effects.push_back("self-test " + std::to_string(seconds));
            return 0;
        };
        o.pasteImage = [] { return 1; };
        o.finder = [this](const std::vector<std::string>& verbs) {
            rec.effects.push_back("finder " + std::to_string(verbs.size()));
            return 0;
        };
        return o;
    }

    // The key engine keeps its system calls, which reach the simulated Mac, and gets its queue and
    // clock from the manual loop. The hidutil and hot key calls are recorded in the fixture
    // instead.
    Helper::Parts parts() {
        Helper::Parts p;
        p.engine = KeyEngine::Outside::system();
        p.engine.mainQueue = &loop.mainQueue();
        p.engine.uptime = [this] { return loop.clock().uptime(); };
        // The system's closure is copied into the capture before the assignment replaces it.
        // Reading it from the parts when called would make the new closure call itself.
        p.engine.createTap = [this, create = p.engine.createTap](auto... args) {
            return refuseTaps ? mac::CFMachPortRef() : create(args...);
        };
        p.engine.tapIsEnabled = [this](const mac::CFMachPortRef& tap) {
            // With tapStaysOff set the tap is reported as off whatever its state, as if enabling
            // it had had no effect.
            return !tapStaysOff && mac::CGEventTapIsEnabled(tap);
        };
        p.remap.run = [this](const mac::LaunchSpec& launch) {
            rec.hidutil.push_back(launch.arguments.back());
            return mac::ProcessResult();
        };
        p.remap.watchKeyboards = [](auto...) { return true; };
        p.remap.log = [](std::string_view) {};
        // Looking up an id that is not in the map adds it as switched off.
        p.hotKeys.isEnabled = [this](std::int32_t id) { return hotKeysOn[id]; };
        p.hotKeys.setEnabled = [this](std::int32_t id, bool on) {
            hotKeysOn[id] = on;
            rec.hotKeys.push_back((on ? "on " : "off ") + std::to_string(id));
            return 0;
        };
        p.hotKeys.read = [this](std::string_view key) -> std::optional<PlistValue> {
            const auto it = keysDomain.find(key);
            return it == keysDomain.end() ? std::nullopt : std::optional(it->second);
        };
        // An empty value removes the key. Both cases are recorded as a write.
        p.hotKeys.write = [this](std::string_view key, std::optional<PlistValue> value) {
            rec.hotKeys.push_back("write " + std::string(key));
            if (value)
                keysDomain[std::string(key)] = *value;
            else
                keysDomain.erase(std::string(key));
        };
        p.hotKeys.synchronize = [] {};
        // A fixed boot time, equal to the one a test stores beside its list of switched-off hot
        // keys, so that list counts as made since the same boot.
        p.hotKeys.bootTime = [] { return std::int64_t{77}; };
        p.hotKeys.log = [](std::string_view) {};
        p.performer = [this](KeyEngine&) { return std::make_unique<RecordingPerformer>(rec); };
        return p;
    }

    // Gives the exit status when the helper ends during start-up, and nothing when it goes on
    // running. The loop is run before returning, so work queued at start is done by the time a
    // test looks. A second call replaces the helper but keeps the recorder and the other fields.
    std::optional<int> start(std::vector<std::string> args = {"DovraneKeys"}) {
        helper = std::make_unique<Helper>(loop, outside(), parts());
        auto status = helper->start(args);
        loop.runUntilIdle();
        return status;
    }

    void notify(const std::string& name, PlistMap info = {},
                std::optional<std::string> object = {}) {
        // Looking the name up with at() throws when the helper does not observe it, so a lost
        // registration fails the test instead of passing unnoticed.
        rec.observers.at(name)(std::move(object), info);
        loop.runUntilIdle();
    }

    // What an alive post carries. The underscore sets it apart from the field of the same name.
    PlistMap trusted_(bool t) { return {{"trusted", t}}; }

    sim::World world;
    // This name identifies the process to the simulated Mac, and a test that takes the trust away
    // has to use the same one.
    sim::InProcess session{world, "DovraneKeysTests"};
    mac::ManualLoop loop;
    mac::Environment env;
    std::vector<Helper::RunningApp> apps;
    std::set<int> alive;
    std::optional<std::string> frontmost = "com.apple.TextEdit";
    std::optional<std::string> prefs;
    bool trusted = true;
    // Remembers that the user has been asked. It is kept outside the recorder, so clearing the
    // recorder does not forget it.
    bool asked = false;
    bool tapStaysOff = false;
    bool refuseTaps = false;
    std::map<std::int32_t, bool> hotKeysOn;
    PlistMap keysDomain;
    Recorder rec;
    // Declared after the world, the loop and the recorder, so it is destroyed before the things
    // its closures use.
    std::unique_ptr<Helper> helper;

    // The mapping argument with no swaps in it. Running hidutil with it takes the earlier swaps
    // away.
    const std::string noSwaps = "{\"UserKeyMapping\":[]}";
};

} // namespace

// Each row breaks one condition of a good start. The log must hold the guard's line alone, without
// the "prefs loaded" line that comes from reading the settings, and neither the mapping nor the
// hot keys may be touched.
TEST_F(HelperTest, GuardsStopTheHelperBeforeItReadsTheSettings) {
    struct Row {
        const char* name;
        std::function<void(HelperTest&)> setUp;
        int status;
        const char* line;
    } rows[] = {
        {"started from a shell", [](HelperTest& t) { t.env.clear(); }, 0,
         "not started by launchd; exiting"},
        {"another label", [](HelperTest& t) { t.env["XPC_SERVICE_NAME"] = "com.example.other"; }, 0,
         "not started by launchd; exiting"},
        {"another live copy",
         [](HelperTest& t) {
             // The helper itself is in the list under its own process id and must not count as
             // another copy. Process 700 is both listed and alive, so it does.
             t.apps = {{ownPid, std::string(keysID), false}, {700, std::string(keysID), false}};
             t.alive = {700};
         },
         0, "already running; exiting"},
        {"a self-test copy", [](HelperTest& t) { t.env["DOVRANE_SELF_TEST_CHILD"] = ""; }, 1,
         "self-test copy got past the guards; exiting"},
    };
    // The rows share one fixture, so everything an earlier row may have changed is set back before
    // the next.
    for (const Row& row : rows) {
        HelperTest& t = *this;
        t.env = {{"XPC_SERVICE_NAME", std::string(keysID)}};
        t.apps.clear();
        t.alive.clear();
        t.rec = {};
        row.setUp(t);
        EXPECT_EQ(start(), row.status) << row.name;
        EXPECT_EQ(rec.log, std::vector<std::string>{row.line}) << row.name;
        EXPECT_TRUE(rec.hidutil.empty() && rec.hotKeys.empty()) << row.name;
    }
}

// Process 700 exists but is marked as terminated, 701 is not marked but does not exist, and 500 is
// the helper itself. None of them is another live copy, so the helper starts.
TEST_F(HelperTest, DeadOrTerminatedCopiesDoNotCount) {
    apps = {{700, std::string(keysID), true},
            {701, std::string(keysID), false},
            {ownPid, std::string(keysID), false}};
    alive = {700};
    EXPECT_EQ(start(), std::nullopt);
    helper->engine()->stop();
}

TEST_F(HelperTest, KeyboardModuleOffPutsEverythingBack) {
    // What an earlier run would leave behind: hot key 32 switched off, with the record that says
    // so and the boot it belongs to. This start has to switch the key on again and clear the
    // mapping, although it then exits.
    keysDomain["hotKeysOff"] = PlistValue::Array{PlistValue(32)};
    keysDomain["hotKeysOffBoot"] = std::int64_t{77};
    hotKeysOn[32] = false;
    Prefs p;
    p.enabled = {Module::keyboard};
    // The module is enabled, but a pause outweighs that: the log line reads "keyboard on: false".
    p.paused = true;
    setPrefs(p);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(rec.log.back(), "the keyboard module is off or Dovrane is paused; exiting");
    EXPECT_TRUE(rec.log.front().starts_with("prefs loaded: ")) << rec.log.front();
    EXPECT_TRUE(rec.log.front().ends_with(" bytes, keyboard on: false"));
    EXPECT_TRUE(hotKeysOn[32]);
    EXPECT_EQ(rec.hidutil, std::vector<std::string>{noSwaps});
}

TEST_F(HelperTest, WithoutAccessibilityItSaysSoAndPromptsOnce) {
    trusted = false;
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(rec.posts, (std::vector<std::pair<std::string, PlistMap>>{
                             {std::string(KeysBridge::alive), trusted_(false)}}));
    EXPECT_TRUE(rec.prompted);
    EXPECT_EQ(rec.log.back(),
              "not allowed in Accessibility yet (Dovrane's setup window asks for it); exiting");
    EXPECT_TRUE(rec.hidutil.empty()) << "the mapping is not touched";

    // Clears what was recorded but not the memory of having asked. The second start therefore
    // posts that it is not trusted and does not prompt.
    rec = {};
    EXPECT_EQ(start(), 0);
    EXPECT_FALSE(rec.prompted) << "asked already";
    EXPECT_EQ(rec.posts.size(), 1u);
}

// The trusted field is still true here. The refused tap alone makes the helper post that it is not
// trusted, prompt and exit with 0, before any mapping is set.
TEST_F(HelperTest, ARefusedTapEndsTheHelperAsMissingAccessibilityDoes) {
    refuseTaps = true;
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(rec.log.back(), "macOS refused the event tap; exiting");
    EXPECT_EQ(rec.posts, (std::vector<std::pair<std::string, PlistMap>>{
                             {std::string(KeysBridge::alive), trusted_(false)}}));
    EXPECT_TRUE(rec.prompted);
    EXPECT_TRUE(rec.hidutil.empty()) << "the mapping was never set";
}

TEST_F(HelperTest, StartsAnnouncesAndAnswersPings) {
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_EQ(rec.log.back(), "started; Dovrane running: false");
    EXPECT_EQ(rec.posts, (std::vector<std::pair<std::string, PlistMap>>{
                             {std::string(KeysBridge::alive), trusted_(true)}}));
    ASSERT_EQ(rec.hidutil.size(), 1u);
    EXPECT_NE(rec.hidutil[0], noSwaps) << "the PC-style swaps";
    EXPECT_TRUE(rec.hotKeys.empty()) << "window keys need the main app";

    // A ping is answered with a further alive post, which makes two with the one sent at start.
    notify(std::string(KeysBridge::ping));
    EXPECT_EQ(rec.posts.size(), 2u);
    EXPECT_EQ(rec.posts.back().second, trusted_(true));

    loop.advance(3.0);
    EXPECT_EQ(rec.hidutil.size(), 2u) << "re-applied 3 s after start";
    helper->engine()->stop();
}

TEST_F(HelperTest, TheMainAppComingAndGoingSwitchesTheWindowHotKeys) {
    apps = {{appPid, std::string(KeysBridge::appID), false}};
    alive = {appPid};
    ASSERT_EQ(start(), std::nullopt);
    // With the main app running and the windows module on, the helper switches off system hot keys
    // such as 32.
    EXPECT_TRUE(helper->engine()->appRunning());
    EXPECT_FALSE(hotKeysOn[32]);
    EXPECT_EQ(keysDomain.count("hotKeysOff"), 1u);
    // The record has to come first: if the helper died between the two steps, its next start could
    // still find which keys to switch on again. A missing "off 32" would also pass this
    // comparison, but the check above has shown that the key is off.
    const auto firstWrite = std::ranges::find(rec.hotKeys, "write hotKeysOff");
    const auto firstOff = std::ranges::find(rec.hotKeys, "off 32");
    EXPECT_LT(firstWrite, firstOff) << "recorded before switched off";

    // The app is taken out of both places before the callback is called, so whatever the helper
    // looks up in reply shows it gone.
    alive.clear();
    apps.clear();
    rec.exitWatches.at(appPid)();
    loop.runUntilIdle();
    EXPECT_EQ(rec.log.back(), "Dovrane running: false");
    EXPECT_FALSE(helper->engine()->appRunning());
    EXPECT_TRUE(hotKeysOn[32]);
    EXPECT_EQ(keysDomain.count("hotKeysOff"), 0u);

    // The app comes back as process 601. A new id matters, because the helper does not take up
    // again one that it has seen end.
    apps = {{appPid + 1, std::string(KeysBridge::appID), false}};
    alive = {appPid + 1};
    rec.workspace.at(mac::runningApplicationsDidChange)(std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(rec.log.back(), "Dovrane running: true");
    EXPECT_FALSE(hotKeysOn[32]);
    helper->engine()->stop();
}

// A Run box over Finder has the keyboard while Finder stays in front: the
// helper hears it, and forgets it with the app that had it.
TEST_F(HelperTest, TheMainAppsKeyPanelHoldsUntilTheAppSaysOtherwiseOrGoes) {
    apps = {{appPid, std::string(KeysBridge::appID), false}};
    alive = {appPid};
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_FALSE(helper->engine()->appKeyPanel());
    notify(std::string(KeysBridge::keyPanel), {{"on", true}});
    EXPECT_TRUE(helper->engine()->appKeyPanel());
    notify(std::string(KeysBridge::keyPanel), {{"on", false}});
    EXPECT_FALSE(helper->engine()->appKeyPanel());

    // The panel is left on and no "off" follows, so the app's exit alone has to clear it.
    notify(std::string(KeysBridge::keyPanel), {{"on", true}});
    alive.clear();
    apps.clear();
    rec.exitWatches.at(appPid)();
    loop.runUntilIdle();
    EXPECT_FALSE(helper->engine()->appKeyPanel()) << "gone with the app";
    helper->engine()->stop();
}

// The app is listed, but its process is already gone when the helper starts. The helper remembers
// 600 as ended, so the later workspace notice does not bring it back, even though the process is
// now reported as existing.
TEST_F(HelperTest, AnAppGoneBeforeItsWatchIsNeverWatchedAgain) {
    apps = {{appPid, std::string(KeysBridge::appID), false}};
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_FALSE(helper->engine()->appRunning());
    alive = {appPid};
    rec.workspace.at(mac::runningApplicationsDidChange)(std::nullopt);
    loop.runUntilIdle();
    EXPECT_FALSE(helper->engine()->appRunning()) << "still listed, but remembered as gone";
    helper->engine()->stop();
}

TEST_F(HelperTest, TurningTheKeyboardModuleOffEndsTheHelper) {
    apps = {{appPid, std::string(KeysBridge::appID), false}};
    alive = {appPid};
    ASSERT_EQ(start(), std::nullopt);
    // Default settings, in which the keyboard module is not enabled.
    Prefs off;
    setPrefs(off);
    const auto logged = rec.log.size();
    notify(std::string(KeysBridge::prefsChanged));
    // Start-up is long over, so the status arrives through the exit closure and not as the result
    // of start.
    EXPECT_EQ(rec.exitStatus, 0);
    EXPECT_EQ(rec.log.size(), logged + 1) << "only the settings line";
    EXPECT_EQ(rec.hidutil.back(), noSwaps);
    EXPECT_TRUE(hotKeysOn[32]);
    EXPECT_EQ(keysDomain.count("hotKeysOff"), 0u);
}

// Capturing keys is switched on first, so the signal has something to end as well as the swaps and
// hot keys to put back.
TEST_F(HelperTest, ASignalPutsEverythingBackAndReportsTheEndOfCapture) {
    apps = {{appPid, std::string(KeysBridge::appID), false}};
    alive = {appPid};
    ASSERT_EQ(start(), std::nullopt);
    notify(std::string(KeysBridge::capture), {{"on", true}});
    // The handler is called directly and the loop is not run afterwards. What is checked below
    // must therefore be finished before the handler returns.
    rec.signals.at(SIGTERM)();
    EXPECT_EQ(rec.exitStatus, 0);
    // Reported before the exit, not queued behind it.
    EXPECT_EQ(rec.effects, std::vector<std::string>{"captured ended"});
    EXPECT_EQ(rec.hidutil.back(), noSwaps);
    EXPECT_TRUE(hotKeysOn[79]);
}

TEST_F(HelperTest, LosingAccessibilityEndsTheHelper) {
    ASSERT_EQ(start(), std::nullopt);
    // The tap was disabled by a timeout while the trust still holds, so it is enabled again and
    // the helper goes on.
    helper->engine()->handle(mac::kCGEventTapDisabledByTimeout, {});
    loop.runUntilIdle();
    EXPECT_FALSE(rec.exitStatus) << "re-enabled and still trusted";

    // Takes the trust away in the simulated Mac, where the key engine looks. The fixture's own
    // trusted field stays true, and the helper has to end all the same.
    world.setTrust("DovraneKeysTests", {});
    helper->engine()->handle(mac::kCGEventTapDisabledByUserInput, {});
    loop.runUntilIdle();
    EXPECT_EQ(rec.exitStatus, 0);
    EXPECT_EQ(rec.log.back(), "Accessibility was taken away; exiting");
    EXPECT_EQ(rec.posts.back(), std::pair(std::string(KeysBridge::alive), trusted_(false)));
    EXPECT_EQ(rec.hidutil.back(), noSwaps);
}

TEST_F(HelperTest, ATapThatStaysOffEndsTheHelperAsLostAccessibilityDoes) {
    ASSERT_EQ(start(), std::nullopt);
    // The system disabled the tap and does not let it on again, while the
    // helper is still trusted: running on, it would see no key and still
    // answer pings as trusted.
    tapStaysOff = true;
    helper->engine()->handle(mac::kCGEventTapDisabledByTimeout, {});
    loop.runUntilIdle();
    EXPECT_EQ(rec.exitStatus, 0);
    EXPECT_EQ(rec.log.back(), "the keyboard tap could not be enabled again; exiting");
    // The post says not trusted although the trust was never taken away, so the main app hears the
    // same as after a real loss.
    EXPECT_EQ(rec.posts.back(), std::pair(std::string(KeysBridge::alive), trusted_(false)));
    EXPECT_EQ(rec.hidutil.back(), noSwaps);
}

// With the environment empty, the launchd guard would log a line and exit. The empty log at the
// end shows that these modes never got as far as that guard.
TEST_F(HelperTest, CommandLineModesRunBeforeAnyGuard) {
    env.clear();
    EXPECT_EQ(start({"DovraneKeys", "--self-test", "5"}), 0);
    EXPECT_EQ(start({"DovraneKeys", "--self-test"}), 0);
    EXPECT_EQ(start({"DovraneKeys", "--finder"}), 0);
    // A self-test without a number receives 0 seconds, and --finder alone passes on an empty list
    // of words.
    EXPECT_EQ(rec.effects,
              (std::vector<std::string>{"self-test 5.000000", "self-test 0.000000", "finder 0"}));
    // The closure's own status comes back unchanged: 1 here, where the modes above returned 0.
    EXPECT_EQ(start({"DovraneKeys", "--paste-image"}), 1);
    // A command line it does not understand starts nothing at all.
    EXPECT_EQ(start({"DovraneKeys", "--self-test", "soon"}), 64);
    EXPECT_EQ(start({"DovraneKeys", "--version"}), 64);
    // Still the three from before, so neither refused command line reached a mode.
    EXPECT_EQ(rec.effects.size(), 3u);
    EXPECT_TRUE(rec.log.empty());
}

// The folder travels as the notification's object. A request made while another app is in front is
// dropped and not kept for later: one folder is recorded in the end, not two.
TEST_F(HelperTest, FinderRequestsOnlyWhileFinderIsFrontmost) {
    ASSERT_EQ(start(), std::nullopt);
    notify(std::string(KeysBridge::newFolder), {}, "/Users/me/Desktop");
    EXPECT_TRUE(rec.effects.empty()) << "TextEdit is frontmost";
    frontmost = "com.apple.finder";
    notify(std::string(KeysBridge::newFolder), {}, "/Users/me/Desktop");
    // Finder is in front this time, but the notification names no folder, so nothing is made.
    notify(std::string(KeysBridge::newTextFile), {}, std::nullopt);
    EXPECT_EQ(rec.effects, std::vector<std::string>{"folder in /Users/me/Desktop"});
    helper->engine()->stop();
}

TEST(HelperSeams, AClosureATestLeftUnfilledStopsWithItsOwnName) {
    // This style runs the test program again for the child process instead of continuing from a
    // bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mac::ManualLoop loop;
    // None of the closures is filled, so the first one that start calls ends the process. The
    // message has to name that closure, which tells a test's author which one to supply.
    EXPECT_DEATH(Helper(loop, Helper::Outside(), Helper::Parts()).start({"DovraneKeys"}),
                 "Helper::Outside::environment was called but never filled");
    EXPECT_DEATH(KeyEngine(false, KeyEngine::Outside()).refreshLayout(),
                 "KeyEngine::Outside::layoutData was called but never filled");
}
