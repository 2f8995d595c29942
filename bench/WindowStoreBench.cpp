// The window store over the simulated Mac in process, manual clock: a full
// rescan of 40 apps holding 300 windows, and publishing one change of a
// 300-window list to the store's users.

#include "desktop/MacScreens.h"
#include "desktop/MacWindowStore.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"
#include "windows/WindowStore.h"

#include <benchmark/benchmark.h>

using namespace dovrane;
using namespace dovrane::windows;

namespace {

sim::App makeApp(std::string bundleID, std::string name) {
    sim::App app;
    app.bundleID = std::move(bundleID);
    app.name = std::move(name);
    return app;
}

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
                                   .frame = {10.0 * w, 30.0 + app, 800, 600}});
            world.addApp(
                makeApp("com.example.app" + std::to_string(app), "App " + std::to_string(app)),
                windows);
        }
        // Four users, as the taskbar, quit on close, the switcher and the
        // windows module each listen.
        for (int i = 0; i < 4; ++i)
            store.addListener([this](const std::vector<WindowInfo>& list) { seen += list.size(); });
        store.start();
        loop.runUntilIdle();
    }

    sim::World world;
    sim::InProcess session{world, "Dovrane"};
    mac::ManualLoop loop;
    /// Read once, as the app's screens model reads them once per change of
    /// the displays (the world is loaded after the store is made).
    std::optional<Screens> screens;
    WindowStore store{loop, dovrane::desktop::windowStoreOutside(loop, [this] {
                          if (!screens)
                              screens = dovrane::desktop::readScreens();
                          return *screens;
                      })};
    std::size_t seen = 0;
};

void BM_FullRescan40Apps300Windows(benchmark::State& state) {
    Desk desk;
    if (desk.store.windows().size() != 300)
        state.SkipWithError("the desk did not fill");
    for (auto _ : state) {
        desk.store.rescanAll();
        desk.loop.advance(0.1);
    }
    benchmark::DoNotOptimize(desk.seen);
}
BENCHMARK(BM_FullRescan40Apps300Windows)->Unit(benchmark::kMillisecond);

void BM_PublishOneChangeOf300Windows(benchmark::State& state) {
    Desk desk;
    WindowInfo moved = desk.store.windows()[150];
    for (auto _ : state) {
        moved.frame.origin.x += 1;
        desk.store.publish(windowevent::Updated{moved});
    }
    benchmark::DoNotOptimize(desk.seen);
}
BENCHMARK(BM_PublishOneChangeOf300Windows)->Unit(benchmark::kMicrosecond);

} // namespace
