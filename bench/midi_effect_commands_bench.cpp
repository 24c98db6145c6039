// set_midi_effect_param on the large song with an effect chain on every tab track and 16 MIDI
// tracks (each with its chain and 8 clips of 200 notes): an edit that joins the last parameter
// edit's undo step (one effect copied, written in place) against one that opens a step of its
// own (snapshot of the song's head, set-ups and arrangement, the history push), timed in the same
// run on a clock the benchmark moves. Goal: the joined edit costs at most 5 % of the other.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "commands/midi/midi_effect_commands.hpp"
#include "open_document.hpp"
#include "ortle/base/clock.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

using bench::SetClock;

project::EffectChain chain() {
    project::EffectChain effects;
    for (const char* kind : {"eq.parametric", "dyn.compressor", "drive.overdrive", "amp.amp", "reverb.hall"})
        effects.push_back(project::EffectSpec{.kind = kind, .params = {{"gain", 1}, {"mix", 0.5f}}});
    return effects;
}

project::Project bench_project() {
    project::Project p;
    p.tracks.resize(bench::kTracks);
    for (project::TrackSetup& s : p.tracks) s.effects = chain();
    for (int t = 1; t <= 16; ++t) {
        project::MidiTrack m;
        m.id = "m-" + std::to_string(t);
        m.effects = chain();
        for (int k = 0; k < 8; ++k) {
            project::MidiClip c{"mc-" + std::to_string(t * 100 + k), k * 4096.0, 4096, {}, {}, false};
            for (int n = 0; n < 200; ++n)
                c.notes.push_back({20.0 * n, 0.5, static_cast<std::uint8_t>(40 + n % 24), 90});
            m.clips.push_back(std::move(c));
        }
        p.arrangement.midi_tracks.push_back(std::move(m));
    }
    return p;
}

// `step_ns` between edits: 0 keeps joining the first edit's step, one second opens a step each time.
void run(benchmark::State& state, std::int64_t step_ns) {
    bench::OpenDocument b(bench_project());
    SetClock clock;
    b.docs.engine().set_clock(clock);
    float value = 0;
    if (!set_midi_effect_param(b.docs, "m-8", 0, "b3gain", value)) std::abort();
    for (auto _ : state) {
        clock.advance(step_ns);
        value = value == 1 ? 2 : 1;
        if (!set_midi_effect_param(b.docs, "m-8", 0, "b3gain", value)) std::abort();
    }
    const std::size_t steps = b.docs.lock()->value().undo_stack.size();
    state.counters["undo_steps"] = static_cast<double>(steps);
    state.counters["peak_MB"] = bench::peak_mb();
}

void BM_SetMidiEffectParamJoined(benchmark::State& state) { run(state, 0); }
void BM_SetMidiEffectParamNewStep(benchmark::State& state) { run(state, 1'000'000'000); }

BENCHMARK(BM_SetMidiEffectParamJoined)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetMidiEffectParamNewStep)->Unit(benchmark::kMicrosecond);

}  // namespace
