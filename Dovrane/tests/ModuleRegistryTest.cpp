// The module registry over recording modules: what one reconciliation stops
// and starts, and in which order, and the clean-up of a leftover helper.

#include "RecordingModule.h"
#include "app/ModuleController.h"

#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::app;

namespace {

// The registry is declared last on purpose: it is built after the fields its callbacks use and
// destroyed before them, including the modules its table points to.
class ModuleRegistryTest : public ::testing::Test {
public:
    ModuleRegistryTest()
        : registry(outside()) {
        prefs.enabled = {};
    }

    ModuleRegistry::Outside outside() {
        ModuleRegistry::Outside o;
        o.prefs = [this]() -> const Prefs& { return prefs; };
        o.trusted = [this] { return trusted; };
        // Makes a recording module for each Module value. The table holds plain pointers while the
        // fixture owns the modules; growing the vector moves only the owning pointers, so the
        // addresses in the table stay valid.
        o.build = [this] {
            calls.push_back("build");
            ModuleRegistry::Table table;
            for (Module m : allCases<Module>()) {
                modules.push_back(
                    std::make_unique<RecordingModule>(std::string(rawValue(m)), calls));
                table.emplace_back(m, modules.back().get());
            }
            return table;
        };
        o.stopLeftover = [this] { calls.push_back("stopLeftover"); };
        o.log = [this](std::string_view line) { lines.emplace_back(line); };
        return o;
    }

    /// Reconciles and answers the calls it made.
    std::vector<std::string> reconcile() {
        // Clearing first limits the answer to this one pass.
        calls.clear();
        registry.reconcile();
        return calls;
    }

    Prefs prefs;
    bool trusted = true;
    std::vector<std::string> calls, lines;
    std::vector<std::unique_ptr<RecordingModule>> modules;
    ModuleRegistry registry;
};

using Calls = std::vector<std::string>;

// The second pass drops the keyboard, adds two modules and leaves the taskbar alone, which must
// appear neither as a stop nor as a start. Switcher and extras are still enabled there but stop
// because they depend on the keyboard.
TEST_F(ModuleRegistryTest, StopsWhatIsNoLongerWantedBeforeStartingWhatIs) {
    prefs.enabled = {Module::taskbar, Module::keyboard, Module::switcher, Module::extras};
    prefs.keyboard.layout = KeyboardLayout::pcStyle;
    EXPECT_EQ(reconcile(), (Calls{"build", "start taskbar", "start keyboard", "start switcher",
                                  "start extras"}));
    EXPECT_EQ(lines.front(), "started taskbar");

    // The keyboard off takes the switcher and the extras with it.
    prefs.enabled = {Module::taskbar, Module::switcher, Module::extras, Module::windows,
                     Module::menuBar};
    EXPECT_EQ(reconcile(), (Calls{"stop keyboard", "stop switcher", "stop extras", "start windows",
                                  "start menuBar"}));
    EXPECT_EQ(registry.running(),
              (EnumSet<Module>{Module::taskbar, Module::windows, Module::menuBar}));
    // With unchanged settings a further pass must do nothing.
    EXPECT_EQ(reconcile(), Calls{});
}

TEST_F(ModuleRegistryTest, NothingRunsWhilePausedOrUntrustedAndPreviewsNeedTheTaskbar) {
    prefs.enabled = {Module::taskbar, Module::previews, Module::quitOnClose};
    reconcile();
    trusted = false;
    // The order is not that of the list above: previews is written second there but stops last.
    EXPECT_EQ(reconcile(), (Calls{"stop taskbar", "stop quitOnClose", "stop previews"}));
    trusted = true;
    prefs.paused = true;
    // Trust is back, so the pause alone is what keeps the modules from starting.
    EXPECT_EQ(reconcile(), Calls{});
    prefs.paused = false;
    // Neither paused nor untrusted now; previews stays off solely because the taskbar is not
    // enabled.
    prefs.enabled = {Module::previews};
    EXPECT_EQ(reconcile(), Calls{});
    EXPECT_TRUE(registry.running().empty());
}

// The clean-up comes before the table is built. The second pass does not want the keyboard either,
// yet no second "stopLeftover" appears.
TEST_F(ModuleRegistryTest, TheLeftoverHelperIsCleanedUpOnTheFirstReconciliationOnly) {
    prefs.enabled = {Module::taskbar};
    EXPECT_EQ(reconcile(), (Calls{"stopLeftover", "build", "start taskbar"}));
    prefs.enabled = {};
    EXPECT_EQ(reconcile(), (Calls{"stop taskbar"}));
}

// The first pass uses up the only chance for the clean-up even when it skips it, so switching the
// keyboard off later brings no "stopLeftover".
TEST_F(ModuleRegistryTest, AFirstReconciliationThatWantsTheKeyboardSkipsTheCleanUpForGood) {
    prefs.enabled = {Module::keyboard};
    EXPECT_EQ(reconcile(), (Calls{"build", "start keyboard"}));
    prefs.enabled = {};
    EXPECT_EQ(reconcile(), (Calls{"stop keyboard"}));
}

TEST_F(ModuleRegistryTest, StopAllStopsWhatRunsAndALaterReconciliationStartsItAgain) {
    registry.stopAll();
    EXPECT_EQ(calls, Calls{}); // nothing ran: the table is not even built
    prefs.enabled = {Module::taskbar, Module::windows};
    reconcile();
    // Drops the calls of the first pass, since stopAll() is called directly and not through the
    // clearing helper.
    calls.clear();
    registry.stopAll();
    EXPECT_EQ(calls, (Calls{"stop taskbar", "stop windows"}));
    EXPECT_TRUE(registry.running().empty());
    // No "build" here: the table made by the first pass is used again.
    EXPECT_EQ(reconcile(), (Calls{"start taskbar", "start windows"}));
}

} // namespace
