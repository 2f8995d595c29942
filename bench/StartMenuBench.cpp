// The Start menu recomputes its rows on every key press in the search field,
// over every installed app.

#include "DovraneKit/StartRows.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

using namespace dovrane;

namespace {

/// 2,000 app names shaped like a real Applications folder: mostly English
/// words, one in ten in another script or with accents.
std::vector<std::string> appNames() {
    const char* words[] = {"Visual",  "Studio",   "Code",   "Photo",  "Editor", "Music",   "Note",
                           "Mail",    "Calendar", "Pro",    "Lite",   "Studio", "Manager", "Sync",
                           "Desktop", "Cloud",    "Player", "Reader", "Writer", "Maps"};
    const char* other[] = {"Café", "Résumé", "Видео",  "Λεξικό",
                           "写真", "비디오", "Straße", "ガイド"};
    std::vector<std::string> names;
    for (unsigned i = 0; names.size() < 2000; ++i) {
        std::string name = words[i % 20];
        name += ' ';
        name += (i % 10 == 7) ? other[i % 8] : words[(i / 20 + 3 * i) % 20];
        name += ' ' + std::to_string(i);
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace

/// Typing "studio c" one key at a time into the open menu: one call per key
/// press.
static void BM_StartSearchPerKeystroke(benchmark::State& state) {
    const std::vector<std::string> names = appNames();
    const StartSearch search(names); // made when the menu opens
    const std::string typed = "studio c";
    for (auto _ : state) {
        for (std::size_t n = 1; n <= typed.size(); ++n)
            benchmark::DoNotOptimize(search.rows(std::string_view(typed).substr(0, n)));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typed.size()));
    state.SetLabel("items = key presses over 2,000 apps");
}
BENCHMARK(BM_StartSearchPerKeystroke)->Unit(benchmark::kMicrosecond);

static void BM_StartSearchNonAsciiQuery(benchmark::State& state) {
    const std::vector<std::string> names = appNames();
    for (auto _ : state)
        benchmark::DoNotOptimize(startRows(names, "видео"));
}
BENCHMARK(BM_StartSearchNonAsciiQuery)->Unit(benchmark::kMicrosecond);

/// Clearing the field lists every app under its letter.
static void BM_StartListAll(benchmark::State& state) {
    const std::vector<std::string> names = appNames();
    for (auto _ : state)
        benchmark::DoNotOptimize(startRows(names, ""));
}
BENCHMARK(BM_StartListAll)->Unit(benchmark::kMicrosecond);

/// The worst key press in the open menu: clearing the field, so every app
/// is listed again under its letter.
static void BM_StartSearchClearedField(benchmark::State& state) {
    const std::vector<std::string> names = appNames();
    const StartSearch search(names);
    for (auto _ : state)
        benchmark::DoNotOptimize(search.rows(""));
    state.SetLabel("goal: under 200 us");
}
BENCHMARK(BM_StartSearchClearedField)->Unit(benchmark::kMicrosecond);

/// The baseline of the same run: copying the 2,000 names, the least any
/// listing of them costs.
static void BM_BaselineCopy2000Names(benchmark::State& state) {
    const std::vector<std::string> names = appNames();
    for (auto _ : state) {
        std::vector<std::string> copy = names;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BaselineCopy2000Names)->Unit(benchmark::kMicrosecond);
