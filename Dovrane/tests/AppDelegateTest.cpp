// The app's start-up, settings handler, reopen and shutdown over recorded
// steps, with the real settings store, permission poller and module
// registry on a manual clock.

#include "app/AppDelegate.h"

#include "FakeMenuBarItem.h"
#include "RecordingModule.h"
#include "app/ModuleController.h"
#include "app/Permission.h"
#include "mac/ManualLoop.h"
#include "prefs/PrefsStore.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace dovrane;
using namespace dovrane::app;

namespace {

using Events = std::vector<std::string>;

// The settings are stored as the bytes of their JSON text inside a data value, the form the store
// reads back under "prefs".
PlistValue document(const Prefs& p) {
    const std::string text = *writeJson(Codec<Prefs>::encode(p));
    return PlistValue(PlistValue::Data(text.begin(), text.end()));
}

// The store, the permission and the registry are built on first use, and their closures reach one
// another through the accessors. That lets the permission reconcile the registry while the
// registry asks the permission for trust, with neither needed to construct the other. What they do
// goes into the one `events` list, so a test can compare the order across all of them.
class AppDelegateTest : public ::testing::Test {
public:
    AppDelegateTest() {
        // The registry's table looks modules up by their enum value, so this list has to follow
        // the order of those values.
        for (Module m : allCases<Module>())
            modules.push_back(std::make_unique<RecordingModule>(std::string(rawValue(m)), events));
    }

    /// What a previous run left: settings with these modules and
    /// "setupShown".
    void previousRun(EnumSet<Module> enabled, bool setupShown = true) {
        // This replaces the whole stored document. Passing false for `setupShown` adds no entry
        // but does not remove one that is already there.
        Prefs p;
        p.enabled = enabled;
        defaults["prefs"] = document(p);
        if (setupShown)
            defaults["setupShown"] = PlistValue(true);
    }

    prefs::PrefsStore& store() {
        if (!store_) {
            // Recorded before the store is built, so the event marks the moment the settings are
            // first asked for.
            events.push_back("load settings");
            prefs::PrefsStore::Outside o;
            o.read = [this](std::string_view key) -> std::optional<PlistValue> {
                const auto it = defaults.find(std::string(key));
                return it == defaults.end() ? std::nullopt : std::optional(it->second);
            };
            o.write = [this](std::string_view key, PlistValue value) {
                events.push_back("write " + std::string(key));
                defaults[std::string(key)] = std::move(value);
            };
            // Writes count as finished at once, so whatever waits for them runs inside the call.
            o.whenWritten = [](std::function<void()> then) { then(); };
            o.postPrefsChanged = [this] { events.push_back("post prefsChanged"); };
            o.setPalette = [](BarTheme) {};
            o.log = [this](std::string_view line) { events.emplace_back(line); };
            store_.emplace(std::move(o));
        }
        return *store_;
    }

    Permission& permission() {
        if (!permission_) {
            Permission::Outside o;
            // Trust is read afresh at each call: a test changes `trusted` and then advances the
            // loop for the poller to notice.
            o.accessibilityTrusted = [this] { return trusted; };
            o.screenCaptureAllowed = [] { return false; };
            o.setupWindowVisible = [] { return false; };
            o.enabledModules = [this] { return store().prefs().enabled; };
            o.reconcileModules = [this] { registry().reconcile(); };
            o.showSetup = [this] { events.push_back("show setup"); };
            o.promptForAccessibility = [] {};
            o.openURL = [](std::string_view) {};
            o.log = [this](std::string_view line) { events.emplace_back(line); };
            permission_.emplace(loop, std::move(o));
        }
        return *permission_;
    }

