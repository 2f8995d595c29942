// The windows module on the simulated Mac, in process, with a manual clock:
// window actions land on exact frames through the live window store, jobs
// of one window run one at a time, and keyboard move and size follows the
// keys the helper reports (as the notices it posts, delivered in process).

#include "windows/WindowsModule.h"

#include "DovraneKit/KeysMessages.h"
#include "InProcessMac.h"
#include "desktop/MacScreens.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

using namespace dovrane;
using namespace dovrane::app;
using namespace dovrane::windows;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// One display of 1440 x 900 with a 24 pt menu bar: the work area is
// (0, 24, 1440, 876). Two more to its right for the multi-display cases.
sim::Json desktopWith(int displays, const sim::Json& windows,
                      const sim::Json& app = sim::Json::object()) {
    sim::Json list =
        sim::Json::array({sim::Json{{"id", 1}, {"frame", {0, 0, 1440, 900}}, {"main", true}}});
    if (displays == 3) {
        list.push_back({{"id", 2}, {"frame", {1440, 0, 1920, 1080}}});
        list.push_back({{"id", 3}, {"frame", {3360, 0, 1280, 800}}});
    }
    sim::Json textEdit{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}};
    textEdit.update(app);
    textEdit["windows"] = windows;
    return {{"displays", list},
            {"trust", {{"Dovrane", {{"accessibility", true}}}}},
            {"apps", sim::Json::array({textEdit})},
            {"frontmost", "TextEdit"}};
}

const sim::Json oneWindow = sim::Json::array({{{"title", "Doc"}, {"frame", {200, 150, 600, 400}}}});

class WindowsModuleTest : public testing::Test, protected InProcessMac {
protected:
    void load(const sim::Json& s) {
        world.load(s);
        world.setClock([this] { return loop.clock().uptime(); });
        WindowsModule::Outside o = WindowsModule::Outside::live(
            store, loop, [] { return dovrane::desktop::readScreens(); });
        o.areas = [this] {
            ++areaReads;
            return dovrane::desktop::readScreens().areas();
        };
        o.cycle = [this] { return cycle; };
        o.log = [this](std::string_view line) { logged.emplace_back(line); };
        o.menu = [this](std::set<WindowMenu::Choice> choices, WindowsModule::MenuHandler handler,
                        Rect) {
            menuChoices = choices;
            menuHandler = handler;
        };
        o.observe = [this](std::string_view name,
                           std::function<void(const KeysBridge::Notice&)> handler) {
            const auto at = observers.emplace(std::string(name), std::move(handler));
            return dovrane::Subscription([this, at] { observers.erase(at); });
        };
        o.capture = [this](bool on) { captures.push_back(on); };
        o.hint = [this](std::optional<MoveSizeMode> mode, Rect frame) {
            hints.push_back(mode ? frame : Rect{});
        };
        // The settings side has tests of its own (WindowsSettingsTest.cpp).
        o.leaveSettingsAlone();
        module.emplace(store, std::move(o));
        module->start();
        loop.runUntilIdle();
    }

    void TearDown() override {
        if (module)
            module->stop();
    }

    bool minimised(const std::string& title) {
        for (const sim::Window& w : world.windows())
            if (w.title == title)
                return w.minimised;
        return false;
    }
    void press(WindowAction action) {
        module->handle(action);
        loop.advance(0.5);
    }
    std::optional<WindowsModule> module;
    bool cycle = true;
    std::vector<std::string> logged;
    std::set<WindowMenu::Choice> menuChoices;
    WindowsModule::MenuHandler menuHandler;
    std::vector<Rect> hints;
    std::multimap<std::string, std::function<void(const KeysBridge::Notice&)>> observers;
    std::vector<bool> captures;
    int areaReads = 0;
};

TEST_F(WindowsModuleTest, EachActionLandsOnItsFrameOnOneDisplay) {
    const std::vector<std::pair<WindowAction, Rect>> cases{
        {WindowAction::left, {0, 24, 720, 876}},
        {WindowAction::right, {720, 24, 720, 876}},
        {WindowAction::up, {0, 24, 1440, 876}},
        {WindowAction::maximise, {0, 24, 1440, 876}},
        {WindowAction::bottomRight, {720, 462, 720, 438}},
        {WindowAction::firstThird, {0, 24, 480, 876}},
        {WindowAction::centreTwoThirds, {240, 24, 960, 876}},
        {WindowAction::maximiseHeight, {200, 24, 600, 876}},
        {WindowAction::centre, {420, 262, 600, 400}},
        {WindowAction::restore, {200, 150, 600, 400}}, // not snapped: nothing
        {WindowAction::displayRight, {200, 150, 600, 400}},
    };
    for (const auto& [action, frame] : cases) {
        load(desktopWith(1, oneWindow));
        press(action);
        EXPECT_EQ(frameOf("Doc"), frame) << rawValue(action);
        module->stop();
    }
    load(desktopWith(1, oneWindow));
    press(WindowAction::down);
    EXPECT_TRUE(minimised("Doc"));
}

