// The Alt+Tab switcher, offscreen: from the helper's "show" notice to the
// laid-out panel on screen with 100 windows whose thumbnails are not yet
// captured: tiles kept from the last session (warm), 100 other windows each
// time, and the first showing of a panel just warmed up (cold); and a quick
// Alt+Tab whose Option key comes up before the panel would show.

#include "OffscreenDesktop.h"
#include "mac/ManualLoop.h"
#include "switcher/SwitcherModule.h"
#include "switcher/views/SwitcherPanel.h"

#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

// The switcher module over a made-up outside, with time moved by hand: what the module schedules
// on `loop` waits for advance() or runUntilIdle(). The callbacks capture `this`, so a Bench must
// stay where it was built.
struct Bench {
    bench::OffscreenDesktop desktop{{{0, 0, 1920, 1080}}};
    ui::Toolkit toolkit{desktop};
    mac::ManualLoop loop;
    std::vector<WindowInfo> windows;
    bool option = true;
    // Not owned: makePanel gives the panel to the module and keeps this pointer for the benchmarks
    // to read. Null until the module asks for a panel.
    switcher::SwitcherPanel* panel = nullptr;
    // Declared after the loop, toolkit and window list it uses, so it is destroyed before them.
    std::unique_ptr<switcher::SwitcherModule> module;
    std::uint32_t focused = 0;

    Bench() {
        bench::offscreenApplication("SwitcherBench");
        setWindows(1);
        switcher::SwitcherModule::Outside o;
        o.windows = [this] { return windows; };
        o.focusOrder = [] { return std::vector<std::uint32_t>{}; };
        o.optionHeld = [this] { return option; };
        o.focus = [this](std::uint32_t id) { focused = id; };
        // Not captured yet: the answers never come in this run.
        o.thumbnail = [](std::uint32_t, std::function<void(std::optional<Image>)>) {};
        o.screen = [] { return Rect{0, 0, 1920, 1055}; };
        o.observe = [](auto) { return Subscription(); };
        o.addWindowListener = [](auto) {};
        o.useWindows = [](bool) {};
        o.dismissPreviews = [] {};
        o.runningApp = [](std::int32_t pid) {
            return std::optional(switcher::SwitcherModule::RunningApp{
                false, taskbar::AppIcon{std::nullopt, "App", "seed" + std::to_string(pid)}});
        };
        o.appDisplayName = [](const auto&, auto) { return std::string("App"); };
        o.makePanel = [this] {
            auto made = std::make_unique<switcher::SwitcherPanel>(toolkit);
            panel = made.get();
            return made;
        };
        module = std::make_unique<switcher::SwitcherModule>(loop, std::move(o));
        module->start();
        // Runs what start() left on the loop, so that work stays out of the first timed showing.
        loop.runUntilIdle();
    }

    /// 100 windows of 12 apps, numbered from `first`.
    void setWindows(std::uint32_t first) {
        windows.clear();
        for (std::uint32_t id = first; id < first + 100; ++id) {
            // Spreads the windows over process ids 1000 to 1011: window 100 gives 100 % 12 = 4, so
            // process 1004 and com.example.app4.
            const int a = int(id % 12);
            windows.push_back({id, 1000 + a, "com.example.app" + std::to_string(a),
                               "Document " + std::to_string(id), Rect(0, 25, 800, 600),
                               id % 17 == 0, false, 1});
        }
    }
};

// One Bench serves all rounds, so the panel outlives each showing. Without `freshTiles` the
// windows stay 1 to 100 throughout, and tiles from the round before can be used again.
void showThePanel(benchmark::State& state, bool freshTiles) {
    Bench bench;
    std::uint32_t first = 1;
    for (auto _ : state) {
        if (freshTiles) {
            state.PauseTiming();
            // Adds before use: the first round shows windows 101 to 200, the next 201 to 300, so
            // no number from the warm-up or the round before comes back.
            bench.setWindows(first += 100);
            state.ResumeTiming();
        }
        bench.module->handle(KeyRouter::SwitcherEvent::show, false);
        // Moves the manual clock past the delay, so the timing holds the work of showing and no
        // real waiting.
        bench.loop.advance(switcher::SwitcherModule::showDelay);
        benchmark::DoNotOptimize(bench.panel->frame());
        state.PauseTiming();
        if (!bench.module->shown() || bench.panel->tiles().size() != 100)
            state.SkipWithError("the panel did not come up with 100 tiles");
        // Ends this session off the clock, so the next round's show starts from a closed switcher.
        bench.module->handle(KeyRouter::SwitcherEvent::cancel, false);
        bench.loop.runUntilIdle();
        state.ResumeTiming();
    }
}

void BM_ShowPanelReusedTiles(benchmark::State& state) {
    showThePanel(state, false);
}
BENCHMARK(BM_ShowPanelReusedTiles)->Unit(benchmark::kMicrosecond);

void BM_ShowPanelNewTiles(benchmark::State& state) {
    showThePanel(state, true);
}
BENCHMARK(BM_ShowPanelNewTiles)->Unit(benchmark::kMicrosecond);

void BM_ShowPanelFirstTime(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A new Bench each round, since a panel that has been shown once is no longer cold.
        // Building it and tearing it down are both untimed.
        auto bench = std::make_unique<Bench>(); // started and warmed up
        state.ResumeTiming();
        bench->module->handle(KeyRouter::SwitcherEvent::show, false);
        bench->loop.advance(switcher::SwitcherModule::showDelay);
        benchmark::DoNotOptimize(bench->panel->frame());
        state.PauseTiming();
        if (!bench->module->shown() || bench->panel->tiles().size() != 100)
            state.SkipWithError("the panel did not come up with 100 tiles");
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowPanelFirstTime)->Unit(benchmark::kMicrosecond);

void BM_QuickSwitch(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        // The round before left the key up, so it is held again before the show.
        bench.option = true;
        bench.module->handle(KeyRouter::SwitcherEvent::show, false);
        // No release event is sent: the module can learn of it only by asking optionHeld, which
        // now answers false before the delay has passed.
        bench.option = false;
        bench.loop.advance(switcher::SwitcherModule::showDelay);
        benchmark::DoNotOptimize(bench.focused);
    }
    if (bench.module->shown())
        state.SkipWithError("a quick switch showed the panel");
}
BENCHMARK(BM_QuickSwitch)->Unit(benchmark::kMicrosecond);

} // namespace
