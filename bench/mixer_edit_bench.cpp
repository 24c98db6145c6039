// update_bus renaming a bus (to and fro, so every run changes the project) on the large song
// with 64 buses and 128 audio tracks (each with takes, clips and automation): the whole command
// body, the mixer edit frame with its snapshot, working copy, checks, change test and commit, the
// engine push and the reply's view; and the frame alone, without push and view. Beside them,
// timed alone in the same run, one deep copy of the song, the set-ups and the arrangement: the
// goal is at most three of those per rename. (The debug build checks every view against the view
// written whole, so only the release build's figures of the whole command mean anything.)

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/document_names.hpp"
#include "commands/mixer/mixer_commands.hpp"
#include "open_document.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/project/mixing/bus_edits.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

project::Project bench_project() {
    project::Project p;
    p.tracks.resize(bench::kTracks);
    for (int b = 1; b <= 64; ++b) {
        project::Bus bus;
        bus.id = "b-" + std::to_string(b);
        bus.name = "Bus " + std::to_string(b);
        bus.effects = {project::EffectSpec{.id = "fx-1", .kind = "dyn.compressor", .params = {{"ratio", 4}}}};
        for (int k = 0; k < 16; ++k) bus.automation.push_back({k * 1.0, "mix", "gain", -3.0f, false});
        if (b > 1) bus.routing.output = "b-" + std::to_string(b - 1);
        p.arrangement.buses.push_back(std::move(bus));
    }
    for (int a = 1; a <= 128; ++a) {
        project::AudioTrack t;
        t.id = "a-" + std::to_string(a);
        t.name = "Audio " + std::to_string(a);
        t.routing.output = "b-" + std::to_string(1 + a % 64);
        t.routing.sends = {project::BusSend{.bus = "b-1", .level_db = -6}};
        for (int k = 0; k < 8; ++k) {
            const std::string n = std::to_string(a * 100 + k);
            t.takes.push_back(project::Take{.id = "take-" + n, .file = "take-" + n + ".wav", .start = k * 10.0,
                                            .length = 10, .sample_rate = 48000, .created = "2026-01-01T00:00:00Z"});
            t.clips.push_back(project::AudioClip{.id = "clip-" + n, .take = "take-" + n, .start = k * 10.0, .length = 10});
        }
        for (int k = 0; k < 32; ++k) t.automation.push_back({k * 0.5, "gain", -1.0f, false});
        p.arrangement.audio_tracks.push_back(std::move(t));
    }
    return p;
}

void BM_UpdateBusRename(benchmark::State& state) {
    bench::OpenDocument b(bench_project());
    project::BusPatch patch;
    bool flip = false;
    for (auto _ : state) {
        patch.name = flip ? "Bus 32" : "Drums";
        flip = !flip;
        auto done = update_bus(b.docs, "b-32", patch);
        if (!done) std::abort();
        benchmark::DoNotOptimize(done->status.revision);
    }
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_UpdateBusRename)->Unit(benchmark::kMillisecond);

// The frame alone: snapshot, working copy, the patch, the checks, the change test and the commit,
// without the engine push and the view.
void BM_UpdateBusRenameFrameOnly(benchmark::State& state) {
    bench::OpenDocument b(bench_project());
    project::BusPatch patch;
    bool flip = false;
    for (auto _ : state) {
        patch.name = flip ? "Bus 32" : "Drums";
        flip = !flip;
        auto guard = b.docs.lock();
        desktop::OpenDocument& d = **guard;
        MixerDraft draft = begin_mixer_change(d, kFullFrame);
        if (!project::apply_bus_patch(draft.working, "b-32", patch)) std::abort();
        auto changed = commit_mixer_change(d, kFullFrame, std::move(draft));
        if (!changed || !*changed) std::abort();
    }
}
BENCHMARK(BM_UpdateBusRenameFrameOnly)->Unit(benchmark::kMillisecond);

// One deep copy of the song, the set-ups and the arrangement of the same document.
void BM_DeepCopyOfSongSetupsArrangement(benchmark::State& state) {
    bench::OpenDocument b(bench_project());
    auto guard = b.docs.lock();
    const desktop::OpenDocument& d = **guard;
    for (auto _ : state) {
        core::Song song = d.song();
        std::vector<project::TrackSetup> setups = d.project.tracks;
        project::Arrangement arrangement = d.project.arrangement;
        benchmark::DoNotOptimize(song);
        benchmark::DoNotOptimize(setups);
        benchmark::DoNotOptimize(arrangement);
    }
}
BENCHMARK(BM_DeepCopyOfSongSetupsArrangement)->Unit(benchmark::kMillisecond);

}  // namespace