TEST_F(WindowsModuleTest, ASnapReadsTheDisplaysOnce) {
    for (const WindowAction action : {WindowAction::left, WindowAction::maximise}) {
        load(desktopWith(1, oneWindow));
        areaReads = 0;
        press(action);
        EXPECT_EQ(areaReads, 1) << rawValue(action);
        module->stop();
    }
}

TEST_F(WindowsModuleTest, OneKeyboardSnapMakesFewCallsToTheMac) {
    // Every round trip to the Mac from the snap on: the window's state, its
    // new frame, the look at where it landed, the store's reads of the
    // moved window, and this test's reads of the displays (the app's come
    // from its one snapshot). The store keeps each app's bundle identifier
    // from its registration, so its reads ask the workspace for none.
    load(desktopWith(1, oneWindow));
    const std::size_t before = world.callsFrom("Dovrane");
    press(WindowAction::left);
    EXPECT_EQ(frameOf("Doc"), (Rect{0, 24, 720, 876}));
    EXPECT_EQ(world.callsFrom("Dovrane") - before, 10u);
    // Whether the window can be resized is asked once: the next snap reads
    // its state in one message (8 calls when each snap asked again).
    const std::size_t second = world.callsFrom("Dovrane");
    press(WindowAction::maximise);
    EXPECT_EQ(frameOf("Doc"), (Rect{0, 24, 1440, 876}));
    EXPECT_EQ(world.callsFrom("Dovrane") - second, 7u);
    // From one half to the other the size stays: the window is only moved.
    press(WindowAction::leftHalf);
    const std::size_t third = world.callsFrom("Dovrane");
    press(WindowAction::rightHalf);
    EXPECT_EQ(frameOf("Doc"), (Rect{720, 24, 720, 876}));
    EXPECT_EQ(world.callsFrom("Dovrane") - third, 6u);
}

TEST_F(WindowsModuleTest, ASnapStillWaitingForItsAppWhenTheModuleStopsMovesNothing) {
    // The snap's read, decision and move wait together on the app's queue:
    // stopped before they run, the module leaves the window where it is,
    // though the store, which the taskbar still uses, runs the queue on.
    load(desktopWith(1, oneWindow));
    store.join(Module::taskbar);
    module->handle(WindowAction::left);
    module->stop();
    loop.advance(0.5);
    EXPECT_EQ(frameOf("Doc"), (Rect{200, 150, 600, 400}));
    EXPECT_THAT(module->expected(), IsEmpty());
    store.leave(Module::taskbar);
}

TEST_F(WindowsModuleTest, SnapsKeepTheFirstRestoreFrameAndRestoreReturnsToIt) {
    load(desktopWith(1, oneWindow));
    const std::uint32_t doc = numberOf("Doc");
    press(WindowAction::left);
    EXPECT_EQ(frameOf("Doc"), (Rect{0, 24, 720, 876}));
    ASSERT_NE(module->book().record(doc), nullptr);
    EXPECT_EQ(module->book().record(doc)->restore, (Rect{200, 150, 600, 400}));
    press(WindowAction::up); // left half, then up: top left
    EXPECT_EQ(frameOf("Doc"), (Rect{0, 24, 720, 438}));
    press(WindowAction::restore);
    EXPECT_EQ(frameOf("Doc"), (Rect{200, 150, 600, 400}));
    EXPECT_EQ(module->book().record(doc), nullptr);
    // The module's own moves are not taken for someone else's.
    EXPECT_THAT(module->expected(), IsEmpty());
}

TEST_F(WindowsModuleTest, MovesBetweenThreeDisplaysWrapping) {
    load(desktopWith(3, sim::Json::array({{{"title", "Doc"}, {"frame", {100, 124, 600, 400}}}})));
    press(WindowAction::displayLeft); // leftmost to rightmost, same offset in the work area
    EXPECT_EQ(frameOf("Doc"), (Rect{3460, 100, 600, 400}));
    press(WindowAction::leftHalf);
    EXPECT_EQ(frameOf("Doc"), (Rect{3360, 0, 640, 800}));
    press(WindowAction::displayRight); // snapped: the same position on the next one, wrapping
    EXPECT_EQ(frameOf("Doc"), (Rect{0, 24, 720, 876}));
    press(WindowAction::left); // from the left half, cycling: the right half of the display before
    EXPECT_EQ(frameOf("Doc"), (Rect{4000, 0, 640, 800}));
    cycle = false;
    press(WindowAction::right); // from the right half, no next display: nothing
    EXPECT_EQ(frameOf("Doc"), (Rect{4000, 0, 640, 800}));
    press(WindowAction::left); // restore, to the frame before the first snap
    EXPECT_EQ(frameOf("Doc"), (Rect{3460, 100, 600, 400}));
}

