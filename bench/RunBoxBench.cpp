// Completions under the Run box are recomputed on every key press; a path
// into a large folder is the expensive case.

#include "DovraneKit/RunResolution.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

using namespace dovrane;

namespace {

/// A folder of 10,000 entries: numbered files, a few name stems, some hidden.
std::vector<std::string> bigFolder() {
    const char* stems[] = {"Document", "photo", "Invoice", "draft",  "Notes",
                           "Report",   "data",  "Écran",   ".cache", "backup"};
    std::vector<std::string> names;
    names.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        names.push_back(std::string(stems[i % 10]) + " " + std::to_string(i * 7919 % 10000) +
                        ".txt");
    return names;
}

const std::vector<std::string> history{"notepad", "~/Documents", "git status", "calc",
                                       "~/Downloads/report.pdf"};

void completions(benchmark::State& state, const char* typed) {
    const std::vector<std::string> folder = bigFolder();
    const RunListing listing = [&folder](const std::string&) { return folder; };
    for (auto _ : state)
        benchmark::DoNotOptimize(runCompletions(typed, history, "/Users/ana", listing));
    state.SetLabel("10,000 entries");
}

} // namespace

/// Two letters typed after the folder: a tenth of the folder matches.
static void BM_RunCompletionsTwoLetters(benchmark::State& state) {
    completions(state, "~/Do");
}
BENCHMARK(BM_RunCompletionsTwoLetters)->Unit(benchmark::kMicrosecond);

/// Just the folder: every visible entry matches and competes for the first 8.
static void BM_RunCompletionsWholeFolder(benchmark::State& state) {
    completions(state, "~/");
}
BENCHMARK(BM_RunCompletionsWholeFolder)->Unit(benchmark::kMicrosecond);

/// Nothing matches the typed name.
static void BM_RunCompletionsNoMatch(benchmark::State& state) {
    completions(state, "~/zz");
}
BENCHMARK(BM_RunCompletionsNoMatch)->Unit(benchmark::kMicrosecond);
