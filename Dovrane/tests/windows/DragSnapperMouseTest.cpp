// Title-bar drags replayed through the simulated Mac's hardware mouse, in
// process: the world moves the window by its title bar and tells the drag
// snapper's own global monitors, which read the pointer, the Option key and
// the window server as the app does; the snap lands through the windows
// module. The logic itself is DragSnapperTest's; this proves the wiring.

#include "../InProcessMac.h"
#include "DragModule.h"
#include "desktop/MacScreens.h"
#include "mac/WindowServer.h"
#include "windows/DragSnapper.h"
#include "windows/WindowsModule.h"
#include "windows/ZOrder.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace dovrane;
using namespace dovrane::app;
using namespace dovrane::windows;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The global monitors run on the main queue, which needs the application.
void replayApplication() {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so all of
    // these are static. The application is made on the first call and kept, because a process may
    // have just one and every load comes through here.
    static int argc = 1;
    static char name[] = "DovraneTests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    (void)app;
}

// Each load builds the module over the world and then the snapper over the module. Tests then move
// the mouse and check two records: previews, from the snapper, and frames, from the module.
class DragSnapperMouseTest : public testing::Test, protected InProcessMac {
protected:
    void load(const sim::Json& scenario) {
        replayApplication();
        world.load(scenario);
        // The world and the module share the loop's virtual time, so advancing the loop moves
        // both.
        world.setClock([this] { return loop.clock().uptime(); });
        WindowsModule::Outside m = dragModuleOutside(store, loop, frames);
        module.emplace(store, std::move(m));
        module->start();

        // The monitors, the pointer, the window server and Stage Manager are the Mac's.
        DragSnapper::Outside o =
            DragSnapper::Outside::live(*module, [] { return dovrane::desktop::readScreens(); });
        // Targets come from the window server directly, which is why holdZOrder below has nothing
        // to hold.
        o.targets = windowServerTargets;
        o.show = [this](SnapPosition zone, std::uint32_t, Rect frame) {
            previews.emplace_back(zone, frame);
            previewOn = true;
        };
        o.hide = [this] { previewOn = false; };
        // Fixed to false because the snapper offers no zones while macOS tiling is on.
        o.tilingOn = [] { return false; };
        // Read at each call, so a test can change prefs after load.
        o.prefs = [this] { return prefs; };
        o.holdZOrder = [](bool) {};
        snapper.emplace(*module, std::move(o));
        snapper->start();
        settle();
    }

    void TearDown() override {
        // The snapper was built on a reference to the module, so it goes first. A second call does
        // no harm, which matters because one test calls this after each case and the framework
        // calls it again.
        snapper.reset();
        if (module)
            module->stop();
        module.reset();
    }

    /// Lets the world's event reach the monitors (main queue) and the
    /// module's work run (manual loop), 30 ms of the virtual clock.
    void settle() {
        // The order follows an event's path: the world, the main queue, then the module's loop. It
        // is repeated because work done in one round can raise events for the next.
        for (int i = 0; i < 3; ++i) {
            world.waitUntilIdle();
            QCoreApplication::processEvents();
            loop.advance(0.01);
        }
    }
    void press(Point at, Mods mods = {}) {
        world.mouseDown(at, 0, mods);
        settle();
    }
    void drag(Point to, Mods mods = {}) {
        world.mouseDrag(to, 0, mods);
        settle();
    }
    void release(Point at, Mods mods = {}) {
        world.mouseUp(at, 0, mods);
        settle();
        // Gives the drop's work time to finish before the caller looks at the frames.
        loop.advance(0.5);
    }

    sim::Window window(const std::string& title) {
        for (const sim::Window& w : world.windows())
            if (w.title == title)
                return w;
        // This failure does not end the test, so an empty window is returned for the caller's
        // checks to go on with.
        ADD_FAILURE() << "no window " << title;
        return {};
    }

    std::optional<WindowsModule> module;
    std::optional<DragSnapper> snapper;
    WindowsPrefs prefs;
    std::vector<std::pair<SnapPosition, Rect>> previews;
    bool previewOn = false;
    // Holds the frames set through the module; moves the world makes with the pointer are not
    // among them.
    std::vector<Rect> frames;
};

