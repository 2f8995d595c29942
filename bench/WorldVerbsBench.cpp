// The simulated Mac's verbs by name, as the `mac` API and `simmac` call them:
// what finding and running a verb costs the world, for verbs that do little
// else, in a world of a few apps and windows.
//
//  - Beeps: a read-back added early among the verbs.
//  - Bluetooth: a device read-back, among the last verbs added.
//  - AxExists: an Accessibility question about one element.
//  - Unknown: a name that is no verb.

#include "sim/World.h"

#include <benchmark/benchmark.h>

namespace {

sim::World& world() {
    static sim::World* w = [] {
        auto* made = new sim::World;
        made->load(dovrane::Json::parse(R"({
            "apps": [
                {"bundleID": "com.example.one", "name": "One",
                 "windows": [{"title": "A", "frame": [0, 40, 800, 600]},
                             {"title": "B", "frame": [100, 140, 800, 600]}]},
                {"bundleID": "com.example.two", "name": "Two",
                 "windows": [{"title": "C", "frame": [200, 240, 800, 600]}]}
            ]})"));
        return made;
    }();
    return *w;
}

const sim::Caller caller{4242, "Bench"};

void callVerb(benchmark::State& state, const char* verb, const dovrane::Json& args) {
    sim::World& w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.call(verb, args, caller));
}

void Beeps(benchmark::State& state) {
    callVerb(state, "beeps", dovrane::Json::object());
}
BENCHMARK(Beeps);

void Bluetooth(benchmark::State& state) {
    callVerb(state, "bluetooth", dovrane::Json::object());
}
BENCHMARK(Bluetooth);

void AxExists(benchmark::State& state) {
    const auto apps = world().call("apps", dovrane::Json::object(), caller);
    callVerb(state, "ax.exists", {{"pid", apps.at(0).at("pid")}, {"id", 1}});
}
BENCHMARK(AxExists);

void Unknown(benchmark::State& state) {
    callVerb(state, "no.such.verb", dovrane::Json::object());
}
BENCHMARK(Unknown);

} // namespace
