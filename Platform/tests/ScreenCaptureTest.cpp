// Screen capture of the simulated Mac's windows: only with Screen Recording
// access, answered on another thread, pictures drawn as the desktop's
// picture draws the window at the size asked; and memory-pressure events.

#include "mac/ManualLoop.h"
#include "mac/ScreenCaptureKit.h"
#include "sim/World.h"

#include <QColor>
#include <QGuiApplication>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using sim::Json;

namespace {

// Runs each test against a fresh simulated Mac loaded from the two-apps scenario, inside this
// process. The capture calls answer through callbacks on another thread, so the tests wait on
// futures.
class ScreenCaptureTest : public testing::Test {
protected:
    void SetUp() override { world.loadFile(DOVRANE_TEST_DATA "/two-apps.json"); }

    /// The pictures are drawn without a display.
    static int& offscreen(int& count) {
        // Qt picks its platform plugin while the application object is being built, so the
        // variable has to be set before that. Passing argc through this function does it during
        // app's own initialisation.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return count;
    }

    // Gives 0 when no window bears the title, and the first in the world's order when several do.
    std::uint32_t windowTitled(const std::string& title) {
        for (const sim::Window& w : world.windows())
            if (w.title == title)
                return w.number;
        return 0;
    }

    struct Listed {
        std::optional<mac::SCShareableContent> content;
        std::string error;
        std::thread::id thread;
    };
    // Turns the callback into a plain call: the promise carries the content, the error and the id
    // of the answering thread back to the test.
    Listed list() {
        std::promise<Listed> answered;
        mac::SCShareableContentGet(
            true, false, [&](std::optional<mac::SCShareableContent> c, std::string e) {
                answered.set_value({std::move(c), std::move(e), std::this_thread::get_id()});
            });
        auto future = answered.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }

    // The order of these members matters: QGuiApplication keeps references to argc and argv, so
    // they must be built before app and outlive it. world is built after app and destroyed before
    // it.
    int argc = 1;
    char name[14] = "PlatformTests";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{offscreen(argc), argv};
    sim::World world;
};

TEST_F(ScreenCaptureTest, OnlyAProgramWithScreenRecordingSeesTheWindows) {
    const sim::InProcess program(world);
    // Asked before any trust is set. The same running program is granted access next, so the right
    // is looked up at each request.
    const Listed refused = list();
    EXPECT_FALSE(refused.content);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_NE(refused.thread, std::this_thread::get_id()) << "answered on another thread";

    world.setTrust("PlatformTests", {true, true});
    const Listed granted = list();
    ASSERT_TRUE(granted.content) << granted.error;
    const std::uint32_t documents = windowTitled("Documents");
    const auto found =
        std::find_if(granted.content->windows.begin(), granted.content->windows.end(),
                     [&](const mac::SCWindow& w) { return w.windowID == documents; });
    ASSERT_NE(found, granted.content->windows.end());
    EXPECT_EQ(found->frame, (dovrane::Rect{100, 100, 800, 500}));
    EXPECT_EQ(mac::SCShareableContentInfoFor({*found}).contentRect.size, (dovrane::Size{800, 500}));
}

TEST_F(ScreenCaptureTest, AScreenshotIsTheWindowsPictureAtTheSizeAsked) {
    const sim::InProcess program(world);
    world.setTrust("PlatformTests", {true, true});
    mac::SCWindow documents;
    documents.windowID = windowTitled("Documents");
    mac::SCStreamConfiguration configuration;
    // Half of the window's 800 by 500, so a picture drawn at the window's own size would fail the
    // checks below.
    configuration.width = 400;
    configuration.height = 250;

    std::promise<std::pair<std::optional<mac::CGImage>, std::thread::id>> taken;
    mac::SCScreenshotManagerCaptureImage({documents}, configuration,
                                         [&](std::optional<mac::CGImage> image, std::string) {
                                             taken.set_value({image, std::this_thread::get_id()});
                                         });
    auto future = taken.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [image, thread] = future.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 400);
    ASSERT_EQ(image->height, 250);
    ASSERT_EQ(image->pixels->size(), 400u * 250u);
    // Pixels lie row by row, 400 to a row: the point 380, 6 is entry 6 * 400 + 380 = 2780.
    const auto at = [&image = image](int x, int y) {
        return QColor::fromRgba((*image->pixels)[y * 400 + x]);
    };
    // At half size this is the window's point 760, 12, near the right end of the title bar.
    EXPECT_GT(at(380, 6).lightness(), 200) << "the title bar";
    EXPECT_EQ(at(380, 6).red(), at(380, 6).blue()) << "grey";
    EXPECT_EQ(at(40, 200).alpha(), 255);

    // A window that is gone gives nothing.
    documents.windowID = 99999;
    std::promise<bool> none;
    // The answer still comes for a missing window, with an empty picture, so a caller waiting for
    // it is not left hanging.
    mac::SCScreenshotManagerCaptureImage(
        {documents}, configuration,
        [&](std::optional<mac::CGImage> picture, std::string) { none.set_value(!picture); });
    auto gone = none.get_future();
    ASSERT_EQ(gone.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(gone.get());
}

TEST_F(ScreenCaptureTest, MemoryPressureReachesTheSourcesOnTheirQueue) {
    const sim::InProcess program(world);
    mac::ManualLoop loop;
    int heard = 0;
    auto source = mac::makeMemoryPressureSource(loop.mainQueue(), [&] { ++heard; });
    const sim::Caller caller{getpid(), "simmac"};
    EXPECT_EQ(world.call("memory.pressure", {{"level", "critical"}}, caller), Json(nullptr));
    // An unknown level gets an error and must not reach the source: with it counted, heard would
    // be 2 below.
    EXPECT_TRUE(world.call("memory.pressure", {{"level", "mild"}}, caller).contains("error"));
    // Blocks on the ManualLoop's queue wait until the loop is run, so the handler gets its turn
    // here.
    loop.runUntilIdle();
    EXPECT_EQ(heard, 1);
    source.reset();
    world.call("memory.pressure", {{"level", "warning"}}, caller);
    loop.runUntilIdle();
    EXPECT_EQ(heard, 1) << "not after the source is gone";
}

} // namespace
