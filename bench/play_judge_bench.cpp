// The play-along game's judge work in one 5 ms pass of its thread (16 played notes and a miss
// sweep) on a chart of 20,000 notes, and the chart built for the 16 tracks of the large song
// beside the building of the timeline pair it reads.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "large_song.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/play/chart/chart.hpp"
#include "ortle/play/judge/judge.hpp"

namespace {

using namespace ortle;

// 20,000 notes, eight a second, keys cycling over two octaves.
play::Chart long_chart() {
    play::Chart chart;
    for (std::uint64_t i = 0; i < 20000; ++i) {
        play::ChartNote note;
        note.id = i;
        note.t = double(i) * 0.125;
        note.end = note.t + 0.1;
        note.key = static_cast<std::uint8_t>(40 + i % 24);
        note.chord = i;
        chart.notes.push_back(note);
    }
    chart.full_notes = chart.notes.size();
    return chart;
}

// One pass in the middle of the song: 16 played keys around the position, then the sweep; the
// pass moves on by 5 ms each time, and the judge starts afresh when it reaches the end.
void BM_JudgePass(benchmark::State& state) {
    const play::Chart chart = long_chart();
    const play::JudgeWindows windows = play::windows_for(play::ChartDifficulty::Medium);
    play::Judge judge = play::new_judge(chart, windows);
    double now = 10.0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            const double t = now + 0.01 * i;
            const auto key = static_cast<std::uint8_t>(40 + static_cast<std::uint64_t>(t * 8.0) % 24);
            benchmark::DoNotOptimize(play::judge_note(judge, t, key));
        }
        benchmark::DoNotOptimize(play::sweep_misses(judge, now));
        now += 0.005;
        if (now > 2400.0) {
            state.PauseTiming();
            judge = play::new_judge(chart, windows);
            now = 10.0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_JudgePass);

// The charts of all 16 tracks of the large song (against the timeline pair below).
void BM_BuildCharts(benchmark::State& state) {
    const core::Song song = bench::large_song();
    const audio::TimelinePair pair = audio::build_timeline(1, song);
    std::uint64_t notes = 0;
    for (auto _ : state) {
        for (std::uint64_t track = 0; track < bench::kTracks; ++track) {
            auto chart = play::build_chart(song, pair.main, track, false);
            notes += chart ? chart->notes.size() : 0;
            benchmark::DoNotOptimize(chart);
        }
    }
    state.counters["notes"] = benchmark::Counter(double(notes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildCharts)->Unit(benchmark::kMillisecond);

// Building the TimelinePair of the same song.
void BM_BuildTimelinePair(benchmark::State& state) {
    const core::Song song = bench::large_song();
    for (auto _ : state) benchmark::DoNotOptimize(audio::build_timeline(1, song));
}
BENCHMARK(BM_BuildTimelinePair)->Unit(benchmark::kMillisecond);

}  // namespace
