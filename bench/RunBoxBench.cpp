// Completions under the Run box are recomputed on every key press; a path
// into a large folder is the expensive case.

#include "DovraneKit/RunResolution.h"
#include "DovraneKit/Text.h"

#include <benchmark/benchmark.h>
#include <set>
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

namespace {

/// A Mac with 300 apps (each by name and by identifier), a home folder with
/// a few files, the usual command folders, and the common URL schemes.
const RunWorld& world300() {
    static const RunWorld world = [] {
        std::map<std::string, Url, std::less<>> apps;
        for (int i = 0; i < 300; ++i) {
            const std::string name = "App " + std::to_string(i * 7919 % 1000);
            const Url url = Url::fileURL("/Applications/" + name + ".app", true);
            apps.insert_or_assign(text::lowercased(name), url);
            apps.insert_or_assign("com.example.app" + std::to_string(i), url);
        }
        const Url textEdit = Url::fileURL("/System/Applications/TextEdit.app", true);
        apps.insert_or_assign("textedit", textEdit);
        apps.insert_or_assign("com.apple.textedit", textEdit);
        static const std::set<std::string, std::less<>> files{"/Users/ana", "/Users/ana/Documents",
                                                              "/Users/ana/Documents/report.pdf",
                                                              "/usr/bin/git"};
        return RunWorld(
            "/Users/ana", std::move(apps), [](const std::string& p) { return files.contains(p); },
            [](const std::string& p) { return p == "/usr/bin/git"; },
            [](const std::string& s) {
                return s == "https" || s == "http" || s == "mailto" || s == "file";
            });
    }();
    return world;
}

void resolve(benchmark::State& state, const char* typed) {
    const RunWorld& world = world300();
    for (auto _ : state)
        benchmark::DoNotOptimize(resolveRun(typed, world));
    state.SetLabel("300 apps");
}

} // namespace

static void BM_ResolveRunAppName(benchmark::State& state) {
    resolve(state, "App 443");
}
BENCHMARK(BM_ResolveRunAppName)->Unit(benchmark::kMicrosecond);

static void BM_ResolveRunAlias(benchmark::State& state) {
    resolve(state, "notepad");
}
BENCHMARK(BM_ResolveRunAlias)->Unit(benchmark::kMicrosecond);

static void BM_ResolveRunPath(benchmark::State& state) {
    resolve(state, "~/Documents/report.pdf");
}
BENCHMARK(BM_ResolveRunPath)->Unit(benchmark::kMicrosecond);

static void BM_ResolveRunWebAddress(benchmark::State& state) {
    resolve(state, "www.example.co.uk/news?page=2");
}
BENCHMARK(BM_ResolveRunWebAddress)->Unit(benchmark::kMicrosecond);

static void BM_ResolveRunCommandLine(benchmark::State& state) {
    resolve(state, "git log --oneline -n 5 \"~/My Projects\"");
}
BENCHMARK(BM_ResolveRunCommandLine)->Unit(benchmark::kMicrosecond);
