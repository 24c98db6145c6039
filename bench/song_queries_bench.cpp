// Speed of the song queries that every playback render runs: space ticks, bar lines and
// volumes of a long song.

#include "ortle/core/song/queries.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ortle::core;

constexpr std::uint32_t kBars = 500;
constexpr std::uint32_t kBarSpaces = 16;

// Builds 8000 spaces in repeated groups of eight bars: bar 0 opens a repeat, bar 7 closes it with
// a count of 2, bar 8 opens the next.
Song long_song() {
    Song song;
    BarList list;
    for (std::uint32_t b = 0; b < kBars; ++b) {
        list.bars.push_back({kBarSpaces, static_cast<std::uint8_t>(b % 8 == 0 ? kBarOpenRepeat : 0),
                             static_cast<std::uint8_t>(b % 8 == 7 ? 2 : 0)});
        if (b % 8 == 7) list.bars.back().flags |= kBarCloseRepeat;
    }
    song.bars = list;
    SongTrack track = new_track(InstrumentKind::Guitar{6}, kBars * kBarSpaces);
    // Each space owns two bytes, so space 7 writes bytes 14 and 15. The 2 and 3 mark a triplet,
    // which keeps the tick lengths from being uniform.
    for (std::uint32_t s = 0; s < track.space_count; s += 7) {
        (*track.time_regions)[s * 2] = 2;
        (*track.time_regions)[s * 2 + 1] = 3;
    }
    // The first field is the distance from the previous change, not a position, so a constant 32
    // spaces the 250 changes evenly.
    for (std::uint32_t s = 0; s < track.space_count; s += 32) track.effect_changes.push_back({32, 5, 2, 100});
    song.tracks.push_back(track);
    return song;
}

// The song is built before the loop, so only the query is timed. Items are spaces, 8000 per pass.
void BM_TrackSpaceTicks(benchmark::State& state) {
    const Song song = long_song();
    for (auto _ : state) benchmark::DoNotOptimize(track_space_ticks(song.tracks[0]));
    state.SetItemsProcessed(state.iterations() * song.tracks[0].space_count);
}
BENCHMARK(BM_TrackSpaceTicks);

// Takes the whole song, since the bar list belongs to the song and not to a track; items here are
// bars, 500 per pass.
void BM_BarLineMap(benchmark::State& state) {
    const Song song = long_song();
    for (auto _ : state) benchmark::DoNotOptimize(bar_line_map(song));
    state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_BarLineMap);

// Uses the track with a change every 32 spaces, and counts spaces so its rate compares directly
// with the tick query.
void BM_TrackVolumePerSpace(benchmark::State& state) {
    const Song song = long_song();
    for (auto _ : state) benchmark::DoNotOptimize(track_volume_per_space(song.tracks[0]));
    state.SetItemsProcessed(state.iterations() * song.tracks[0].space_count);
}
BENCHMARK(BM_TrackVolumePerSpace);

}  // namespace