TEST_F(WindowsModuleTest, WindowsThatCannotTakeTheSnapFrame) {
    // Not resizable: maximise changes nothing; a half keeps the size, in the corner.
    load(desktopWith(
        1, sim::Json::array(
               {{{"title", "Doc"}, {"frame", {200, 150, 600, 400}}, {"resizable", false}}})));
    press(WindowAction::maximise);
    EXPECT_EQ(frameOf("Doc"), (Rect{200, 150, 600, 400}));
    EXPECT_EQ(module->book().record(numberOf("Doc")), nullptr);
    press(WindowAction::leftHalf);
    EXPECT_EQ(frameOf("Doc"), (Rect{0, 24, 600, 400}));
    EXPECT_EQ(module->book().record(numberOf("Doc"))->frame, (Rect{0, 24, 600, 400}));
    module->stop();

    // A minimum width above the half's: the app's size, placed against the edge.
    load(desktopWith(
        1, sim::Json::array(
               {{{"title", "Doc"}, {"frame", {200, 150, 900, 400}}, {"minSize", {900, 300}}}})));
    press(WindowAction::rightHalf);
    EXPECT_EQ(frameOf("Doc"), (Rect{540, 24, 900, 876}));
    EXPECT_EQ(module->book().record(numberOf("Doc"))->position, SnapPosition::rightHalf);
    module->stop();

    // An app that refuses every frame: nothing moves and the job ends.
    load(desktopWith(1, oneWindow, {{"refusesFrames", true}}));
    press(WindowAction::leftHalf);
    press(WindowAction::rightHalf);
    EXPECT_EQ(frameOf("Doc"), (Rect{200, 150, 600, 400}));
    EXPECT_THAT(logged, IsEmpty());
}

TEST_F(WindowsModuleTest, JobsOfOneWindowRunOneAtATimeFourWaitingAndTimeOut) {
    load(desktopWith(1, oneWindow));
    std::vector<int> started;
    std::vector<WindowsModule::Done> dones;
    for (int job = 1; job <= 6; ++job)
        module->enqueue(7, [&, job](WindowsModule::Done done) {
            started.push_back(job);
            dones.push_back(done);
        });
    module->enqueue(8, [&](WindowsModule::Done done) {
        started.push_back(80);
        done();
    });
    EXPECT_THAT(started, ElementsAre(1, 80)); // another window's job does not wait
    dones[0]();
    dones[0](); // a second done changes nothing
    EXPECT_THAT(started, ElementsAre(1, 80, 2));
    loop.advance(2.9);
    EXPECT_THAT(logged, IsEmpty());
    loop.advance(0.2); // job 2 never finishes
    EXPECT_THAT(logged, ElementsAre("Dovrane: window 7 action timed out; moving on"));
    EXPECT_THAT(started, ElementsAre(1, 80, 2, 3));
    dones[1](); // late: ignored
    EXPECT_THAT(started, ElementsAre(1, 80, 2, 3));
    dones[2]();
    dones[3]();
    dones[4]();
    EXPECT_THAT(started, ElementsAre(1, 80, 2, 3, 4, 5)); // the sixth was dropped
}

TEST_F(WindowsModuleTest, MinimiseAllAndOthersRememberWhatTheyMinimised) {
    load(desktopWith(1, sim::Json::array({{{"title", "A"}, {"frame", {0, 100, 300, 300}}},
                                          {{"title", "B"}, {"frame", {400, 100, 300, 300}}},
                                          {{"title", "C"}, {"frame", {800, 100, 300, 300}}}})));
    press(WindowAction::restoreAll); // nothing remembered
    press(WindowAction::minimiseAll);
    EXPECT_TRUE(minimised("A") && minimised("B") && minimised("C"));
    world.setMinimised(numberOf("B"), false); // the user brings one back
    loop.advance(0.5);
    press(WindowAction::restoreAll);
    EXPECT_FALSE(minimised("A") || minimised("B") || minimised("C"));

    world.focusWindow(numberOf("B"));
    loop.advance(0.5);
    press(WindowAction::minimiseOthers);
    EXPECT_TRUE(minimised("A") && !minimised("B") && minimised("C"));
    press(WindowAction::minimiseOthers);
    EXPECT_FALSE(minimised("A") || minimised("B") || minimised("C"));
}

