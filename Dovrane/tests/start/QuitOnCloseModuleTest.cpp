// Quit on close over the simulated Mac on a manual clock: what counts as
// the user closing a window, the timing from the close to the Quit press,
// and what keeps an app open.

#include "start/QuitOnCloseModule.h"

#include "../InProcessMac.h"
#include "desktop/QuitOnCloseMac.h"
#include "mac/WindowServer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using dovrane::Json;
using dovrane::QuitPrefs;
using dovrane::desktop::quitEvent;
using dovrane::start::QuitOnCloseModule;

namespace {

/// The window server's entries as the module is handed them.
std::vector<QuitOnCloseModule::ListEntry> entries(const std::vector<dovrane::PlistMap>& list) {
    // The order is kept, which ownerUnder depends on: it takes the first entry that is hit.
    std::vector<QuitOnCloseModule::ListEntry> out;
    for (const dovrane::PlistMap& entry : list)
        out.push_back(dovrane::desktop::quitListEntry(entry));
    return out;
}

// One window per app, so closing it is closing the last, and no two frames overlap, so a click on
// one can't land on another.
const Json quitScenario = dovrane::parseJson(R"({
  "displays": [{"id": 1, "frame": [0, 0, 1440, 900], "main": true}],
  "trust": {"Dovrane": {"accessibility": true}},
  "apps": [
    {"bundleID": "com.apple.finder", "name": "Finder",
     "windows": [{"title": "Documents", "frame": [900, 500, 400, 300]}]},
    {"bundleID": "com.apple.TextEdit", "name": "TextEdit",
     "windows": [{"title": "Untitled", "frame": [200, 150, 600, 400]}]},
    {"bundleID": "com.example.clock", "name": "Clock",
     "windows": [{"title": "Timer", "frame": [1000, 100, 300, 200]}]}
  ],
  "frontmost": "TextEdit"
})")
                              .value();

// Runs the module over a simulated Mac with a hand-driven clock. Events pass from the world
// through the main queue to the module's monitor, and timers fire only when a test advances the
// loop.
class QuitOnCloseModuleTest : public ::testing::Test, protected InProcessMac {
protected:
    void SetUp() override {
        // The global monitors run on the main queue, which needs the application.
        static int argc = 1;
        // Static because QCoreApplication keeps referring to argc and argv for as long as it
        // lives.
        static char name[] = "DovraneTests";
        static char* argv[] = {name, nullptr};
        // There can be one application object per process; the first test makes it and later ones
        // find it here.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        world.load(quitScenario);
        // Ties the world's time to the loop's, so that advancing the loop moves both together.
        world.setClock([this] { return loop.clock().uptime(); });
        module.start();
        loop.runUntilIdle();
        textEdit = pidOf("TextEdit");
    }

    // Replaces only the preferences and the log; everything else stays as system() sets it up.
    QuitOnCloseModule::Outside outside() {
        auto o = QuitOnCloseModule::Outside::system();
        o.prefs = [this] { return prefs; };
        o.log = [this](std::string_view line) { logged.emplace_back(line); };
        return o;
    }

    // Gives 0 when no app has that name, so a mistyped name fails the runs() checks instead of
    // matching an app.
    sim::pid_t pidOf(const std::string& name) const {
        for (const sim::App& app : world.apps())
            if (app.name == name)
                return app.pid;
        return 0;
    }
    bool runs(sim::pid_t pid) const { return world.app(pid).has_value(); }

    /// A click on the window's red button: the monitor hears the press
    /// before the release closes the window, as a person's click takes a
    /// moment.
    void clickCloseButton(const std::string& title) {
        // Read before the press, since the window is gone after the release and its frame with it.
        const dovrane::Rect frame = frameOf(title);
        // Offsets into the title bar's top left corner: for "Untitled" at 200, 150 the click lands
        // on 215, 164.
        const dovrane::Point button{frame.origin.x + 15, frame.origin.y + 14};
        world.mouseDown(button);
        // The press must reach the monitor while the window still exists, because the module looks
        // up whose window lies under the pointer.
        settle();
        world.mouseUp(button);
        settle();
    }

