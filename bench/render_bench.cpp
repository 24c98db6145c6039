// Rendering a large song: 16 tracks of 2,000 bars with a repeat every eight bars, chords,
// single notes, bends, slides, vibrato and muted strings.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "large_song.hpp"
#include "ortle/core/song/render.hpp"
#include "ortle/core/song/song.hpp"

namespace {

using namespace ortle::core;
using bench::large_song;

void BM_RenderSongEvents(benchmark::State& state) {
    const Song song = large_song();
    RenderOptions options;
    std::size_t notes = 0;
    for (auto _ : state) {
        RenderedSong rendered = render_song_events(song, options);
        notes = 0;
        for (const RenderedTrack& track : rendered.tracks) notes += track.notes.size();
        benchmark::DoNotOptimize(rendered);
    }
    state.counters["played_notes"] = static_cast<double>(notes);
    state.counters["notes_per_second"] =
        benchmark::Counter(static_cast<double>(notes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSongEvents)->Unit(benchmark::kMillisecond);

}  // namespace
