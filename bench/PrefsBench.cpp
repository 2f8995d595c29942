// The settings document is read at every start of both programs and after
// every change announcement, and written after every change in the
// settings window. A heavy user's document (HeavyPrefs.h).

#include "HeavyPrefs.h"

#include <benchmark/benchmark.h>

using namespace dovrane;

namespace {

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

/// What a save does: the settings written as JSON text, checked.
static void BM_WriteHeavyDocument(benchmark::State& state) {
    const Prefs p = heavyPrefs();
    for (auto _ : state) {
        auto text = writeJson(p);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(heavyDocument().size()));
}
BENCHMARK(BM_WriteHeavyDocument)->Unit(benchmark::kMicrosecond);
