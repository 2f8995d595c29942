// Drag snapping and shake over the windows module on the simulated Mac, in
// process, with a manual clock. The test plays the user and the app: it
// sends the global monitors' mouse events and, as a title-bar drag does,
// moves the window with the pointer.

#include "windows/DragSnapper.h"

#include "DragModule.h"
#include "desktop/MacScreens.h"
#include "desktop/MacWindowStore.h"
#include "mac/ManualLoop.h"
#include "mac/WindowServer.h"
#include "sim/World.h"
#include "windows/WindowStore.h"
#include "windows/WindowsModule.h"
#include "windows/ZOrder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

using namespace dovrane;
using namespace dovrane::app;
using namespace dovrane::windows;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Kind = DragSnapper::MouseKind;

struct Shown {
    SnapPosition zone;
    std::uint32_t window;
    Rect frame;
    friend bool operator==(const Shown&, const Shown&) = default;
};

class DragSnapperTest : public testing::Test {
protected:
    void load(const sim::Json& scenario) {
        world.load(scenario);
        world.setClock([this] { return loop.clock().uptime(); });
        WindowsModule::Outside m = dragModuleOutside(store, loop, frames);
        const auto liveState = m.state;
        m.state = [this, liveState](std::uint32_t id, auto then) {
            ++stateReads;
            liveState(id, std::move(then));
        };
        module.emplace(store, std::move(m));
        module->start();

        DragSnapper::Outside o =
            DragSnapper::Outside::live(*module, [] { return dovrane::desktop::readScreens(); });
        o.addMonitor = [this](Kind kind, std::function<void(const DragSnapper::Mouse&)> handler) {
            if (refuseMonitors)
                return std::uint64_t{0};
            monitors[++nextMonitor] = {kind, std::move(handler)};
            return nextMonitor;
        };
        o.removeMonitor = [this](std::uint64_t token) { monitors.erase(token); };
        o.targets = windowServerTargets;
        o.show = [this](SnapPosition zone, std::uint32_t window, Rect frame) {
            shown.push_back({zone, window, frame});
            previewOn = true;
        };
        o.hide = [this] { previewOn = false; };
        o.tilingOn = [this] { return tiling; };
        o.stageManager = [this] { return stageManager; };
        o.prefs = [this] { return prefs; };
        o.holdZOrder = [this](bool hold) { holds.push_back(hold); };
        snapper.emplace(*module, std::move(o));
        snapper->start();
        loop.runUntilIdle();
    }

    void TearDown() override {
        snapper.reset();
        if (module)
            module->stop();
    }

    std::uint32_t numberOf(const std::string& title) {
        for (const sim::Window& w : world.windows())
            if (w.title == title)
                return w.number;
        return 0;
    }
    Rect frameOf(const std::string& title) { return world.window(numberOf(title))->frame; }
    bool minimised(const std::string& title) { return world.window(numberOf(title))->minimised; }

    void send(Kind kind, Point at) {
        const auto copy = monitors;
        for (const auto& [token, monitor] : copy)
            if (monitor.first == kind && monitors.contains(token))
                monitor.second({at, option, now});
        loop.advance(0.001);
    }
    /// The user presses on a title bar.
    void down(Point at) {
        cursor = at;
        send(Kind::down, at);
    }
    /// The user drags the pointer; the app moves the pressed window with it.
    void dragTo(Point at, const std::string& title = "Doc") {
        now += 0.02;
        const Rect f = frameOf(title);
        world.moveWindow(numberOf(title), {f.minX() + at.x - cursor.x, f.minY() + at.y - cursor.y,
                                           f.width(), f.height()});
        cursor = at;
        loop.advance(0.001);
        send(Kind::dragged, at);
    }
    void up() {
        send(Kind::up, cursor);
        loop.advance(0.5);
    }
    /// Press on Doc's title bar and move it by 20 pt: the state has arrived.
    void pickUp(Point at) {
        down(at);
        dragTo({at.x + 20, at.y});
    }
    std::size_t dragMonitors() const {
        return std::ranges::count_if(monitors,
                                     [](const auto& m) { return m.second.first != Kind::down; });
    }

