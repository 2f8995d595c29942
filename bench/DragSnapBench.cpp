// One drag event of a title-bar drag, from the global monitor's handler to
// the preview: the window server's frame of the window (a stand-in here),
// the library's tracker step and the snap preview's update, offscreen. Three
// paths: the pointer held in one zone (the preview already shows that
// frame), the pointer jumping between the left and right edges (a glide to
// another frame each event), and a drag away from every zone.

#include "OffscreenDesktop.h"
#include "mac/ManualLoop.h"
#include "windows/DragSnapper.h"
#include "windows/WindowStore.h"
#include "windows/WindowsModule.h"
#include "windows/views/SnapPreview.h"

#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

// The module's window list and the snapper's click targets both report this number, so a press on
// the target leads to a window that the module knows too.
constexpr std::uint32_t benchWindow = 42;

/// Accessibility without trust: a store over it never starts.
struct Untrusted final : desktop::AXWindows {
    bool trusted() const override { return false; }
    AXElement application(std::int32_t pid) const override { return {pid, 0}; }
    void setMessagingTimeout(float) const override {}
    Observation observe(std::int32_t, Notice) const override { return {}; }
    std::optional<Found> windows(std::int32_t, const Known&, const std::optional<std::string>&,
                                 const desktop::WindowDisplays&) const override {
        return std::nullopt;
    }
    std::optional<WindowInfo> window(const AXElement&, std::optional<std::uint32_t>,
                                     const std::optional<std::string>&,
                                     const desktop::WindowDisplays&) const override {
        return std::nullopt;
    }
    std::optional<std::uint32_t> number(const AXElement&, bool) const override {
        return std::nullopt;
    }
    std::uint32_t focusedWindow(std::int32_t) const override { return 0; }
    std::vector<AXElement> everySpace(std::int32_t, const Clock&) const override { return {}; }
    std::optional<AXState> state(const AXElement&) const override { return std::nullopt; }
    std::optional<Rect> frame(const AXElement&) const override { return std::nullopt; }
    std::optional<Rect> zoomOffset(const AXElement&) const override { return std::nullopt; }
};

// The optionals are filled in the constructor's body, once offscreenApplication has run, each
// after the one it is built on: store, module, then preview and snapper. The callbacks capture
// this, so a DragBench has to stay where it was made.
struct DragBench {
    bench::OffscreenDesktop desktop{{{0, 0, 1440, 900}}};
    ui::Toolkit toolkit{desktop};
    mac::ManualLoop loop;
    std::optional<windows::WindowStore> store;
    std::optional<windows::WindowsModule> module;
    std::optional<windows::SnapPreview> preview;
    std::optional<windows::DragSnapper> snapper;
    // The one window's geometry. The window list, the state, the click targets and the bounds all
    // read it when called, so changing it here moves the window for all of them at once.
    Rect frame{200, 150, 600, 400};
    std::function<void(const windows::DragSnapper::Mouse&)> dragged;

