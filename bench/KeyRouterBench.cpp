// The key router runs inside the keyboard helper's event tap for every key
// event of the session, so each routing path is timed per event, with the
// heap allocations it makes counted: the pass and rewrite paths must make
// none. Building the rule set runs once per change of frontmost app.

#include "DovraneKit/AppRules.h"
#include "DovraneKit/KeyRouter.h"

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

const std::vector<std::string> terminals{R"(^com\.apple\.Terminal$)",
                                         R"(^com\.googlecode\.iterm2$)", R"(^io\.alacritty$)",
                                         R"(^com\.jetbrains\.)"};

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

/// Shortcuts shaped as the built-in Windows ones (Ctrl as Cmd over the
/// letters, word moves, Win shortcuts), most of them kept out of terminals.
std::vector<KeyRule> builtinLikeRules() {
    std::vector<KeyRule> rules;
    for (std::uint16_t code : {8, 9, 7, 6, 0, 1, 3, 35, 45, 31, 13, 17, 12, 11, 34, 32, 16, 5}) {
        rules.push_back(rule("ctrl", code, {ModReq::control}, OptionalMods::any,
                             KeyRule::Key{code, Mods::leftCommand}));
        rules.back().notIn = terminals;
    }
    rules.push_back(rule("ctrl-left", KeyCode::left, {ModReq::leftCommand}, OptionalMods::shift,
                         KeyRule::Key{KeyCode::left, Mods::leftOption}));
    rules.back().notIn = terminals;
    rules.push_back(rule("win-e", KeyCode::e, {ModReq::control}, OptionalMods::none,
                         KeyRule::OpenApp{"com.apple.finder"}));
    rules.push_back(rule("win-d", KeyCode::d, {ModReq::control}, OptionalMods::none,
                         KeyRule::Builtin{KeyAction::showDesktop}));
    rules.push_back(rule("finder-f2", KeyCode::f2, {}, OptionalMods::none,
                         KeyRule::Key{KeyCode::returnKey, Mods()}));
    rules.back().onlyIn = {R"(^com\.apple\.finder$)"};
    return rules;
}

/// 250 user rules over many keys and modifier sets: some scoped to apps,
/// some excluding apps, outputs of every kind. None of them concerns plain
/// A, Cmd+Left or Win+E, so those keys meet the user rules before the
/// built-in ones.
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

std::vector<KeyRule> allRules() {
    std::vector<KeyRule> rules = userRules();
    for (KeyRule& r : builtinLikeRules())
        rules.push_back(std::move(r));
    return rules;
}

const std::vector<ModifierRemap> remaps{
    {Mods::rightControl, Mods::leftCommand, {R"(^com\.google\.Chrome$)"}}};

/// Times one key's down and up, reporting per event.
void routeKey(benchmark::State& state, std::uint16_t code, Mods mods) {
    KeyRouter router(AppRules(allRules(), remaps, "com.example.editor"));
    double at = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(router.handle(Kind::keyDown, code, mods, false, at += 0.01));
        benchmark::DoNotOptimize(router.handle(Kind::keyUp, code, mods, false, at += 0.01));
    }
    const auto events = static_cast<double>(state.iterations()) * 2;
    state.SetItemsProcessed(static_cast<std::int64_t>(events));
    state.counters["allocs/event"] = static_cast<double>(allocations.load() - before) / events;
}

void BM_HandlePass(benchmark::State& state) {
    routeKey(state, KeyCode::a, Mods());
}
void BM_HandleRewrite(benchmark::State& state) {
    routeKey(state, KeyCode::left, Mods::leftCommand);
}
void BM_HandleSwallowedShortcut(benchmark::State& state) {
    routeKey(state, KeyCode::e, Mods::leftControl);
}

void BM_HandleModifierTap(benchmark::State& state) {
    KeyRouter router(AppRules(allRules(), remaps, "com.example.editor"));
    double at = 0;
    const long before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            router.handle(Kind::flagsChanged, 62, Mods::rightControl, false, at += 0.01));
        benchmark::DoNotOptimize(router.handle(Kind::flagsChanged, 62, Mods(), false, at += 0.01));
    }
    const auto events = static_cast<double>(state.iterations()) * 2;
    state.SetItemsProcessed(static_cast<std::int64_t>(events));
    state.counters["allocs/event"] = static_cast<double>(allocations.load() - before) / events;
}

/// A new frontmost app: the rules are copied in, as the keyboard helper
/// builds the set from freshly computed lists.
void BM_BuildAppRules(benchmark::State& state) {
    const std::vector<KeyRule> rules = allRules();
    int n = 0;
    for (auto _ : state) {
        std::vector<KeyRule> copy = rules;
        std::vector<ModifierRemap> remapCopy = remaps;
        AppRules set(std::move(copy), std::move(remapCopy),
                     n++ % 2 ? "com.example.editor" : "com.apple.finder");
        benchmark::DoNotOptimize(set);
    }
    state.counters["rules"] = static_cast<double>(rules.size());
}

} // namespace

BENCHMARK(BM_HandlePass);
BENCHMARK(BM_HandleRewrite);
BENCHMARK(BM_HandleSwallowedShortcut);
BENCHMARK(BM_HandleModifierTap);
BENCHMARK(BM_BuildAppRules)->Unit(benchmark::kMicrosecond);