    sim::World world;
    sim::InProcess session{world, "Dovrane"};
    mac::ManualLoop loop;
    WindowStore store{loop, dovrane::desktop::windowStoreOutside(
                                loop, [] { return dovrane::desktop::readScreens(); })};
    std::optional<WindowsModule> module;
    std::optional<DragSnapper> snapper;

    std::map<std::uint64_t, std::pair<Kind, std::function<void(const DragSnapper::Mouse&)>>>
        monitors;
    std::uint64_t nextMonitor = 0;
    bool refuseMonitors = false;
    std::vector<Shown> shown;
    bool previewOn = false;
    bool tiling = false;
    bool stageManager = false;
    WindowsPrefs prefs;
    std::vector<bool> holds;
    int stateReads = 0;
    std::vector<Rect> frames;
    Point cursor;
    bool option = false;
    double now = 100;
};

TEST_F(DragSnapperTest, ADragToEachZoneShowsItsPreviewAndSnapsOnceAtTheDrop) {
    struct Case {
        const char* name;
        Point cursor;
        std::optional<SnapPosition> zone;
        Rect landed;
    };
    const std::vector<Case> cases{
        {"left edge", {1, 450}, SnapPosition::leftHalf, {0, 24, 720, 876}},
        {"right edge", {1439, 450}, SnapPosition::rightHalf, {720, 24, 720, 876}},
        {"top-left corner", {1, 30}, SnapPosition::topLeft, {0, 24, 720, 438}},
        {"bottom-left corner", {2, 890}, SnapPosition::bottomLeft, {0, 462, 720, 438}},
        {"top-right corner", {1439, 3}, SnapPosition::topRight, {720, 24, 720, 438}},
        {"bottom-right corner", {1438, 899}, SnapPosition::bottomRight, {720, 462, 720, 438}},
        {"top edge", {700, 2}, SnapPosition::maximised, {0, 24, 1440, 876}},
        {"bottom edge: no zone", {700, 898}, std::nullopt, {}},
        {"a little inside", {7, 450}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        load(dragDesktop(dragDoc));
        shown.clear();
        frames.clear();
        const std::uint32_t doc = numberOf("Doc");
        pickUp({300, 160});
        dragTo(c.cursor);
        if (c.zone) {
            EXPECT_THAT(shown, ElementsAre(Shown{*c.zone, doc, c.landed})) << c.name;
            dragTo(c.cursor); // the same zone again: the same preview
            EXPECT_TRUE(previewOn) << c.name;
        } else {
            EXPECT_THAT(shown, IsEmpty()) << c.name;
        }
        up();
        EXPECT_FALSE(previewOn) << c.name;
        if (c.zone) {
            EXPECT_THAT(frames, ElementsAre(c.landed)) << c.name;
            EXPECT_EQ(frameOf("Doc"), c.landed) << c.name;
            ASSERT_NE(module->book().record(doc), nullptr) << c.name;
            EXPECT_EQ(module->book().record(doc)->position, *c.zone) << c.name;
            // Restored, it goes back to where the drag began.
            EXPECT_EQ(module->book().record(doc)->restore, (Rect{200, 150, 600, 400})) << c.name;
        } else {
            EXPECT_THAT(frames, IsEmpty()) << c.name;
        }
        EXPECT_EQ(dragMonitors(), 0u) << c.name;
        EXPECT_THAT(holds, ElementsAre(true, false)) << c.name;
        EXPECT_FALSE(snapper->session()) << c.name;
        TearDown();
        holds.clear();
    }
}

TEST_F(DragSnapperTest, LeavingAZoneHidesThePreviewAndAnotherZoneReplacesIt) {
    load(dragDesktop(dragDoc));
    pickUp({300, 160});
    dragTo({1, 450});
    dragTo({300, 450});
    EXPECT_FALSE(previewOn);
    dragTo({700, 1});
    EXPECT_TRUE(previewOn);
    dragTo({1439, 450});
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.back().zone, SnapPosition::rightHalf);
    up();
    EXPECT_EQ(frameOf("Doc"), (Rect{720, 24, 720, 876}));
}

