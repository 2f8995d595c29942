// The key router runs inside the keyboard helper's event tap for every key
// event of the session, so each routing path is timed per event, with the
// heap allocations it makes counted: the pass and rewrite paths must make
// none. Building the rule set runs once per change of frontmost app.

#include "BusyKeyboard.h"
#include "DovraneKit/AppRules.h"
#include "DovraneKit/ExtraShortcuts.h"
#include "DovraneKit/KeyRouter.h"
#include "DovraneKit/WindowsDefaults.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<long> allocations{0};
} // namespace

// Counting replacements of the global allocation functions. GCC takes the
// free() of a pointer from the replaced operator new for a mismatch once
// both are inlined into the standard containers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace dovrane;
using Kind = KeyRouter::Kind;

namespace {

/// The settings of a user with the PC-style layout, 250 rules of their own,
/// the window shortcuts and every extra on.
struct Setup {
    KeyboardPrefs prefs = busyKeyboard();
    std::optional<WindowsPrefs> windows = WindowsPrefs();
    std::vector<KeyRule> extras = extrasKeyRules(ExtrasPrefs(), true);

    AppRules forApp(const std::string& frontmost) const {
        return buildAppRules(prefs, windows, extras, frontmost, false);
    }
};

/// Times a press and a release, reporting per event.
void route(benchmark::State& state, Kind press, Kind release, std::uint16_t code, Mods mods) {
    KeyRouter router(Setup().forApp("com.example.editor"));
    const Mods released = press == Kind::flagsChanged ? Mods() : mods;
    double at = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(router.handle(press, code, mods, false, at += 0.01));
        benchmark::DoNotOptimize(router.handle(release, code, released, false, at += 0.01));
    }
    const auto events = static_cast<double>(state.iterations()) * 2;
    state.SetItemsProcessed(static_cast<std::int64_t>(events));
    state.counters["allocs/event"] = static_cast<double>(allocations.load() - before) / events;
}

void BM_RouterPass(benchmark::State& state) {
    route(state, Kind::keyDown, Kind::keyUp, KeyCode::a, Mods());
}
void BM_RouterRewrite(benchmark::State& state) {
    route(state, Kind::keyDown, Kind::keyUp, KeyCode::left, Mods::leftCommand);
}
void BM_RouterSwallowedShortcut(benchmark::State& state) {
    route(state, Kind::keyDown, Kind::keyUp, KeyCode::e, Mods::leftControl);
}
/// Right Control pressed and released: remapped to Command both ways.
void BM_RouterRemappedModifier(benchmark::State& state) {
    route(state, Kind::flagsChanged, Kind::flagsChanged, 62, Mods::rightControl);
}

/// A new frontmost app: the rules in force are worked out and indexed again.
void BM_BuildAppRules(benchmark::State& state) {
    const Setup setup;
    int n = 0;
    for (auto _ : state) {
        AppRules set = setup.forApp(n++ % 2 ? "com.example.editor" : "com.apple.finder");
        benchmark::DoNotOptimize(set);
        state.counters["rules"] = static_cast<double>(set.rules().size());
    }
}

} // namespace

BENCHMARK(BM_RouterPass);
BENCHMARK(BM_RouterRewrite);
BENCHMARK(BM_RouterSwallowedShortcut);
BENCHMARK(BM_RouterRemappedModifier);
BENCHMARK(BM_BuildAppRules)->Unit(benchmark::kMicrosecond);