    /// Lets the world's events reach the monitor (the main queue).
    void settle() {
        // The order follows the path of an event: the world finishes sending, Qt's queue delivers
        // to the monitor, then the loop runs what the module posted.
        world.waitUntilIdle();
        QCoreApplication::processEvents();
        loop.runUntilIdle();
    }

    QuitPrefs prefs;
    std::vector<std::string> logged;
    // Declared after the preferences and the log that its lambdas read and write.
    QuitOnCloseModule module{store, loop, outside()};
    sim::pid_t textEdit = 0;
};

TEST_F(QuitOnCloseModuleTest, TheCloseButtonOfTheLastWindowQuitsTheAppHalfASecondLater) {
    clickCloseButton("Untitled");
    // The two advances bracket the half second: still running at 0.4, gone by 0.6.
    loop.advance(0.4);
    EXPECT_EQ(numberOf("Untitled"), 0u) << "the click closed it";
    EXPECT_TRUE(runs(textEdit)) << "not before it has settled";
    loop.advance(0.2);
    EXPECT_FALSE(runs(textEdit)) << "its Quit item was pressed";
    EXPECT_EQ(logged, std::vector<std::string>{
                          "Dovrane: quitting com.apple.TextEdit, its last window was closed"});
    EXPECT_TRUE(runs(pidOf("Finder")));
}

TEST_F(QuitOnCloseModuleTest, AnAppClosingItsOwnWindowKeepsRunning) {
    // The window closes with no click or key before it, so the module has nothing to tie the
    // closing to the user.
    world.closeWindow(numberOf("Timer"));
    loop.advance(3);
    EXPECT_TRUE(runs(pidOf("Clock")));
    EXPECT_TRUE(logged.empty());
}

TEST_F(QuitOnCloseModuleTest, ANewWindowBeforeItSettlesCancels) {
    clickCloseButton("Untitled");
    loop.advance(0.2);
    // Opened 0.2 seconds after the close, inside the half second, so the app has a window again
    // when the wait would end.
    world.openWindow(textEdit, {.title = "Again", .frame = {100, 100, 400, 300}});
    loop.advance(3);
    EXPECT_TRUE(runs(textEdit));
    EXPECT_TRUE(logged.empty());
}

TEST_F(QuitOnCloseModuleTest, CommandWAndCommandShiftWCountButCommandQAndWDoNot) {
    const struct {
        const char* name;
        mac::CGEventFlags flags;
        std::u16string characters;
        bool counts;
    } keys[] = {
        {"Cmd+W", mac::flags::command, u"w", true},
        {"Cmd+Shift+W", mac::flags::command | mac::flags::shift, u"W", true},
        {"Cmd+Q", mac::flags::command, u"q", false},
        {"W", 0, u"w", false},
        {"Shift+W", mac::flags::shift, u"W", false},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        // A fresh world each time, as the row before may have quit TextEdit; its pid is looked up
        // again for the same reason.
        world.load(quitScenario);
        loop.advance(1);
        const sim::pid_t pid = pidOf("TextEdit");
        mac::CGEvent event;
        event.type = mac::CGEventType::keyDown;
        event.flags = key.flags;
        event.unicode = key.characters;
        // Handed straight to the module, without the monitor, so only the flags and characters of
        // the row matter.
        module.handleEvent(quitEvent(event));
        // The world does the closing in every row. Whether the app then quits depends only on the
        // key that came before.
        world.closeWindow(numberOf("Untitled"));
        loop.advance(1);
        EXPECT_EQ(runs(pid), !key.counts);
    }
}