TEST_F(DragSnapperTest, OptionHeldKeepsTheDragFreeUntilItIsLetGo) {
    load(dragDesktop(dragDoc));
    pickUp({300, 160});
    option = true;
    dragTo({1, 450});
    EXPECT_THAT(shown, IsEmpty());
    option = false;
    dragTo({1, 451}); // Option let go: the preview comes back at the next event
    EXPECT_TRUE(previewOn);
    option = true;
    dragTo({1, 452});
    EXPECT_FALSE(previewOn);
    up(); // released with Option: no drop
    EXPECT_THAT(frames, IsEmpty());
}

TEST_F(DragSnapperTest, ASnappedWindowDraggedAwayTakesBackItsSizeUnderThePointer) {
    load(dragDesktop(dragDoc));
    pickUp({300, 160});
    dragTo({1, 450});
    up();
    ASSERT_EQ(frameOf("Doc"), (Rect{0, 24, 720, 876}));

    // Grabbed at a quarter of its width: at the first move after its state
    // has come, the 600 pt frame keeps the pointer at a quarter, at the
    // moved frame's top.
    frames.clear();
    down({180, 40});
    dragTo({200, 60});
    EXPECT_THAT(frames, IsEmpty());
    dragTo({220, 60});
    EXPECT_THAT(frames, ElementsAre(Rect{70, 44, 600, 400}));
    dragTo({260, 70}); // the first real move only
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(module->book().record(numberOf("Doc")), nullptr);
    up();
    EXPECT_EQ(frameOf("Doc").size, (Size{600, 400}));

    // Dropped into a zone again, it remembers the size from before the first snap.
    down({300, 60});
    dragTo({320, 60});
    dragTo({1439, 450});
    up();
    EXPECT_EQ(module->book().record(numberOf("Doc"))->restore->size, (Size{600, 400}));
}

TEST_F(DragSnapperTest, UnsnappingAsTheRecordAndTheOptionKeySay) {
    // Filling the work area without a record counts as maximised: dragged
    // away it takes two thirds of the work area.
    load(dragDesktop(sim::Json::array({{{"title", "Doc"}, {"frame", {0, 24, 1440, 876}}}})));
    down({720, 40});
    dragTo({740, 60});
    dragTo({760, 60});
    EXPECT_THAT(frames, ElementsAre(Rect{280, 44, 960, 584}));
    up();
    TearDown();

    // Option held at the first real move: it keeps its snapped size.
    frames.clear();
    load(dragDesktop(dragDoc));
    pickUp({300, 160});
    dragTo({1, 450});
    up();
    frames.clear();
    option = true;
    down({180, 40});
    dragTo({200, 60});
    dragTo({220, 60});
    option = false;
    dragTo({400, 300});
    EXPECT_THAT(frames, IsEmpty());
    EXPECT_EQ(frameOf("Doc").size, (Size{720, 876}));
}

TEST_F(DragSnapperTest, AShakeMinimisesTheOthersOnceAndShakingAgainBringsThemBack) {
    load(dragDesktop(sim::Json::array({{{"title", "Doc"}, {"frame", {200, 150, 600, 400}}},
                                       {{"title", "Other"}, {"frame", {900, 300, 400, 300}}},
                                       {{"title", "Third"}, {"frame", {100, 600, 300, 200}}}})));
    prefs.shake = true;
    auto shake = [&](int strokes) {
        pickUp({300, 160});
        for (int i = 0; i < strokes; ++i)
            dragTo({i % 2 ? 320.0 : 380.0, 160});
        up();
    };
    shake(10); // well past four reversals: one toggle
    EXPECT_TRUE(minimised("Other") && minimised("Third"));
    EXPECT_FALSE(minimised("Doc"));
    shake(3); // too few
    EXPECT_TRUE(minimised("Other"));
    shake(6);
    EXPECT_FALSE(minimised("Other") || minimised("Third"));
}

