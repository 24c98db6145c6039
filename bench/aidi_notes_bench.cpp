// The AI DI note list of a song of 6 guitar tracks × 400 bars (repeats, chords, bends, slides,
// vibrato, muted strings, tempo changes): track_notes and notes_json for every track, beside the
// render_song_events call that comes before them in the render flow. Goal: the note list takes
// at most 1.5 times the rendering, in the same run.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "large_song.hpp"
#include "ortle/aidi/notes.hpp"
#include "ortle/core/song/render.hpp"

namespace {

using namespace ortle::core;

constexpr std::size_t kNoteTracks = 6;
constexpr std::uint32_t kNoteBars = 400;

Song six_tracks() {
    Song song = bench::large_song(kNoteBars);
    song.tracks.resize(kNoteTracks);  // the first six are guitars
    return song;
}

void BM_RenderSongEvents(benchmark::State& state) {
    const Song song = six_tracks();
    for (auto _ : state) {
        RenderedSong rendered = render_song_events(song, RenderOptions{});
        benchmark::DoNotOptimize(rendered);
    }
}
BENCHMARK(BM_RenderSongEvents)->Unit(benchmark::kMillisecond);

void BM_TrackNotesAndJson(benchmark::State& state) {
    const Song song = six_tracks();
    const RenderedSong events = render_song_events(song, RenderOptions{});
    std::size_t notes = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        notes = 0;
        bytes = 0;
        for (std::size_t track = 0; track < kNoteTracks; ++track) {
            const auto list = ortle::aidi::track_notes(song, events, track);
            const std::string text = ortle::aidi::notes_json(list);
            notes += list.size();
            bytes += text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TrackNotesAndJson)->Unit(benchmark::kMillisecond);

// The two halves apart: making the lists, and writing lists made before.
void BM_TrackNotesAlone(benchmark::State& state) {
    const Song song = six_tracks();
    const RenderedSong events = render_song_events(song, RenderOptions{});
    for (auto _ : state) {
        for (std::size_t track = 0; track < kNoteTracks; ++track) {
            auto list = ortle::aidi::track_notes(song, events, track);
            benchmark::DoNotOptimize(list);
        }
    }
}
BENCHMARK(BM_TrackNotesAlone)->Unit(benchmark::kMillisecond);

void BM_NotesJsonAlone(benchmark::State& state) {
    const Song song = six_tracks();
    const RenderedSong events = render_song_events(song, RenderOptions{});
    std::vector<std::vector<ortle::aidi::AiDiNote>> lists;
    for (std::size_t track = 0; track < kNoteTracks; ++track) lists.push_back(ortle::aidi::track_notes(song, events, track));
    for (auto _ : state) {
        for (const auto& list : lists) {
            std::string text = ortle::aidi::notes_json(list);
            benchmark::DoNotOptimize(text);
        }
    }
}
BENCHMARK(BM_NotesJsonAlone)->Unit(benchmark::kMillisecond);

}  // namespace
