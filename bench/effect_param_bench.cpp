// set_effect_param on the large song with an effect chain on every track: an edit that joins the
// last parameter edit's undo step (written in place) against one that opens a step of its own
// (snapshot of the song's head, set-ups and arrangement, the history push), timed in the same run
// on a clock the benchmark moves. Goal: the joined edit costs at most 5 % of the other.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "commands/mixer/effect_chain_commands.hpp"
#include "open_document.hpp"
#include "ortle/base/clock.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

using bench::SetClock;

project::Project bench_project() {
    project::Project p;
    p.tracks.resize(bench::kTracks);
    for (project::TrackSetup& s : p.tracks) {
        for (const char* kind : {"eq.parametric", "dyn.compressor", "drive.overdrive", "amp.amp", "reverb.hall"})
            s.effects.push_back(project::EffectSpec{.kind = kind, .params = {{"gain", 1}, {"mix", 0.5f}}});
        for (std::uint32_t k = 0; k < 64; ++k) s.automation.push_back({k * 16, "mix", "volume", 90, false});
    }
    for (int a = 1; a <= 32; ++a) {
        project::AudioTrack t;
        t.id = "a-" + std::to_string(a);
        t.effects = {project::EffectSpec{.id = "fx-1", .kind = "mod.chorus"}};
        for (int k = 0; k < 32; ++k) t.automation.push_back({k * 0.5, "gain", -1.0f, false});
        p.arrangement.audio_tracks.push_back(std::move(t));
    }
    return p;
}

// `step_ns` between edits: 0 keeps joining the first edit's step, one second opens a step each time.
void run(benchmark::State& state, std::int64_t step_ns) {
    bench::OpenDocument b(bench_project());
    SetClock clock;
    b.docs.engine().set_clock(clock);
    float value = 0;
    if (!set_effect_param(b.docs, 3, 0, "b3gain", value)) std::abort();
    for (auto _ : state) {
        clock.advance(step_ns);
        value = value == 1 ? 2 : 1;
        if (!set_effect_param(b.docs, 3, 0, "b3gain", value)) std::abort();
    }
    const std::size_t steps = b.docs.lock()->value().undo_stack.size();
    state.counters["undo_steps"] = static_cast<double>(steps);
    state.counters["peak_MB"] = bench::peak_mb();
}

void BM_SetEffectParamJoined(benchmark::State& state) { run(state, 0); }
void BM_SetEffectParamNewStep(benchmark::State& state) { run(state, 1'000'000'000); }

BENCHMARK(BM_SetEffectParamJoined)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetEffectParamNewStep)->Unit(benchmark::kMicrosecond);

}  // namespace