TEST_F(DragSnapperTest, NoSnappingWhileItIsOffOrMacOSTilesOrStageManagerIsOnButShakeWorks) {
    struct Case {
        const char* name;
        bool dragSnap, tiling, stageManager;
    };
    for (const Case& c : {Case{"drag snapping off", false, false, false},
                          Case{"macOS tiling on", true, true, false},
                          Case{"Stage Manager on", true, false, true}}) {
        load(
            dragDesktop(sim::Json::array({{{"title", "Doc"}, {"frame", {200, 150, 600, 400}}},
                                          {{"title", "Other"}, {"frame", {900, 300, 400, 300}}}})));
        prefs = {};
        prefs.dragSnap = c.dragSnap;
        prefs.shake = true;
        tiling = c.tiling;
        stageManager = c.stageManager;
        shown.clear();
        frames.clear();
        pickUp({300, 160});
        for (int i = 0; i < 6; ++i)
            dragTo({i % 2 ? 320.0 : 380.0, 160});
        dragTo({1, 450});
        up();
        EXPECT_THAT(shown, IsEmpty()) << c.name;
        EXPECT_THAT(frames, IsEmpty()) << c.name;
        EXPECT_TRUE(minimised("Other")) << c.name;
        TearDown();
    }
}

TEST_F(DragSnapperTest, PressesThatAreNoTitleBarDragStartNothing) {
    load(dragDesktop(dragDoc));
    down({300, 240}); // 90 pt below the top: the window's content
    EXPECT_FALSE(snapper->session());
    EXPECT_EQ(dragMonitors(), 0u);
    down({1000, 700}); // the desktop
    EXPECT_FALSE(snapper->session());

    // A press that resizes the window never reads its state.
    down({300, 160});
    const Rect f = frameOf("Doc");
    world.moveWindow(numberOf("Doc"), {f.minX(), f.minY(), f.width() + 40, f.height()});
    send(Kind::dragged, {1, 450});
    EXPECT_EQ(stateReads, 0);
    up();
    EXPECT_THAT(shown, IsEmpty());

    // The next press works normally.
    pickUp({300, 160});
    dragTo({1, 450});
    EXPECT_EQ(stateReads, 1);
    EXPECT_TRUE(previewOn);
}

TEST_F(DragSnapperTest, ALostMouseUpEndsThePressAtTheNextMouseDown) {
    load(dragDesktop(dragDoc));
    pickUp({300, 160});
    dragTo({1, 450});
    ASSERT_TRUE(previewOn);
    // The release never came: the next press ends the old one first.
    down({40, 460});
    EXPECT_FALSE(previewOn);
    EXPECT_THAT(holds, ElementsAre(true, false, true));
    EXPECT_EQ(dragMonitors(), 2u); // the new press's own
    loop.advance(1);
    EXPECT_THAT(frames, IsEmpty()); // no snap from the lost press

    // Stopping mid-drag hides the preview and releases the snapshot too.
    dragTo({60, 460});
    dragTo({1, 460});
    ASSERT_TRUE(previewOn);
    snapper->stop();
    EXPECT_FALSE(previewOn);
    EXPECT_FALSE(snapper->started());
    EXPECT_THAT(monitors, IsEmpty());
    EXPECT_EQ(holds.back(), false);
}

TEST_F(DragSnapperTest, AnEdgeSharedWithAnotherDisplayIsNoZone) {
    load(dragDesktop(dragDoc, true));
    pickUp({300, 160});
    dragTo({1439, 450}); // passing on to the display on the right
    EXPECT_THAT(shown, IsEmpty());
    dragTo({2879, 450}); // the far right edge of the second display
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].frame, (Rect{2160, 0, 720, 900}));
}

TEST_F(DragSnapperTest, MonitorsTheSystemRefusesLeaveItStopped) {
    refuseMonitors = true;
    load(dragDesktop(dragDoc));
    EXPECT_FALSE(snapper->started());
    refuseMonitors = false;
    snapper->start();
    EXPECT_TRUE(snapper->started());
    snapper->start(); // started once
    EXPECT_EQ(monitors.size(), 1u);
}

} // namespace
