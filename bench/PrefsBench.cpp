// The settings document is read at every start of both programs and after
// every change announcement, and written after every change in the
// settings window. A heavy user's document: 500 rules, 200 per-app
// exceptions.

#include "DovraneKit/Prefs.h"

#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

Prefs heavyPrefs() {
    Prefs p = Prefs::fresh();
    p.keyboard.layout = KeyboardLayout::pcStyle;
    for (int i = 0; i < 500; ++i) {
        KeyRule r;
        r.id = "user-" + std::to_string(i);
        r.title = "Rule number " + std::to_string(i);
        r.from = static_cast<std::uint16_t>(i % 50);
        r.mandatory = {ModReq::control, ModReq::shift};
        r.optional = OptionalMods::any;
        if (i % 2 == 0)
            r.to = KeyRule::Key{static_cast<std::uint16_t>((i + 7) % 50), Mods::leftCommand};
        else
            r.to = KeyRule::Keys{{KeyStroke{KeyCode::a, Mods::leftCommand},
                                  KeyStroke{KeyCode::c, Mods::leftCommand}}};
        r.onlyIn = {"com\\.example\\.app" + std::to_string(i % 20)};
        r.notIn = {"com\\.apple\\.Terminal"};
        r.source = "user";
        r.group = KeyGroup::user;
        p.keyboard.userRules.push_back(std::move(r));
    }
    for (int i = 0; i < 200; ++i)
        p.keyboard.appOverrides["com.example.app" + std::to_string(i)] =
            AppKeyOverride{i % 3 == 0, {"win-e", "ctrl-c", "alt-f4"}};
    p.taskbar.pinned = {"com.apple.Safari", "com.apple.mail", "com.apple.finder"};
    return p;
}

const std::string& heavyDocument() {
    static const std::string text = *writeJson(encode(heavyPrefs()));
    return text;
}

} // namespace

static void BM_LoadHeavyDocument(benchmark::State& state) {
    const std::string& text = heavyDocument();
    for (auto _ : state) {
        auto loaded = Prefs::load(text);
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LoadHeavyDocument)->Unit(benchmark::kMicrosecond);

/// The baseline of writing: the same document's JSON, already built, to text.
static void BM_DumpHeavyDocumentJson(benchmark::State& state) {
    const Json json = encode(heavyPrefs());
    for (auto _ : state) {
        auto text = json.dump();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(heavyDocument().size()));
}
BENCHMARK(BM_DumpHeavyDocumentJson)->Unit(benchmark::kMicrosecond);

/// What a save does: the settings to JSON, checked, to text.
static void BM_WriteHeavyDocument(benchmark::State& state) {
    const Prefs p = heavyPrefs();
    for (auto _ : state) {
        auto text = writeJson(encode(p));
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(heavyDocument().size()));
}
BENCHMARK(BM_WriteHeavyDocument)->Unit(benchmark::kMicrosecond);