TEST_F(QuitOnCloseModuleTest, AClickAnywhereInTheAppsWindowNamesItsOwner) {
    mac::CGEvent down;
    down.type = mac::CGEventType::leftMouseDown;
    // Inside "Untitled", which spans 200 to 800 across and 150 to 550 down, and far from its close
    // button.
    down.location = {500, 300};
    module.handleEvent(quitEvent(down));
    EXPECT_EQ(module.pressed(), textEdit);
    down.location = {5, 890};
    // A press over no window clears the owner noted before; if it stayed, a later close in
    // TextEdit would be put down to this click.
    module.handleEvent(quitEvent(down));
    EXPECT_EQ(module.pressed(), std::nullopt) << "no window there";
}

TEST_F(QuitOnCloseModuleTest, ATransparentWindowLetsTheClickThrough) {
    const auto bounds = [](double x, double y, double w, double h) {
        return dovrane::PlistValue(
            dovrane::PlistMap{{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}});
    };
    // Listed front to back. An entry without an alpha, like the second, counts as visible.
    const std::vector<dovrane::PlistMap> list = {
        {{mac::kCGWindowOwnerPID, std::int64_t{1}},
         {mac::kCGWindowAlpha, 0.0},
         {mac::kCGWindowBounds, bounds(0, 0, 100, 100)}},
        {{mac::kCGWindowOwnerPID, std::int64_t{2}}, {mac::kCGWindowBounds, bounds(0, 0, 50, 50)}},
        {{mac::kCGWindowOwnerPID, std::int64_t{3}}, {mac::kCGWindowBounds, bounds(0, 0, 100, 100)}},
        {{mac::kCGWindowOwnerPID, "four"}, {mac::kCGWindowBounds, bounds(200, 0, 10, 10)}},
    };
    // The first window covers 10, 10 but has alpha 0 and is passed over, so the second, 50 by 50,
    // is hit.
    EXPECT_EQ(QuitOnCloseModule::ownerUnder(entries(list), {10, 10}), 2);
    // Past the edge of the 50 by 50 window, so the click goes on to the third.
    EXPECT_EQ(QuitOnCloseModule::ownerUnder(entries(list), {70, 70}), 3);
    EXPECT_EQ(QuitOnCloseModule::ownerUnder(entries(list), {205, 5}), std::nullopt)
        << "the first hit decides, even without a pid";
}

TEST_F(QuitOnCloseModuleTest, StoppingWhileAnAppIsPendingQuitsNothing) {
    clickCloseButton("Untitled");
    // Stops within the half second, while TextEdit is still waiting to be quit; the 3 seconds that
    // follow would have been ample.
    loop.advance(0.2);
    module.stop();
    loop.advance(3);
    EXPECT_TRUE(runs(textEdit));
    module.stop();
    EXPECT_FALSE(module.running());
}

TEST_F(QuitOnCloseModuleTest, AnAppTheSettingsSpareKeepsRunning) {
    // The list itself stays at its default, and TextEdit is spared under this mode although the
    // click is the same as in the test where it quits.
    prefs.mode = dovrane::QuitMode::onlyListed;
    clickCloseButton("Untitled");
    loop.advance(3);
    EXPECT_TRUE(runs(textEdit));
    EXPECT_TRUE(logged.empty());
}

// ---- the reasons to keep an app, on a seam of the test's own

using AXResult = QuitOnCloseModule::AXResult;

struct Answers {
    AXResult windowsError = AXResult::success;
    std::vector<std::pair<AXResult, std::string>> subroles{};
    std::optional<std::vector<dovrane::PlistMap>> list = std::vector<dovrane::PlistMap>{};
    std::optional<std::vector<std::uint64_t>> spaces = std::vector<std::uint64_t>{};
};

