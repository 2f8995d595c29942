// The key router runs inside the keyboard helper's event tap for every key
// event of the session, so each routing path is timed per event, with the
// heap allocations it makes counted: the pass and rewrite paths must make
// none. Building the rule set runs once per change of frontmost app.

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

KeyRule rule(std::string id, std::uint16_t from, std::vector<ModReq> mandatory,
             OptionalMods optional, KeyRule::Output to) {
    KeyRule r;
    r.id = id;
    r.title = std::move(id);
    r.from = from;
    r.mandatory = std::move(mandatory);
    r.optional = optional;
    r.to = std::move(to);
    return r;
}

/// 250 user rules over 50 keys and several modifier sets: some scoped to
/// apps, some excluding apps, with key and shell outputs. Those for A and E
/// fit neither plain A nor Win+E, so routing these goes through the user
/// rules before the built-in ones decide.
std::vector<KeyRule> userRules() {
    const std::vector<std::vector<ModReq>> mods{{ModReq::control, ModReq::option},
                                                {ModReq::command, ModReq::shift},
                                                {ModReq::option},
                                                {ModReq::rightCommand},
                                                {ModReq::control, ModReq::shift, ModReq::option}};
    std::vector<KeyRule> rules;
    for (int i = 0; i < 250; ++i) {
        const auto code = static_cast<std::uint16_t>(i % 50);
        KeyRule r = rule("user-" + std::to_string(i), code, mods[i % mods.size()],
                         OptionalMods::none, KeyRule::Shell{"echo " + std::to_string(i)});
        if (i % 3 == 0)
            r.to = KeyRule::Key{static_cast<std::uint16_t>((code + 1) % 50), Mods::leftCommand};
        if (i % 4 == 0)
            r.notIn = {"^com\\.example\\.app" + std::to_string(i) + "$"};
        if (i % 5 == 0)
            r.onlyIn = {"^com\\.example\\.(editor|app" + std::to_string(i) + ")$"};
        r.source = "user";
        rules.push_back(std::move(r));
    }
    return rules;
}

/// The settings of a user with the PC-style layout, 250 rules of their own,
/// the window shortcuts and every extra on.
struct Setup {
    KeyboardPrefs prefs;
    std::optional<WindowsPrefs> windows = WindowsPrefs();
    std::vector<KeyRule> extras = extrasKeyRules(ExtrasPrefs(), true);

    Setup() {
        prefs.layout = KeyboardLayout::pcStyle;
        prefs.userRules = userRules();
    }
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

void BM_HandlePass(benchmark::State& state) {
    route(state, Kind::keyDown, Kind::keyUp, KeyCode::a, Mods());
}
void BM_HandleRewrite(benchmark::State& state) {
    route(state, Kind::keyDown, Kind::keyUp, KeyCode::left, Mods::leftCommand);
}
void BM_HandleSwallowedShortcut(benchmark::State& state) {
    route(state, Kind::keyDown, Kind::keyUp, KeyCode::e, Mods::leftControl);
}
/// Right Control pressed and released: remapped to Command both ways.
void BM_HandleRemappedModifier(benchmark::State& state) {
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

BENCHMARK(BM_HandlePass);
BENCHMARK(BM_HandleRewrite);
BENCHMARK(BM_HandleSwallowedShortcut);
BENCHMARK(BM_HandleRemappedModifier);
BENCHMARK(BM_BuildAppRules)->Unit(benchmark::kMicrosecond);