    DragBench() {
        bench::offscreenApplication("DragSnapBench");
        // An untrusted store never starts: the module runs without it.
        windows::WindowStore::Outside untrusted;
        untrusted.ax = std::make_shared<Untrusted>();
        store.emplace(loop, std::move(untrusted));
        windows::WindowsModule::Outside m;
        m.windows = [this] {
            WindowInfo w;
            w.id = benchWindow;
            w.frame = frame;
            return std::vector<WindowInfo>{w};
        };
        // Answers within the call itself, so the state is there without the loop having to run.
        m.state = [this](std::uint32_t, std::function<void(std::optional<AXState>)> then) {
            then(AXState{frame, false, true});
        };
        // The last two rects leave out the top 24 points of the display: 24 + 876 = 900.
        m.areas = [] {
            const Rect bounds{0, 0, 1440, 900};
            return std::vector<DisplayArea>{{1, bounds, {0, 24, 1440, 876}, {0, 24, 1440, 876}}};
        };
        m.observe = [](std::string_view, std::function<void(const KeysBridge::Notice&)>) {
            return Subscription([] {});
        };
        m.log = [](std::string_view) {};
        m.leaveSettingsAlone();
        module.emplace(*store, std::move(m));
        module->start();
        preview.emplace(toolkit);

        windows::DragSnapper::Outside o;
        o.addMonitor = [this](windows::DragSnapper::MouseKind kind,
                              std::function<void(const windows::DragSnapper::Mouse&)> handler) {
            // Keeps the handlers so that the bench can call them directly as mouse events. Those
            // of other kinds are dropped: no release is ever sent, and the drag stays open for the
            // whole run.
            if (kind == windows::DragSnapper::MouseKind::dragged)
                dragged = std::move(handler);
            else if (kind == windows::DragSnapper::MouseKind::down)
                down = std::move(handler);
            return std::uint64_t{1};
        };
        o.removeMonitor = [](std::uint64_t) {};
        o.targets = [this] { return std::vector<ClickTarget>{{benchWindow, frame, {}}}; };
        o.bounds = [this](std::uint32_t) { return std::optional(frame); };
        o.show = [this](SnapPosition zone, std::uint32_t window, Rect f) {
            preview->show(zone, window, f);
        };
        o.hide = [this] { preview->hide(); };
        o.tilingOn = [] { return false; };
        o.stageManager = [] { return false; };
        o.prefs = [] { return WindowsPrefs{}; };
        o.holdZOrder = [](bool) {};
        snapper.emplace(*module, std::move(o));
        // Has to come before the first event: down and dragged are empty until addMonitor has been
        // called, and calling an empty std::function throws.
        snapper->start();
        // Pressed on the title bar and moved once: the state has arrived.
        down({{300, 160}, false, 0});
        // The window follows the pointer's 20 points, from x 200 to 220, so the press stays 100
        // right of and 10 below its corner.
        frame.origin.x += 20;
        dragged({{320, 160}, false, 0.01});
    }
    // The snapper goes first, while the frame and handlers declared after it, which its callbacks
    // use, still exist.
    ~DragBench() { snapper.reset(); }

    // Keeps the grip of the first press: a cursor at (600, 450) puts the corner at (500, 440). The
    // frame is set before the event because the handler may ask for the bounds.
    void drag(Point cursor, double at) {
        frame.origin = {cursor.x - 100, cursor.y - 10};
        dragged({cursor, false, at});
    }

    std::function<void(const windows::DragSnapper::Mouse&)> down;
};

void runDrag(benchmark::State& state, Point a, Point b) {
    DragBench bench;
    // Without a tracker the loop would time events that skip the step being measured.
    if (!bench.snapper->session() || !bench.snapper->session()->tracker) {
        state.SkipWithError("the press has no tracker");
        return;
    }
    // Later than the set-up's 0.01, so time only moves forward; steps of 0.008 s make 125 events a
    // second.
    double at = 1;
    bool flip = false;
    for (auto _ : state) {
        // Alternates b, a, b, so that each event brings a new position.
        bench.drag(flip ? a : b, at);
        flip = !flip;
        at += 0.008;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DragWithinOneZone(benchmark::State& state) {
    // One point apart at the left edge: the pointer moves but the zone doesn't change.
    runDrag(state, {1, 450}, {2, 451});
}
BENCHMARK(BM_DragWithinOneZone);

void BM_DragBetweenZones(benchmark::State& state) {
    // The display is 1440 wide, so x 1439 is its last column.
    runDrag(state, {1, 450}, {1439, 450});
}
BENCHMARK(BM_DragBetweenZones);

void BM_DragAwayFromZones(benchmark::State& state) {
    // Both points lie hundreds of points from every display edge.
    runDrag(state, {600, 450}, {640, 452});
}
BENCHMARK(BM_DragAwayFromZones);

} // namespace
