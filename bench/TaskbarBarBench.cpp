// From the window store to the bars' buttons, offscreen: 300 windows of 40
// apps on two displays, each bar a real panel with its bar view. One
// window's title changes (the store's listener refreshes every bar, which
// reuses its views and relays out); and a theme change, which closes the
// panels and builds new ones with every button.

#include "OffscreenDesktop.h"
#include "taskbar/TaskbarModule.h"
#include "taskbar/views/TaskbarPanel.h"

#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

struct Bench {
    /// Two screens; timers never fire (animations stay at their start, as
    /// between two frames).
    bench::OffscreenDesktop desktop{{{0, 0, 1440, 900}, {1440, -180, 1920, 1080}}};
    ui::Toolkit toolkit{desktop};
    /// The bars' buttons report to no previews here.
    taskbar::PreviewReports previews;
    TaskbarPrefs prefs;
    std::vector<WindowInfo> windows;
    std::function<void()> windowsChanged, prefsChanged;
    std::unique_ptr<taskbar::TaskbarModule> module;

    Bench() {
        bench::offscreenApplication("TaskbarBarBench");
        for (std::uint32_t id = 1; id <= 300; ++id) {
            const int a = int((id * 7) % 40);
            windows.push_back({id, 1000 + a, "com.example.app" + std::to_string(a),
                               "Document " + std::to_string(id), Rect(0, 25, 800, 600),
                               id % 11 == 0, id == 150, id % 2 ? 1u : 2u});
        }
        taskbar::TaskbarModule::Outside o;
        o.prefs = [this]() -> const TaskbarPrefs& { return prefs; };
        o.subscribePrefs = [this](std::function<void()> f) {
            prefsChanged = std::move(f);
            return Subscription();
        };
        o.screens = [] {
            return std::vector<taskbar::BarScreen>{
                {{0, 0, 1440, 900}, {0, 0, 1440, 876}, 1},
                {{1440, -180, 1920, 1080}, {1440, -180, 1920, 1080}, 2}};
        };
        o.observeScreens = [](std::function<void()>) { return Subscription(); };
        o.pointer = [] { return Point{}; };
        o.windows = [this]() -> const std::vector<WindowInfo>& { return windows; };
        o.addWindowListener = [this](std::function<void()> f) { windowsChanged = std::move(f); };
        o.useWindows = [](bool) {};
        o.makePanel = [this](const taskbar::BarScreen& s, std::uint32_t display,
                             const TaskbarPrefs& p, taskbar::BarActions& actions) {
            return std::make_unique<taskbar::TaskbarPanel>(toolkit, taskbar::BarView::TrayFactory{},
                                                           previews, s, display, p, actions);
        };
        o.appLocation = [](const std::string& app) {
            return std::optional("/Applications/" + app);
        };
        o.iconForFile = [](const std::string& path) {
            return std::optional(taskbar::AppIcon{std::nullopt, path.substr(14), path});
        };
        o.runningAppIcon = [](std::int32_t) { return std::optional<taskbar::AppIcon>(); };
        o.appDisplayName = [](const std::optional<std::string>& app, std::optional<std::int32_t>) {
            return app.value_or("");
        };
        o.hideDock = [] {};
        o.restoreDock = [] {};
        o.readBadges = [](bool) {};
        o.badge = [](const std::string&) { return std::nullopt; };
        o.onBadges = [](auto) {};
        o.dockShowDesktop = [] {};
        module = std::make_unique<taskbar::TaskbarModule>(std::move(o));
        module->start();
        settle();
    }

    /// Lays every bar out now, as the next display cycle would.
    void settle() {
        for (const auto& panel : module->panels())
            static_cast<taskbar::TaskbarPanel&>(*panel).bar().layoutIfNeeded();
    }
};

void BM_OneTitleChange(benchmark::State& state) {
    Bench bench;
    std::uint64_t n = 0;
    for (auto _ : state) {
        bench.windows[150].title = "Document 151, edited " + std::to_string(++n);
        bench.windowsChanged();
        bench.settle();
    }
}
BENCHMARK(BM_OneTitleChange)->Unit(benchmark::kMicrosecond);

void BM_ThemeChangeRebuild(benchmark::State& state) {
    Bench bench;
    bool classic = false;
    for (auto _ : state) {
        classic = !classic;
        bench.prefs.theme = classic ? BarTheme::classic : BarTheme::windows10;
        bench.prefsChanged();
        bench.settle();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ThemeChangeRebuild)->Unit(benchmark::kMillisecond);

} // namespace
