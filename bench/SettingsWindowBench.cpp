// The settings window, offscreen: its first showing (the window, the
// sidebar and the General page, laid out and drawn once), a switch between
// pages (the old page let go, the new one made, laid out and drawn), a
// switch to the Taskbar page with its live preview of the bar, a switch
// from General to each of the Windows, Quit on close and Menu bar pages,
// and, as the baseline of the same run, the window drawn again with
// nothing changed.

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

struct NoWorkspace final : settings::Workspace {
    std::vector<settings::RunningApp> runningApps() const override { return {}; }
    std::optional<std::string> appPath(const std::string&) const override { return std::nullopt; }
    std::string displayName(const std::string& path) const override { return path; }
    taskbar::AppIcon icon(const std::string& path) const override { return {{}, path, path}; }
    std::optional<std::string> bundleIdentifier(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> openPanel(const settings::OpenPanelRequest&) override {
        return std::nullopt;
    }
};

struct NoOtherApps final : settings::OtherApps {
    std::optional<PlistMap> exportDefaults(std::string_view) const override { return {}; }
    std::string locale() const override { return "en_GB"; }
    void openURL(std::string_view) const override {}
};
template <class T>
struct Fixed final : settings::Watched<T> {
    explicit Fixed(T v)
        : v(std::move(v)) {}
    T v;
    T value() const override { return v; }
    std::shared_ptr<void> observe(std::function<void()>) override { return nullptr; }
};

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
    NoPrefs prefs;
    NoUpdater updater;
    NoHistory history;
    NoRecording recording;
    NoWorkspace workspace;
    NoOtherApps apps;
    Fixed<bool> refused{true};
    Fixed<std::vector<std::string>> behindNotch{{"Weather", "Sync", "Tools"}};
    settings::PageServices services{prefs,
                                    updater,
                                    history,
                                    recording,
                                    [] {},
                                    [](settings::SettingsTab) {},
                                    [] { return std::optional<std::string>("1.0"); },
                                    workspace,
                                    apps,
                                    refused,
                                    behindNotch};

    Bench() {
        bench::offscreenApplication("SettingsWindowBench");
        prefs.record = fullPrefs();
    }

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
        QCoreApplication::sendPostedEvents();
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
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(window->picture());
    }
}
BENCHMARK(BM_SettingsPageSwitch)->Unit(benchmark::kMillisecond);

/// A switch to the Taskbar page, its preview's bar included, from General.
void BM_SettingsTaskbarPage(benchmark::State& state) {
    Bench& b = shared();
    settings::SettingsView* view = nullptr;
    auto window = b.window(view);
    for (auto _ : state) {
        view->setTab(settings::SettingsTab::taskbar);
        // What the event loop would deliver before the frame: the old
        // page's deletion, layout and update requests. Left queued, they
        // pile up across iterations and every post scans them.
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(window->picture());
        state.PauseTiming();
        view->setTab(settings::SettingsTab::general);
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsTaskbarPage)->Unit(benchmark::kMillisecond);

/// From General to one page: General's page let go, the other made, laid
/// out and drawn.
void BM_SettingsSwitchTo(benchmark::State& state) {
    Bench& b = shared();
    settings::SettingsView* view = nullptr;
    auto window = b.window(view);
    const auto tab = static_cast<settings::SettingsTab>(state.range(0));
    state.SetLabel(std::string(settings::settingsTabTitle(tab)));
    for (auto _ : state) {
        state.PauseTiming();
        view->setTab(settings::SettingsTab::general);
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(window->picture());
        state.ResumeTiming();
        view->setTab(tab);
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(window->picture());
    }
}
BENCHMARK(BM_SettingsSwitchTo)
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
