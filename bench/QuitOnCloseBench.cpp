// Quit on close's one cost on every left mouse-down in another app: the
// on-screen window list copied and walked, from the event monitor to the
// owner of the window under the pointer. 300 windows of 40 apps on the
// simulated Mac in process; the click lands on the backmost window, so the
// whole list is walked. A baseline copies the list alone.

#include "desktop/MacScreens.h"
#include "desktop/MacWindowStore.h"
#include "desktop/QuitOnCloseMac.h"
#include "mac/ManualLoop.h"
#include "mac/WindowServer.h"
#include "sim/World.h"
#include "start/QuitOnCloseModule.h"
#include "windows/WindowStore.h"

#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

struct Desk {
    Desk() {
        world.load(sim::Json::parse(R"({
          "displays": [{"id": 1, "frame": [0, 0, 1920, 1080], "main": true}],
          "trust": {"Dovrane": {"accessibility": true}}
        })"));
        world.setClock([this] { return loop.clock().uptime(); });
        for (int app = 0; app < 40; ++app) {
            std::vector<sim::WindowSpec> windows;
            for (int w = 0; w < (app < 20 ? 8 : 7); ++w) // 20 × 8 + 20 × 7 = 300
                windows.push_back({.title = "Window " + std::to_string(w),
                                   .frame = {400 + 2.0 * w, 200 + 2.0 * app, 600, 400}});
            sim::App made;
            made.bundleID = "com.example.app" + std::to_string(app);
            made.name = "App " + std::to_string(app);
            world.addApp(made, windows);
        }
        // A backmost window alone in the corner takes the click.
        sim::App back;
        back.bundleID = "com.example.back";
        back.name = "Back";
        backPid = world.addApp(back, {{.title = "Corner", .frame = {1700, 900, 200, 150}}});
        const auto corner = world.windows().front().number;
        for (const sim::Window& w : world.windows())
            if (w.number != corner)
                world.focusWindow(w.number);
        module.start();
        loop.runUntilIdle();
        down.type = mac::CGEventType::leftMouseDown;
        down.location = {1800, 1000};
    }

    sim::World world;
    sim::InProcess session{world, "Dovrane"};
    mac::ManualLoop loop;
    windows::WindowStore store{
        loop, desktop::windowStoreOutside(loop, [] { return desktop::readScreens(); })};
    start::QuitOnCloseModule module{store, loop, start::QuitOnCloseModule::Outside::system()};
    mac::CGEvent down;
    sim::pid_t backPid = 0;
};

void BM_MouseDownOwnerUnderPointer300Windows(benchmark::State& state) {
    Desk desk;
    desk.module.handleEvent(desktop::quitEvent(desk.down));
    if (desk.module.pressed() != desk.backPid)
        state.SkipWithError("the click did not find the backmost window");
    for (auto _ : state) {
        // As the monitor hands it on: heard, then handled.
        desk.module.handleEvent(desktop::quitEvent(desk.down));
        benchmark::DoNotOptimize(desk.module.pressed());
    }
}
BENCHMARK(BM_MouseDownOwnerUnderPointer300Windows)->Unit(benchmark::kMicrosecond);

void BM_BaselineOnScreenListCopy300Windows(benchmark::State& state) {
    Desk desk;
    for (auto _ : state)
        benchmark::DoNotOptimize(mac::CGWindowListCopyWindowInfo(
            mac::kCGWindowListOptionOnScreenOnly | mac::kCGWindowListExcludeDesktopElements, 0));
}
BENCHMARK(BM_BaselineOnScreenListCopy300Windows)->Unit(benchmark::kMicrosecond);

} // namespace