    ModuleRegistry& registry() {
        if (!registry_) {
            ModuleRegistry::Outside o;
            o.prefs = [this]() -> const Prefs& { return store().prefs(); };
            o.trusted = [this] { return permission().trusted(); };
            o.build = [this] {
                ModuleRegistry::Table table;
                // The table holds bare pointers; the fixture keeps ownership of the modules.
                for (Module m : allCases<Module>())
                    table.emplace_back(m, modules[static_cast<std::size_t>(m)].get());
                return table;
            };
            o.stopLeftover = [this] { events.push_back("stop leftover helper"); };
            o.log = [](std::string_view) {};
            registry_.emplace(std::move(o));
        }
        return *registry_;
    }

    std::shared_ptr<AppDelegate> makeDelegate() {
        AppDelegate::Outside o;
        o.handOverToLaunchd = [this] {
            events.push_back("hand over");
            return handedOver;
        };
        // The recorded exit returns, unlike a real one, so a delegate that carried on after it
        // would leave further events.
        o.exit = [this](int status) { events.push_back("exit " + std::to_string(status)); };
        o.startWatchdog = [this] { events.push_back("watchdog"); };
        o.prefsStore = [this]() -> prefs::PrefsStore& { return store(); };
        o.permission = [this]() -> Permission& { return permission(); };
        o.modules = [this]() -> ModuleRegistry& { return registry(); };
        o.makeMenuBarItem = [this] {
            events.push_back("menu-bar item");
            return fakes::inertMenuBarItem();
        };
        o.startUpdater = [this] { events.push_back("updater"); };
        o.restoreWindowsSettings = [this] { events.push_back("restore window settings"); };
        o.restoreDock = [this] { events.push_back("restore Dock"); };
        o.scanCrashReports = [this] { events.push_back("crash scan"); };
        o.setupShown = [this] { return defaults.contains("setupShown"); };
        o.setSetupShown = [this] {
            events.push_back("write setupShown");
            defaults["setupShown"] = PlistValue(true);
        };
        o.showSetup = [this] { events.push_back("show setup"); };
        o.showSettings = [this] { events.push_back("show settings"); };
        o.waitForDockQueue = [this] { events.push_back("wait for the Dock"); };
        // The callback is kept rather than run, so the test decides when the put-back is finished.
        o.whenPutBack = [this](std::function<void()> done) {
            events.push_back("wait for the put-back");
            putBack = std::move(done);
        };
        // Blocks for later turns wait in `turns` until `runTurns`, which lets a test act between
        // two steps of a quit.
        o.nextTurn = [this](std::function<void()> block) {
            events.push_back("next turn");
            turns.push_back(std::move(block));
        };
        o.endRunLoop = [this] { events.push_back("end the run loop"); };
        return std::make_shared<AppDelegate>(std::move(o));
    }

    // The permission poller is built on this loop. As the first member the loop is destroyed last,
    // after `permission_`.
    mac::ManualLoop loop;
    Events events;
    std::map<std::string, PlistValue> defaults;
    bool trusted = true, handedOver = false;
    std::function<void()> putBack;
    std::vector<std::function<void()>> turns;

