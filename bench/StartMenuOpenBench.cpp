// The Start menu as the user opens it, offscreen: its panel over 300
// installed apps, from the click until the list is laid out with the first
// app selected, and the first search results after one key. Goal: each
// within one frame at 60 Hz (16 ms).

#include "OffscreenDesktop.h"
#include "mac/ManualLoop.h"
#include "start/StartMenu.h"
#include "start/views/SearchField.h"
#include "start/views/StartMenuFlyout.h"

#include <QKeyEvent>
#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

std::vector<start::InstalledApp> installed300() {
    const char* words[] = {"Photo", "Note",  "Mail", "Studio", "Sync",
                           "Maps",  "Music", "Code", "Reader", "Pro"};
    std::vector<start::InstalledApp> apps;
    for (int i = 0; i < 300; ++i) {
        const std::string name =
            std::string(words[i % 10]) + " " + words[i / 10 % 10] + " " + std::to_string(i);
        apps.push_back({name, "/Applications/" + name + ".app"});
    }
    std::sort(apps.begin(), apps.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return apps;
}

/// One Start menu and its panel on an offscreen desktop, scanned once.
struct Menu {
    Menu()
        : desktop({{0, 0, 1440, 900}})
        , toolkit(desktop) {
        start::StartMenu::Outside o;
        o.scanApps = [apps = installed300()] { return apps; };
        o.icon = [](const std::string& path) -> std::optional<taskbar::AppIcon> {
            return taskbar::AppIcon{std::nullopt, path, path};
        };
        o.openApp = [](const std::string&) {};
        o.showSettings = o.systemSettings = o.userSettings = [] {};
        o.power = [](PowerAction, std::optional<std::int32_t>) {};
        o.frontmost = [] { return std::nullopt; };
        o.current = [this] { return menu.get(); };
        menu = std::make_unique<start::StartMenu>(
            loop, std::move(o),
            [this](start::StartMenuActions& actions, std::function<void()>) {
                auto made = std::make_unique<start::StartMenuFlyout>(
                    toolkit, actions, start::StartMenuUser{"Alex Morgan", std::nullopt});
                flyout = made.get();
                return made;
            },
            [] {});
        open();
        close();
    }

    void open() {
        // The open sequence itself: the re-open guard is the click's.
        flyout->open({0, 0, 48, 40});
    }
    void close() {
        flyout->close();
        loop.runUntilIdle();
    }

    bench::OffscreenDesktop desktop;
    ui::Toolkit toolkit;
    mac::ManualLoop loop;
    std::unique_ptr<start::StartMenu> menu;
    start::StartMenuFlyout* flyout = nullptr;
};

} // namespace

/// A click on the Start button until the list shows every app under its
/// letter, the first one selected.
static void BM_StartMenuOpen300Apps(benchmark::State& state) {
    bench::offscreenApplication("StartMenuOpenBench");
    Menu m;
    for (auto _ : state) {
        m.open();
        benchmark::DoNotOptimize(m.menu->selected());
        state.PauseTiming();
        m.close();
        state.ResumeTiming();
    }
    state.SetLabel("goal: under 16 ms");
}
BENCHMARK(BM_StartMenuOpen300Apps)->Unit(benchmark::kMillisecond);

/// The first key typed into the open menu, until its results are laid out.
static void BM_StartMenuFirstKey300Apps(benchmark::State& state) {
    bench::offscreenApplication("StartMenuOpenBench");
    Menu m;
    QLineEdit* field = m.flyout->field()->text();
    for (auto _ : state) {
        state.PauseTiming();
        m.open();
        state.ResumeTiming();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
        QApplication::sendEvent(field, &key);
        benchmark::DoNotOptimize(m.menu->rows().size());
        state.PauseTiming();
        m.close();
        state.ResumeTiming();
    }
    state.SetLabel("goal: under 16 ms");
}
BENCHMARK(BM_StartMenuFirstKey300Apps)->Unit(benchmark::kMillisecond);

/// The baseline of the same run: the open menu drawn again, unchanged.
static void BM_BaselineStartMenuDrawnAgain(benchmark::State& state) {
    bench::offscreenApplication("StartMenuOpenBench");
    Menu m;
    m.open();
    for (auto _ : state)
        benchmark::DoNotOptimize(m.flyout->grab());
    m.close();
}
BENCHMARK(BM_BaselineStartMenuDrawnAgain)->Unit(benchmark::kMillisecond);
