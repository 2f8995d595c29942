// The taskbar refreshes every bar whenever the window list, the settings or
// the displays change: buttons for the bar's display, then the combining
// decision. A busy desktop: 300 windows of 40 apps over two displays, 8
// pinned apps (one of them excluded, one without windows), 2 excluded apps
// and a user order naming half the apps.

#include "DovraneKit/TaskbarButtons.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace dovrane;

namespace {

struct Desktop {
    std::vector<WindowInfo> windows;
    TaskbarPrefs prefs;
    std::vector<std::optional<std::string>> order;
};

std::string app(int i) {
    return "com.example.app" + std::to_string(i);
}

Desktop busyDesktop() {
    Desktop d;
    for (std::uint32_t id = 1; id <= 300; ++id) {
        const int a = static_cast<int>((id * 7) % 40); // apps interleave in the list
        WindowInfo w;
        w.id = id;
        w.pid = 1000 + a;
        if (a != 39) // one app without a bundle identifier
            w.bundleID = app(a);
        w.title = "Document " + std::to_string(id) + " — " + app(a);
        w.frame = Rect(id % 2 ? 0 : 1440, 25, 800, 600);
        w.isMinimised = id % 11 == 0;
        w.isFocused = id == 150;
        w.displayID = id % 2 ? 1 : 2;
        d.windows.push_back(std::move(w));
    }
    d.prefs.pinned = {app(3),  app(0), app(17), app(5), app(30), "com.example.notrunning",
                      app(12), app(8)};
    d.prefs.excluded = {app(30), app(21)};
    for (int a = 38; a >= 20; --a)
        d.order.push_back(app(a));
    d.order.push_back(std::nullopt);
    return d;
}

} // namespace

static void BM_TaskbarButtonsAndBarItemsTwoDisplays(benchmark::State& state) {
    const Desktop d = busyDesktop();
    const FitsPredicate fits = [](std::size_t n) { return n <= 30; };
    bool wasCombined[2] = {false, false};
    for (auto _ : state) {
        for (std::uint32_t display : {1u, 2u}) {
            auto buttons = taskbarButtons(d.windows, d.prefs, display, d.order);
            BarItems items =
                barItems(std::move(buttons), CombineMode::whenFull, fits, wasCombined[display - 1]);
            wasCombined[display - 1] = items.combined;
            benchmark::DoNotOptimize(items);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.SetLabel("per refresh of both bars; items = bars");
}
BENCHMARK(BM_TaskbarButtonsAndBarItemsTwoDisplays);

static void BM_TaskbarButtonsOneDisplay(benchmark::State& state) {
    const Desktop d = busyDesktop();
    for (auto _ : state)
        benchmark::DoNotOptimize(taskbarButtons(d.windows, d.prefs, 1, d.order));
}
BENCHMARK(BM_TaskbarButtonsOneDisplay);
