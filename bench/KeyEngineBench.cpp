// An injected hardware key event's way through the keyboard helper's tap, on
// the in-process simulated Mac: the world hands the event to the tap thread,
// the engine routes it under its lock and passes or rewrites it, and the
// world delivers it to the frontmost app. Beside it, in the same run: the
// router's own decision (`routerAlone`, as KeyRouterBench times it) and the
// engine's `handle` alone (`engineCallback`, the tap callback's work), and
// the world delivering the same events with no tap at all. The settings are
// a busy user's, about 300 rules (BusyKeyboard.h).
//
// Time is per key event (a key-down and a key-up are two).

#include "BusyKeyboard.h"
#include "DovraneKit/ExtraShortcuts.h"
#include "DovraneKit/WindowsDefaults.h"
#include "KeyEngine.h"
#include "mac/ManualLoop.h"
#include "sim/World.h"

#include <benchmark/benchmark.h>

using namespace dovrane;
using namespace dovrane::keys;

namespace {

constexpr std::uint16_t c = KeyCode::c, leftControlKey = 59;

/// Control+C is rewritten to Command+C; C alone passes.
Mods heldFor(bool rewrite) {
    return rewrite ? Mods::leftControl : Mods();
}

void routerAlone(benchmark::State& state, bool rewrite) {
    KeyRouter router(buildAppRules(busyKeyboard(), WindowsPrefs(),
                                   extrasKeyRules(ExtrasPrefs(), true), "com.apple.TextEdit",
                                   false));
    router.winKey = true;
    const Mods mods = heldFor(rewrite);
    double at = 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(router.handle(KeyRouter::Kind::keyDown, c, mods, false, at));
        benchmark::DoNotOptimize(router.handle(KeyRouter::Kind::keyUp, c, mods, false, at + 0.05));
        at += 0.1;
    }
    state.SetItemsProcessed(2 * state.iterations());
}

sim::World& world() {
    static sim::World* w = [] {
        auto* w = new sim::World;
        w->load(sim::Json{{"trust", {{"KeyEngineBench", {{"accessibility", true}}}}},
                          {"apps", {{{"bundleID", "com.apple.TextEdit"}, {"name", "TextEdit"}}}},
                          {"frontmost", "TextEdit"}});
        return w;
    }();
    return *w;
}

KeyEngine::Outside benchOutside(mac::ManualLoop& loop) {
    KeyEngine::Outside o = KeyEngine::Outside::system();
    o.mainQueue = &loop.mainQueue();
    return o;
}

void engineCallback(benchmark::State& state, bool rewrite) {
    sim::InProcess session(world(), "KeyEngineBench");
    mac::ManualLoop loop;
    KeyEngine engine(false, benchOutside(loop));
    engine.configure({busyKeyboard(), false, WindowsPrefs(), ExtrasPrefs()});
    engine.setFrontmost("com.apple.TextEdit");
    engine.refreshLayout();
    mac::CGEvent down;
    down.type = mac::CGEventType::keyDown;
    down.keycode = c;
    down.flags = heldFor(rewrite).cgFlags();
    down.keyboardType = 40;
    mac::CGEvent up = down;
    up.type = mac::CGEventType::keyUp;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.handle(mac::CGEventType::keyDown, down));
        benchmark::DoNotOptimize(engine.handle(mac::CGEventType::keyUp, up));
    }
    state.SetItemsProcessed(2 * state.iterations());
}

/// Presses C (with left Control held for the rewrite) `batch` times, then
/// waits until the app has every event.
void pressBatch(sim::World& w, int batch) {
    for (int i = 0; i < batch; ++i) {
        w.keyDown(c);
        w.keyUp(c);
    }
    w.waitUntilIdle();
}

void throughTheTap(benchmark::State& state, bool rewrite, bool withTap) {
    sim::InProcess session(world(), "KeyEngineBench");
    mac::ManualLoop loop;
    std::unique_ptr<KeyEngine> engine;
    if (withTap) {
        engine = std::make_unique<KeyEngine>(false, benchOutside(loop));
        engine->configure({busyKeyboard(), false, WindowsPrefs(), ExtrasPrefs()});
        engine->setFrontmost("com.apple.TextEdit");
        engine->refreshLayout();
        if (!engine->start()) {
            state.SkipWithError("the simulated Mac refused the tap");
            return;
        }
    }
    if (rewrite)
        world().keyDown(leftControlKey);
    constexpr int batch = 50;
    for (auto _ : state)
        pressBatch(world(), batch);
    if (rewrite)
        world().keyUp(leftControlKey);
    world().waitUntilIdle();
    if (engine)
        engine->stop();
    state.SetItemsProcessed(2 * batch * state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(routerAlone, pass, false);
BENCHMARK_CAPTURE(routerAlone, rewrite, true);
BENCHMARK_CAPTURE(engineCallback, pass, false);
BENCHMARK_CAPTURE(engineCallback, rewrite, true);
BENCHMARK_CAPTURE(throughTheTap, noTap, false, false);
BENCHMARK_CAPTURE(throughTheTap, pass, false, true);
BENCHMARK_CAPTURE(throughTheTap, rewrite, true, true);
