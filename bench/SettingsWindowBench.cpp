// The settings window, offscreen: its first showing (the window, the
// sidebar and the General page, laid out and drawn once), a switch between
// pages (the old page let go, the new one made, laid out and drawn), a
// switch from General to each of the Taskbar (its live preview of the bar
// included), Windows, Quit on close and Menu bar pages, and, as the
// baseline of the same run, the window drawn again with nothing changed.

#include "SettingsStandIns.h"
#include "settings/pages/Pages.h"

#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

/// Settings with something in every list the three pages show.
Prefs fullPrefs() {
    Prefs p = Prefs::fresh();
    p.quit.exceptApps = {"com.apple.Safari", "com.apple.Mail", "com.apple.Notes",
                         "com.apple.TextEdit"};
    p.menuBar.autoRehide = true;
    return p;
}

struct Bench {
    bench::OffscreenDesktop desktop{{{0, 0, 1440, 900}}};
    ui::Toolkit toolkit{desktop};
    bench::StandInPages pages;

    Bench() {
        bench::offscreenApplication("SettingsWindowBench");
        pages.prefs.record = fullPrefs();
        pages.history.list = {"notes.txt"};
        pages.refused.v = true;
        pages.behindNotch.v = {"Weather", "Sync", "Tools"};
    }

    std::unique_ptr<ui::AppWindow> window(settings::SettingsView*& view) {
        return bench::settingsWindow(
            toolkit,
            [this](settings::SettingsTab tab) {
                return settings::makePage(tab, toolkit, pages.services);
            },
            view);
    }
};

Bench& shared() {
    static Bench b;
    return b;
}

void BM_SettingsFirstShowing(benchmark::State& state) {
    Bench& b = shared();
    for (auto _ : state) {
        settings::SettingsView* view = nullptr;
        auto window = b.window(view);
        benchmark::DoNotOptimize(window->picture());
        state.PauseTiming();
        window.reset();
        bench::deliverPosted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsFirstShowing)->Unit(benchmark::kMillisecond);

void BM_SettingsPageSwitch(benchmark::State& state) {
    Bench& b = shared();
    settings::SettingsView* view = nullptr;
    auto window = b.window(view);
    const settings::SettingsTab tabs[] = {settings::SettingsTab::extras,
                                          settings::SettingsTab::switcher,
                                          settings::SettingsTab::general};
    std::size_t next = 0;
    for (auto _ : state) {
        view->setTab(tabs[next++ % 3]);
        bench::deliverPosted();
        benchmark::DoNotOptimize(window->picture());
    }
}
BENCHMARK(BM_SettingsPageSwitch)->Unit(benchmark::kMillisecond);

/// From General to one page: General's page let go, the other made, laid
/// out and drawn. The Taskbar page's includes its preview's bar.
void BM_SettingsSwitchTo(benchmark::State& state) {
    Bench& b = shared();
    settings::SettingsView* view = nullptr;
    auto window = b.window(view);
    const auto tab = static_cast<settings::SettingsTab>(state.range(0));
    state.SetLabel(std::string(settings::settingsTabTitle(tab)));
    for (auto _ : state)
        bench::switchFromGeneral(state, *window, *view, tab);
}
BENCHMARK(BM_SettingsSwitchTo)
    ->Arg(static_cast<int>(settings::SettingsTab::taskbar))
    ->Arg(static_cast<int>(settings::SettingsTab::windows))
    ->Arg(static_cast<int>(settings::SettingsTab::quitOnClose))
    ->Arg(static_cast<int>(settings::SettingsTab::menuBar))
    ->Unit(benchmark::kMillisecond);

/// The baseline: the same window drawn again, nothing changed.
void BM_SettingsRedraw(benchmark::State& state) {
    Bench& b = shared();
    settings::SettingsView* view = nullptr;
    auto window = b.window(view);
    for (auto _ : state)
        benchmark::DoNotOptimize(window->picture());
}
BENCHMARK(BM_SettingsRedraw)->Unit(benchmark::kMillisecond);

} // namespace
