// A save of the settings store as the main app makes it after every change
// in the settings window: the record encoded, the property-list file of the
// app's domain written (read afresh under the folder's lock, written to a
// temporary file and renamed), the domain flushed and the keyboard helper
// told. Beside it, the plain JSON encode of the same record, to show what
// the file and the notice add.

#include "HeavyPrefs.h"
#include "prefs/PrefsStore.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace dovrane;

namespace {

/// A home of the benchmark's own, so that no real settings are touched.
struct BenchHome {
    BenchHome() {
        path = std::filesystem::temp_directory_path() /
               ("dovrane-bench-home-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ::setenv("HOME", path.c_str(), 1);
    }
    ~BenchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

void ensureApplication() {
    static int argc = 1;
    static char name[] = "SettingsSaveBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

} // namespace

static void BM_SaveHeavySettings(benchmark::State& state) {
    const BenchHome home;
    ensureApplication();
    prefs::PrefsStore store(prefs::PrefsStore::Outside::system());
    const Prefs a = heavyPrefs();
    Prefs b = a;
    b.paused = true;
    bool flip = false;
    for (auto _ : state) {
        // Each save changes one field, as a switch in the settings does.
        store.set((flip = !flip) ? b : a);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(writeJson(encode(a))->size()));
}
BENCHMARK(BM_SaveHeavySettings)->Unit(benchmark::kMicrosecond);

static void BM_EncodeHeavySettings(benchmark::State& state) {
    const Prefs p = heavyPrefs();
    for (auto _ : state) {
        auto text = writeJson(encode(p));
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(writeJson(encode(p))->size()));
}
BENCHMARK(BM_EncodeHeavySettings)->Unit(benchmark::kMicrosecond);