    /// Runs the blocks given for later turns, and those they give.
    void runTurns() {
        // A block may append another, so the size is read again on each pass and the vector is
        // indexed instead of iterated. The block is moved out before it runs, since growth may
        // move the elements under it. That leaves empty functions behind, which must not be
        // called, so a test runs this once.
        for (std::size_t i = 0; i < turns.size(); ++i)
            std::exchange(turns[i], nullptr)();
    }
    // Declared before `registry_`, so the modules outlive the registry that points to them.
    std::vector<std::unique_ptr<RecordingModule>> modules;
    std::optional<prefs::PrefsStore> store_;
    std::optional<Permission> permission_;
    std::optional<ModuleRegistry> registry_;
};

TEST_F(AppDelegateTest, ASuccessfulHandOverExitsBeforeAnythingElseExists) {
    handedOver = true;
    makeDelegate()->applicationDidFinishLaunching();
    EXPECT_EQ(events, (Events{"hand over", "exit 0"}));
    // The optionals are still empty, which shows that none of the three was even asked for.
    EXPECT_FALSE(store_ || permission_ || registry_);
}

// With nothing stored, loading writes the fresh settings at once. "write setupShown" comes before
// "show setup", so a run that ends while the window is open still counts as having shown it.
TEST_F(AppDelegateTest, AFreshInstallStartsInOrderAndRecordsTheSetupBeforeShowingIt) {
    const auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    // The fresh settings want the taskbar, the windows and the extras; the
    // extras need the PC-style keyboard, so they do not run.
    EXPECT_EQ(events, (Events{"hand over", "watchdog", "load settings", "write prefs",
                              "menu-bar item", "updater", "crash scan",
                              "Dovrane: accessibility trusted = true", "stop leftover helper",
                              "start taskbar", "start windows", "write setupShown", "show setup"}));
    EXPECT_TRUE(delegate->menuBarItem()->isVisible());
}

TEST_F(AppDelegateTest, ASecondLaunchWithTrustShowsNoWindow) {
    previousRun({Module::taskbar, Module::windows});
    // Neither reason for the setup window holds: it has been shown before, and trust is there.
    makeDelegate()->applicationDidFinishLaunching();
    EXPECT_EQ(events.back(), "start windows");
    EXPECT_EQ(std::ranges::count(events, "show setup"), 0);
}

// A run that ended without its shutdown may have left the Dock hidden or
// the window settings changed: every launch puts back those of the modules
// that will not run, before any module starts.
TEST_F(AppDelegateTest, TheModulesThatWillNotRunArePutBackFirst) {
    struct Case {
        EnumSet<Module> enabled;
        bool trusted;
        Events cleanUps;
    };
    const std::vector<Case> cases{
        {{Module::taskbar, Module::windows}, true, {}},
        {{Module::taskbar}, true, {"restore window settings"}},
        {{Module::windows}, true, {"restore Dock"}},
        {{Module::taskbar, Module::windows}, false, {"restore window settings", "restore Dock"}},
    };
    for (const Case& c : cases) {
        events.clear();
        // Dropping the three objects makes the next launch build them again from the new stored
        // settings. Otherwise the second case would still see the first one's.
        store_.reset();
        permission_.reset();
        registry_.reset();
        previousRun(c.enabled);
        trusted = c.trusted;
        makeDelegate()->applicationDidFinishLaunching();
        // The clean-ups fall between these two events, so the slice holds them alone and an empty
        // slice means nothing was put back. In the last case both modules are enabled, but without
        // trust neither will run, so both are put back.
        const auto from = std::ranges::find(events, "updater") + 1;
        const auto to = std::ranges::find(events, "crash scan");
        EXPECT_EQ(Events(from, to), c.cleanUps);
        // Without trust the first check opens the setup window and nothing starts.
        EXPECT_EQ(std::ranges::count(events, "show setup"), c.trusted ? 0 : 1);
    }
}

TEST_F(AppDelegateTest, TheIconAndTheModulesFollowEverySavedChange) {
    previousRun({Module::taskbar});
    Prefs hidden;
    hidden.menuBarIcon = false;
    // This overwrites the document that `previousRun` stored; what remains of that call is
    // "setupShown", which keeps the setup window away.
    defaults["prefs"] = document(hidden);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    EXPECT_FALSE(delegate->menuBarItem()->isVisible());

    events.clear();
    // One save carries both changes. It is written and announced first, and then the module no
    // longer wanted stops before the new one starts.
    store().modify([](Prefs& p) {
        p.menuBarIcon = true;
        p.enabled = {Module::windows};
    });
    EXPECT_TRUE(delegate->menuBarItem()->isVisible());
    EXPECT_EQ(events,
              (Events{"write prefs", "post prefsChanged", "stop taskbar", "start windows"}));

    // A released delegate still keeps the modules in step.
    delegate.reset();
    events.clear();
    // Pausing stops the running module although `enabled` still names it.
    store().modify([](Prefs& p) { p.paused = true; });
    EXPECT_EQ(events, (Events{"write prefs", "post prefsChanged", "stop windows"}));
}

TEST_F(AppDelegateTest, ReopeningShowsTheSettingsOrWithoutTrustTheSetup) {
    previousRun({Module::taskbar});
    const auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    events.clear();
    EXPECT_FALSE(delegate->applicationShouldHandleReopen(true));
    EXPECT_EQ(events, (Events{"show settings"}));
    trusted = false;
    // Two seconds on the manual clock let the poller see that trust is gone. The events of that
    // are cleared, so the next comparison holds the reopen alone.
    loop.advance(2);
    events.clear();
    EXPECT_FALSE(delegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(events, (Events{"show setup"}));
}

// Without a `terminate` before it, this call stops all modules within itself and takes no further
// turns of the loop.
TEST_F(AppDelegateTest, QuittingStopsTheModulesThenWaitsForTheDock) {
    previousRun({Module::taskbar, Module::windows});
    const auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    events.clear();
    delegate->applicationWillTerminate();
    EXPECT_EQ(events, (Events{"stop taskbar", "stop windows", "wait for the Dock"}));
}

// Asked to quit, the app stops its modules, one per turn of the main loop,
// and ends its run loop only once what they put back is done; a settings or
// trust change meanwhile starts nothing, and a second ask changes nothing.
TEST_F(AppDelegateTest, TerminatingEndsTheRunLoopOnceTheModulesHavePutBack) {
    previousRun({Module::taskbar, Module::windows, Module::menuBar});
    const auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    events.clear();
    // The first module stops inside the call and the next one is queued. The second call adds
    // neither a stop nor a turn.
    delegate->terminate();
    delegate->terminate();
    EXPECT_EQ(events, (Events{"stop taskbar", "next turn"}));

    events.clear();
    Prefs more = store().prefs();
    more.enabled.insert(Module::quitOnClose);
    // Outside a quit, a newly enabled module and trust that goes and returns would each make the
    // registry reconcile. Both are tried here while two modules still wait for their stop.
    store().set(more);
    trusted = false;
    loop.advance(2);
    trusted = true;
    loop.advance(2);
    // The save and the trust changes may leave other events, so the starts and stops are counted
    // instead of expecting an empty list.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) {
                                return e.starts_with("start ") || e.starts_with("stop ");
                            }),
              0);

    events.clear();
    // Three turns run: the first stops windows, the second menuBar, and the third finds nothing
    // left and asks for the put-back. The run loop does not end yet, because `putBack` has not
    // been called.
    runTurns();
    EXPECT_EQ(events, (Events{"stop windows", "next turn", "stop menuBar", "next turn",
                              "wait for the put-back"}));

    events.clear();
    // Calling an empty function would throw, so the test stops here if no callback was handed
    // over.
    ASSERT_TRUE(putBack);
    putBack();
    EXPECT_EQ(events, Events{"end the run loop"});
    // The modules are stopped already, so what remains is the wait for the Dock. The events are
    // not cleared before this, which is why the earlier entry is still in the list.
    delegate->applicationWillTerminate();
    EXPECT_EQ(events, (Events{"end the run loop", "wait for the Dock"}));
}

// The process may end mid-quit (the run loop's bound, a second signal): its
// last stop finishes what the quit's turns had not reached, once each.
TEST_F(AppDelegateTest, AQuitCutShortStopsTheRestOnceAtTheEnd) {
    previousRun({Module::taskbar, Module::windows, Module::menuBar});
    const auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    events.clear();
    delegate->terminate();
    // One module was stopped by `terminate`; this call stops the other two directly, without
    // waiting for the queued turn.
    delegate->applicationWillTerminate();
    EXPECT_EQ(events, (Events{"stop taskbar", "next turn", "stop windows", "stop menuBar",
                              "wait for the Dock"}));
    events.clear();
    // The turn queued before the cut still runs, finds no module left to stop and goes straight on
    // to the put-back.
    runTurns();
    EXPECT_EQ(events, Events{"wait for the put-back"});
}

} // namespace
