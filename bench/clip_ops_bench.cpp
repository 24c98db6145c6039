// A clip-operation batch of 200 moves on an audio track of 2,000 clips (each clip moved half a
// second later into the gap after it, so the cuts of the placed clips find nothing to cut), and
// beside it one clip check of that arrangement: the batch should take at most four checks.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ortle/project/checks/checks.hpp"
#include "ortle/project/clips/clip_ops.hpp"

namespace {

using namespace ortle;

constexpr int kClips = 2000;
constexpr int kMoves = 200;

// One track of clips of 1 s with 1 s gaps, all on one take.
project::Arrangement long_track() {
    project::Arrangement a;
    project::AudioTrack t;
    t.id = "a-1";
    project::Take take;
    take.id = "take-1";
    take.file = "take-1.wav";
    take.length = 2.0 * kClips + 10;
    take.sample_rate = 48000;
    t.takes = {take};
    for (int i = 0; i < kClips; ++i) {
        project::AudioClip c;
        c.id = "clip-" + std::to_string(i + 1);
        c.take = "take-1";
        c.start = 2.0 * i;
        c.offset = 2.0 * i;
        c.length = 1;
        c.fade_in = c.fade_out = 0.01;
        t.clips.push_back(c);
    }
    a.audio_tracks = {t};
    return a;
}

// Every tenth clip moved 0.5 s later.
std::vector<project::ClipOp> moves() {
    std::vector<project::ClipOp> ops;
    for (int i = 0; i < kMoves; ++i) {
        const int n = i * (kClips / kMoves);
        ops.push_back(project::clip_op::Audio{"a-1", "clip-" + std::to_string(n + 1), {}, 2.0 * n + 0.5});
    }
    return ops;
}

void BM_ClipOps200Moves(benchmark::State& state) {
    const project::Arrangement base = long_track();
    const std::vector<project::ClipOp> ops = moves();
    for (auto _ : state) {
        state.PauseTiming();
        project::Arrangement working = base;
        state.ResumeTiming();
        auto refs = project::apply_clip_ops(working, ops);
        if (!refs || refs->size() != kMoves) state.SkipWithError("the batch was refused");
        benchmark::DoNotOptimize(refs);
    }
}
BENCHMARK(BM_ClipOps200Moves)->Unit(benchmark::kMicrosecond);

void BM_CheckClips2000(benchmark::State& state) {
    const project::Arrangement base = long_track();
    for (auto _ : state) {
        auto problems = project::check_clips(base);
        benchmark::DoNotOptimize(problems);
    }
}
BENCHMARK(BM_CheckClips2000)->Unit(benchmark::kMicrosecond);

}  // namespace
