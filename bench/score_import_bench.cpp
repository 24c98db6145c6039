// Converting imported scores into songs: a long dense part with explicit positions, the same
// part fingered from pitches, a drum part, and the longest score an import accepts with a
// repeat on every bar.
#include <benchmark/benchmark.h>

#include "ortle/core/import/score_to_song.hpp"

#include <cstdint>
#include <vector>

using namespace ortle::core;

namespace {

// Ticks between neighbouring note positions. The code below puts 16 of them in a bar, so a bar is
// 3840 ticks.
constexpr double kSpace = 240;

ImportedScore score_of(std::uint32_t bars) {
    ImportedScore score;
    // The bound is inclusive: bars + 1 entries, the last being the tick where the final bar ends.
    // With 100 bars that is entry 100, at 384000.
    for (std::uint32_t b = 0; b <= bars; ++b) score.bar_ticks.push_back(b * 16 * kSpace);
    // The second tempo starts at tick 3840, the start of bar index 1, so a conversion has a tempo
    // change to handle.
    score.tempos = {{0, 100}, {16 * kSpace, 120}};
    return score;
}

// Three-note chords on every space, walking up and down the neck.
ScoreTrack chord_part(std::uint32_t spaces, bool with_positions) {
    ScoreTrack track;
    track.name = "Rhythm";
    track.tuning = std::vector<std::int16_t>{40, 45, 50, 55, 59, 64};
    for (std::uint32_t s = 0; s < spaces; ++s) {
        const auto fret = static_cast<std::int32_t>(s % 12);
        for (std::uint32_t string = 4; string <= 6; ++string) {
            ScoreNote note;
            note.tick = s * kSpace;
            // Only this flag separates the two variants: string and fret are filled in either way,
            // and the notes and pitches stay identical, so their timings compare directly.
            note.has_position = with_positions;
            note.string = string;
            note.fret = fret;
            // The tuning lists string 6 first, hence the reversed index. At s = 13 the fret is 1,
            // and strings 4, 5 and 6 give 50 + 1, 45 + 1 and 40 + 1.
            note.pitch = static_cast<std::int16_t>((*track.tuning)[6 - string] + fret);
            track.notes.push_back(note);
        }
    }
    return track;
}

ScoreTrack drum_part(std::uint32_t spaces) {
    ScoreTrack track;
    track.name = "Drums";
    track.drums = true;
    for (std::uint32_t s = 0; s < spaces; ++s) {
        // Key 38 falls on spaces 2, 6, 10 and 14 of a bar and 44 on the others, so every space
        // holds three different keys.
        const std::int16_t third = s % 4 == 2 ? 38 : 44;
        for (const std::int16_t key : {std::int16_t{36}, std::int16_t{42}, third}) {
            ScoreNote note;
            note.tick = s * kSpace;
            note.pitch = key;
            track.notes.push_back(note);
        }
    }
    return track;
}

void run(benchmark::State& state, const ImportedScore& score) {
    std::size_t notes = 0;
    // Counts the notes of the input score, so the reported rate is per imported note, whatever
    // number the song ends up with.
    for (const ScoreTrack& track : score.tracks) notes += track.notes.size();
    for (auto _ : state) {
        auto song = score_to_song(score, {});
        // SkipWithError does not leave the loop body; the rest of this pass still runs, so nothing
        // after it may dereference song.
        if (!song) state.SkipWithError(song.error().c_str());
        benchmark::DoNotOptimize(song);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * notes));
}

void BM_ExplicitPositions(benchmark::State& state) {
    const auto bars = static_cast<std::uint32_t>(state.range(0));
    ImportedScore score = score_of(bars);
    score.tracks = {chord_part(bars * 16, true)};
    run(state, score);
}
BENCHMARK(BM_ExplicitPositions)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FingeredChords(benchmark::State& state) {
    const auto bars = static_cast<std::uint32_t>(state.range(0));
    ImportedScore score = score_of(bars);
    score.tracks = {chord_part(bars * 16, false)};
    run(state, score);
}
BENCHMARK(BM_FingeredChords)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DrumLanes(benchmark::State& state) {
    const auto bars = static_cast<std::uint32_t>(state.range(0));
    ImportedScore score = score_of(bars);
    score.tracks = {drum_part(bars * 16)};
    run(state, score);
}
BENCHMARK(BM_DrumLanes)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LongestScoreWithRepeats(benchmark::State& state) {
    ImportedScore score = score_of(4000);
    for (std::uint64_t b = 0; b < 4000; ++b) {
        // Even bars open a repeat and odd bars close it, giving two-bar pairs (0–1, 2–3, up to
        // 3998–3999). An odd bar count would leave the last one open.
        score.bar_marks.push_back({.bar = b, .close_repeat = b % 2 == 1, .repeat_count = 2, .open_repeat = b % 2 == 0});
    }
    score.tracks = {chord_part(4000 * 16, true)};
    run(state, score);
}
BENCHMARK(BM_LongestScoreWithRepeats)->Unit(benchmark::kMillisecond);

}  // namespace