TEST_F(DragSnapperMouseTest, ATitleBarDraggedToAZonePreviewsItAndSnapsOnceAtTheDrop) {
    struct Case {
        const char* name;
        Point to;
        SnapPosition zone;
        Rect landed;
    };
    // The work area is 1440 by 876 from y 24, so a half is 720 wide, a quarter is 438 high, and
    // the lower quarters start at 24 + 438 = 462.
    const Case cases[]{
        {"left", {1, 450}, SnapPosition::leftHalf, {0, 24, 720, 876}},
        {"right", {1439, 450}, SnapPosition::rightHalf, {720, 24, 720, 876}},
        {"top left", {2, 30}, SnapPosition::topLeft, {0, 24, 720, 438}},
        {"bottom right", {1438, 898}, SnapPosition::bottomRight, {720, 462, 720, 438}},
        {"top", {700, 1}, SnapPosition::maximised, {0, 24, 1440, 876}},
    };
    for (const Case& c : cases) {
        load(dragDesktop(dragDoc));
        previews.clear();
        frames.clear();
        press({400, 160});
        // The two short moves come first so that the window's state has arrived before the pointer
        // reaches the zone.
        for (const Point p : {Point{420, 170}, Point{440, 180}, c.to})
            drag(p);
        EXPECT_THAT(previews, ElementsAre(std::pair{c.zone, c.landed})) << c.name;
        drag(c.to);
        EXPECT_TRUE(previewOn) << c.name;
        EXPECT_THAT(frames, IsEmpty()) << c.name << ": nothing moves before the drop";
        release(c.to);
        EXPECT_FALSE(previewOn) << c.name;
        EXPECT_THAT(frames, ElementsAre(c.landed)) << c.name;
        EXPECT_EQ(window("Doc").frame, c.landed) << c.name;
        TearDown();
    }
}

TEST_F(DragSnapperMouseTest, OptionHeldOnTheKeyboardKeepsTheDragFree) {
    load(dragDesktop(dragDoc));
    press({400, 160});
    drag({420, 170});
    drag({440, 180}, Mods::leftOption);
    drag({1, 450}, Mods::leftOption);
    EXPECT_THAT(previews, IsEmpty());
    drag({1, 452}); // let go: the zone shows
    EXPECT_TRUE(previewOn);
    drag({1, 454}, Mods::leftOption);
    EXPECT_FALSE(previewOn);
    // The preview is already gone, and a release with Option held drops nothing.
    release({1, 454}, Mods::leftOption);
    EXPECT_THAT(frames, IsEmpty());
}

TEST_F(DragSnapperMouseTest, ASnappedWindowDraggedAwayTakesBackItsSize) {
    load(dragDesktop(dragDoc));
    press({400, 160});
    drag({420, 170});
    drag({1, 450});
    release({1, 450});
    ASSERT_EQ(window("Doc").frame, (Rect{0, 24, 720, 876}));

    frames.clear();
    // The snapped window is 720 wide from y 24, so this grabs its title bar a quarter of the way
    // along.
    press({180, 40});
    drag({200, 60});
    drag({220, 70});
    drag({260, 80});
    release({260, 80});
    ASSERT_EQ(frames.size(), 1u) << "one unsnap, at the first real move";
    EXPECT_EQ(frames.front().size, (Size{600, 400}));
    EXPECT_EQ(window("Doc").frame.size, (Size{600, 400}));
    // The unsnap also removes the module's record, so the window no longer counts as snapped.
    EXPECT_EQ(module->book().record(window("Doc").number), nullptr);
}

TEST_F(DragSnapperMouseTest, AShakeMinimisesTheOthersOnce) {
    load(dragDesktop(sim::Json::array({{{"title", "Doc"}, {"frame", {200, 150, 600, 400}}},
                                       {{"title", "Other"}, {"frame", {900, 300, 400, 300}}},
                                       {{"title", "Third"}, {"frame", {100, 600, 300, 200}}}})));
    prefs.shake = true;
    press({400, 160});
    drag({420, 160});
    // Swings 60 pt between 420 and 480, turning back nine times. A second toggle would bring the
    // others back, so finding them minimised shows there was just one. The pointer stays far from
    // every edge, so no zone takes part.
    for (int i = 0; i < 10; ++i)
        drag({i % 2 ? 420.0 : 480.0, 160});
    release({420, 160});
    EXPECT_TRUE(window("Other").minimised);
    EXPECT_TRUE(window("Third").minimised);
    EXPECT_FALSE(window("Doc").minimised);
}

} // namespace
