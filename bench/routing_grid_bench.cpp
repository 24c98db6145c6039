// get_routing_grid's work on a project of 64 tab tracks, 128 audio tracks and 64 buses, every
// track with an output and 8 sends: the tab names, the grid and its compact JSON, as the command
// answers it (without the locks). Beside it, timed alone in the same run, the compact JSON of the
// same arrangement: the goal is at most twice that.

#include <benchmark/benchmark.h>

#include <string>

#include "app/document_names.hpp"
#include "ortle/document/routing_grid.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/root/project.hpp"

namespace {

using namespace ortle;

project::Routing routing(int n) {
    project::Routing r;
    r.output = "b-" + std::to_string(1 + n % 64);
    for (int k = 0; k < 8; ++k)
        r.sends.push_back(project::BusSend{.bus = "b-" + std::to_string(1 + (n + 7 * k) % 64), .level_db = -6.0f - k});
    return r;
}

project::Project bench_project() {
    project::Project p;
    for (int t = 1; t <= 64; ++t) {
        project::TrackSetup s;
        s.id = "t-" + std::to_string(t);
        if (t % 2 == 0) s.name = "Guitar " + std::to_string(t);
        s.routing = routing(t);
        p.tracks.push_back(std::move(s));
    }
    for (int a = 1; a <= 128; ++a) {
        project::AudioTrack t;
        t.id = "a-" + std::to_string(a);
        t.name = "Audio " + std::to_string(a);
        t.routing = routing(a);
        p.arrangement.audio_tracks.push_back(std::move(t));
    }
    for (int b = 1; b <= 64; ++b) {
        project::Bus bus;
        bus.id = "b-" + std::to_string(b);
        bus.name = "Bus " + std::to_string(b);
        bus.routing.output = b < 64 ? "b-" + std::to_string(b + 1) : "hw:1";
        p.arrangement.buses.push_back(std::move(bus));
    }
    return p;
}

void BM_RoutingGrid(benchmark::State& state) {
    const project::Project p = bench_project();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::string> names = desktop::tab_source_names(p.tracks);
        const std::string text = json::write_compact(desktop::build_routing_grid(p, names, 7));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RoutingGrid)->Unit(benchmark::kMicrosecond);

void BM_ArrangementJson(benchmark::State& state) {
    const project::Project p = bench_project();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = json::write_compact(p.arrangement);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ArrangementJson)->Unit(benchmark::kMicrosecond);

}  // namespace