// Asks reasonToKeep about process 42 with the given answers. The lambdas hold references to locals
// and parameters, which is fine because the call ends before this function does.
std::optional<std::string> reasonWith(const Answers& answers, int* spacesMask = nullptr) {
    QuitOnCloseModule::Outside o;
    o.application = [](QuitOnCloseModule::pid_t pid) { return dovrane::AXElement{pid, 0}; };
    o.copyAttribute = [&](const dovrane::AXElement& element, std::string_view attribute,
                          QuitOnCloseModule::AXAnswer& value) {
        if (attribute == "AXWindows") {
            std::vector<dovrane::AXElement> windows;
            // Windows are numbered from 1 because 0 is the application's own element; the lookup
            // below takes the 1 off again.
            for (std::size_t i = 0; i < answers.subroles.size(); ++i)
                windows.push_back({element.pid, i + 1});
            // The value is filled in even when an error is returned, so the module must go by the
            // error and not by the list.
            value = windows;
            return answers.windowsError;
        }
        // Any attribute other than AXWindows is taken to be asked of a window. Asked of the
        // application, id 0, the index would wrap round and at() would throw.
        const auto& [error, subrole] = answers.subroles.at(element.id - 1);
        value = subrole;
        return error;
    };
    o.windowList = [&](QuitOnCloseModule::Listing listing)
        -> std::optional<std::vector<QuitOnCloseModule::ListEntry>> {
        EXPECT_EQ(listing, QuitOnCloseModule::Listing::all);
        if (!answers.list)
            return std::nullopt;
        return entries(*answers.list);
    };
    o.spacesForWindows = [&](int mask, std::vector<std::uint32_t> numbers) {
        if (spacesMask)
            *spacesMask = mask;
        // The number windowEntry gives every window, so this also checks that exactly one window
        // was asked about.
        EXPECT_EQ(numbers, std::vector<std::uint32_t>{7});
        return answers.spaces;
    };
    return QuitOnCloseModule::reasonToKeep(o, 42);
}

dovrane::PlistMap windowEntry(std::int64_t pid, std::int64_t layer, bool onScreen, double alpha) {
    return {{mac::kCGWindowOwnerPID, pid},
            {mac::kCGWindowLayer, layer},
            {mac::kCGWindowIsOnscreen, onScreen},
            {mac::kCGWindowAlpha, alpha},
            {mac::kCGWindowNumber, std::int64_t{7}}};
}

TEST(QuitOnCloseReasons, TheFirstThatAppliesKeepsTheAppWithItsText) {
    // Off screen, opaque and on layer 0: it belongs to the app but isn't a window on screen, so it
    // takes the check on to the question about Spaces.
    const auto hidden = windowEntry(42, 0, false, 1);
    const struct {
        const char* name;
        Answers answers;
        std::optional<std::string> reason;
    } rows[] = {
        {"no windows anywhere", {}, std::nullopt},
        {"windows unreadable", {.windowsError = AXResult::failed}, "its windows couldn't be read"},
        {"no value is no windows", {.windowsError = AXResult::noValue}, std::nullopt},
        {"a window unreadable",
         {.subroles = {{AXResult::success, "AXFloatingWindow"}, {AXResult::failed, ""}}},
         "a window couldn't be read"},
        {"a standard window",
         {.subroles = {{AXResult::success, "AXStandardWindow"}}},
         "it still has a window"},
        {"a system dialog",
         {.subroles = {{AXResult::success, "AXSystemDialog"}}},
         "it still has a window"},
        {"no window list", {.list = std::nullopt}, "the window list couldn't be read"},
        {"a window on screen",
         {.list = std::vector{windowEntry(42, 0, true, 1)}},
         "it has a window on screen"},
        {"a transparent window on screen keeps nothing",
         {.list = std::vector{windowEntry(42, 0, true, 0)}},
         std::nullopt},
        {"others' windows and other layers",
         {.list = std::vector{windowEntry(7, 0, true, 1), windowEntry(42, 25, true, 1)}},
         std::nullopt},
        {"Spaces unreadable",
         {.list = std::vector{hidden}, .spaces = std::nullopt},
         "its Spaces couldn't be read"},
        {"on another Space",
         {.list = std::vector{hidden}, .spaces = std::vector<std::uint64_t>{3}},
         "it has a window on another Space"},
        {"on no Space", {.list = std::vector{hidden}}, std::nullopt},
    };
    // The rows follow the order of the checks: accessibility windows first, then the window list,
    // then Spaces. In the row with two subroles, the floating window keeps nothing and the check
    // goes on to the unreadable one.
    for (const auto& row : rows)
        EXPECT_EQ(reasonWith(row.answers), row.reason) << row.name;

    // Only an off-screen window leads to the Spaces question; without one the mask would stay 0.
    int mask = 0;
    reasonWith({.list = std::vector{hidden}}, &mask);
    EXPECT_EQ(mask, 6) << "other Spaces and the user's";
}

