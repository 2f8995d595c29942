// The settings window, offscreen: its first showing (the window, the
// sidebar and the General page, laid out and drawn once), a switch between
// pages (the old page let go, the new one made, laid out and drawn), and,
// as the baseline of the same run, the window drawn again with nothing
// changed.

#include "OffscreenDesktop.h"
#include "settings/pages/Pages.h"
#include "settings/views/SettingsView.h"
#include "ui/AppWindow.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

struct NoPrefs final : prefs::PrefsAccess {
    Prefs record = Prefs::fresh();
    const Prefs& prefs() const override { return record; }
    void set(Prefs p) override { record = std::move(p); }
    std::shared_ptr<void> observe(std::function<void()>) override { return nullptr; }
};
struct NoUpdater final : settings::UpdaterAccess {
    bool automaticallyChecks() const override { return true; }
    void setAutomaticallyChecks(bool) override {}
    void checkNow() override {}
};
struct NoHistory final : settings::RunHistory {
    std::vector<std::string> entries() const override { return {"notes.txt"}; }
    void clear() override {}
    std::shared_ptr<void> observe(std::function<void()>) override { return nullptr; }
};
struct NoRecording final : settings::ScreenRecording {
    bool granted() const override { return false; }
    std::shared_ptr<void> observe(std::function<void()>) override { return nullptr; }
};

struct Bench {
    bench::OffscreenDesktop desktop{{{0, 0, 1440, 900}}};
    ui::Toolkit toolkit{desktop};
    NoPrefs prefs;
    NoUpdater updater;
    NoHistory history;
    NoRecording recording;
    settings::PageServices services{prefs,
                                    updater,
                                    history,
                                    recording,
                                    [] {},
                                    [](settings::SettingsTab) {},
                                    [] { return std::optional<std::string>("1.0"); },
                                    nullptr};

    Bench() { bench::offscreenApplication("SettingsWindowBench"); }

    std::unique_ptr<ui::AppWindow> window(settings::SettingsView*& view) {
        auto made = std::make_unique<ui::AppWindow>(toolkit, "Dovrane Settings", true);
        view = new settings::SettingsView(toolkit.palette, [this](settings::SettingsTab tab) {
            return settings::makePage(tab, toolkit, services);
        });
        made->setContent(view, true);
        made->makeKeyAndOrderFront();
        return made;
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(window->picture());
    }
}
BENCHMARK(BM_SettingsPageSwitch)->Unit(benchmark::kMillisecond);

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
