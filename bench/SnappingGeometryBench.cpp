// Snapping runs on every mouse-drag event: the zone under the pointer, its
// frame and where a fixed-size window lands in it.

#include "DovraneKit/SnappingGeometry.h"

#include <benchmark/benchmark.h>

using namespace dovrane;

static void BM_SnapRectEveryPosition(benchmark::State& state) {
    const Rect area{0, 25, 1440, 843};
    for (auto _ : state) {
        for (SnapPosition p : allCases<SnapPosition>())
            benchmark::DoNotOptimize(snapRect(p, area));
    }
    state.SetItemsProcessed(state.iterations() * caseCount<SnapPosition>());
}
BENCHMARK(BM_SnapRectEveryPosition);

static void BM_AnchoredInZone(benchmark::State& state) {
    const Rect area{0, 25, 1440, 843};
    const Rect zone = snapRect(SnapPosition::bottomRight, area);
    for (auto _ : state)
        benchmark::DoNotOptimize(anchored({500, 400}, zone, SnapPosition::bottomRight, area));
}
BENCHMARK(BM_AnchoredInZone);

static void BM_AvoidBar(benchmark::State& state) {
    const Rect bar{0, 868, 1440, 32};
    for (auto _ : state)
        benchmark::DoNotOptimize(avoidBar({100, 600, 600, 400}, bar, 25, BarPosition::bottom));
}
BENCHMARK(BM_AvoidBar);