// ---- the Quit press, on apps of their own menus

class QuitPressTest : public ::testing::Test, protected InProcessMac {
protected:
    // Adds an app whose Quit sits in the File menu, while the App menu holds only Settings, so a
    // search that stopped at the app's own menu would miss it.
    sim::pid_t appWithQuit(const Json& quitItem) {
        sim::App app;
        app.bundleID = "com.example.app";
        app.name = "App";
        sim::MenuItem settings;
        settings.title = "Settings…";
        settings.cmdChar = ",";
        sim::MenuItem quit;
        quit.title = "Quit App";
        quit.enabled = quitItem.value("enabled", true);
        quit.cmdChar = quitItem.value("key", "Q");
        // 0 stands for Command alone, as in the accessibility API, where further modifiers add
        // bits.
        quit.cmdModifiers = quitItem.value("modifiers", 0);
        // Pressing the item removes the app from the world, which is how the tests can tell that
        // it was pressed.
        quit.effect = "quit";
        app.menus = {sim::Menu{"Apple", {}}, sim::Menu{"App", {settings}},
                     sim::Menu{"File", {quit}}};
        return world.addApp(app);
    }

    QuitOnCloseModule::Outside outside() {
        auto o = QuitOnCloseModule::Outside::system();
        o.log = [this](std::string_view line) { logged.emplace_back(line); };
        return o;
    }

    // Accessibility access for the program is needed before its menus can be read or pressed. No
    // module is started here: pressQuit is static and runs at once.
    void SetUp() override { world.setTrust("Dovrane", {.accessibility = true}); }

    std::vector<std::string> logged;
};

TEST_F(QuitPressTest, FindsCommandQInAnyMenuButTheApplesWhateverItsCase) {
    const sim::pid_t pid = appWithQuit({{"key", "q"}});
    EXPECT_TRUE(QuitOnCloseModule::pressQuit(outside(), pid, "com.example.app"));
    EXPECT_FALSE(world.app(pid).has_value());
}

TEST_F(QuitPressTest, AQuitWithMoreModifiersIsNotTheOne) {
    const sim::pid_t pid = appWithQuit({{"modifiers", 1}}); // Shift as well
    // False says that no Quit was found, which differs from finding one that can't be pressed.
    EXPECT_FALSE(QuitOnCloseModule::pressQuit(outside(), pid, "com.example.app"));
    EXPECT_TRUE(world.app(pid).has_value());
}

TEST_F(QuitPressTest, ADisabledQuitIsNeitherPressedNorFollowedByTerminate) {
    const sim::pid_t pid = appWithQuit({{"enabled", false}});
    EXPECT_TRUE(QuitOnCloseModule::pressQuit(outside(), pid, "com.example.app"))
        << "done: the caller must not terminate it";
    // True alone would also fit a successful press, so the empty record of presses is what shows
    // that the item was left alone.
    EXPECT_TRUE(world.menuPresses(pid).empty());
    EXPECT_EQ(logged, std::vector<std::string>{"Dovrane: kept com.example.app: Quit is disabled"});
}

} // namespace