TEST_F(WindowsModuleTest, TheWindowMenuEnablesWhatTheWindowAllows) {
    using enum WindowMenu::Choice;
    load(desktopWith(
        1, sim::Json::array(
               {{{"title", "Doc"}, {"frame", {200, 150, 600, 400}}, {"resizable", false}}})));
    press(WindowAction::windowMenu);
    EXPECT_EQ(menuChoices, (std::set{move, minimise, close}));
    module->stop();

    load(desktopWith(1, oneWindow));
    press(WindowAction::leftHalf);
    press(WindowAction::windowMenu);
    EXPECT_EQ(menuChoices, (std::set{restore, move, size, minimise, maximise, close}));
    menuHandler(maximise);
    loop.advance(0.5);
    EXPECT_EQ(frameOf("Doc"), (Rect{0, 24, 1440, 876}));
}

TEST_F(WindowsModuleTest, KeyboardMoveAndSizeFollowTheHelpersKeys) {
    load(desktopWith(1, oneWindow));
    // What the helper posts, delivered to whoever observes it.
    const auto send = [&](CaptureKey key) {
        const KeysBridge::Notice notice = KeysBridge::encode(KeysBridge::Captured{key});
        for (auto [at, end] = observers.equal_range(notice.name); at != end; ++at)
            at->second({notice.name, notice.object, notice.userInfo});
        loop.advance(0.5);
    };
    const std::uint32_t doc = numberOf("Doc");

    press(WindowAction::windowMenu);
    menuHandler(WindowMenu::Choice::move);
    EXPECT_THAT(captures, ElementsAre(true));
    for (int i = 0; i < 3; ++i)
        send(capturekey::Arrow{Arrow::right, false});
    send(capturekey::Arrow{Arrow::down, true});
    EXPECT_EQ(frameOf("Doc"), (Rect{230, 151, 600, 400}));
    EXPECT_EQ(hints.back(), (Rect{230, 151, 600, 400}));
    send(capturekey::Cancel{});
    EXPECT_EQ(frameOf("Doc"), (Rect{200, 150, 600, 400}));
    EXPECT_THAT(captures, ElementsAre(true, false));
    EXPECT_FALSE(module->moveSize());
    EXPECT_EQ(observers.count(std::string(KeysBridge::captured)), 0u);

    // Size: never below 100 x 60; Return keeps the frame.
    world.moveWindow(doc, {200, 150, 105, 60});
    loop.advance(0.5);
    module->beginMoveSize(doc, MoveSizeMode::size, {200, 150, 105, 60});
    send(capturekey::Arrow{Arrow::left, false});
    send(capturekey::Arrow{Arrow::up, false});
    EXPECT_EQ(frameOf("Doc"), (Rect{200, 150, 100, 60}));
    send(capturekey::Commit{});
    EXPECT_FALSE(module->moveSize());
    EXPECT_EQ(frameOf("Doc"), (Rect{200, 150, 100, 60}));

    // Ten seconds without an arrow end the mode where the window is; a key
    // that comes after does nothing.
    module->beginMoveSize(doc, MoveSizeMode::move, frameOf("Doc"));
    send(capturekey::Arrow{Arrow::left, false});
    loop.advance(9.4);
    EXPECT_TRUE(module->moveSize());
    loop.advance(0.2);
    EXPECT_FALSE(module->moveSize());
    module->captured(capturekey::Arrow{Arrow::left, false});
    loop.advance(0.5);
    EXPECT_EQ(frameOf("Doc"), (Rect{190, 150, 100, 60}));
}

TEST_F(WindowsModuleTest, FocusMovingToAnotherWindowEndsMoveAndSizeInPlace) {
    load(desktopWith(1, sim::Json::array({{{"title", "A"}, {"frame", {0, 100, 300, 300}}},
                                          {{"title", "B"}, {"frame", {400, 100, 300, 300}}}})));
    world.focusWindow(numberOf("A"));
    loop.advance(0.5);
    module->beginMoveSize(numberOf("A"), MoveSizeMode::move, frameOf("A"));
    module->captured(capturekey::Arrow{Arrow::right, false});
    loop.advance(0.5);
    EXPECT_EQ(frameOf("A"), (Rect{10, 100, 300, 300}));
    world.focusWindow(numberOf("B"));
    loop.advance(0.5);
    EXPECT_FALSE(module->moveSize());
    EXPECT_EQ(frameOf("A"), (Rect{10, 100, 300, 300}));
}

TEST_F(WindowsModuleTest, MovesBySomeoneElseAreForeign) {
    load(desktopWith(1, oneWindow));
    std::vector<std::uint32_t> foreign;
    module->foreignMoves = [&](const std::vector<Moved>& moves) {
        for (const Moved& m : moves)
            foreign.push_back(m.window.id);
    };
    press(WindowAction::leftHalf);
    EXPECT_THAT(foreign, IsEmpty());
    world.moveWindow(numberOf("Doc"), {50, 60, 500, 500});
    loop.advance(0.5);
    EXPECT_THAT(foreign, ElementsAre(numberOf("Doc")));
}

} // namespace
