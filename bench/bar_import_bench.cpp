// Laying many bars on import: a text tab and a score of 60,000 short bars of mixed lengths (so
// every boundary becomes its own bar line), with repeat signs and double bars on some of them.

#include "ortle/core/import/score_to_song.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/texttab/build.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ortle::core;

constexpr std::uint32_t kBars = 60000;

// The length in spaces of bar b: one space, and two on every sixteenth bar, 63,750 in all.
std::uint32_t bar_spaces(std::uint32_t b) { return b % 16 == 15 ? 2 : 1; }

// An exported-style tab (exact columns) in systems of 40 bars on six strings, a note on the top
// string of each bar; the two-space bars alternately open and close a repeat.
std::string many_bar_tab() {
    std::string text = "Many Bars\nby Bench\n\nTrack 1 - Guitar    Tuning (low to high): E A D G B E\n\n";
    const char* labels[] = {"E", "B", "G", "D", "A", "E"};
    for (std::uint32_t first = 0; first < kBars; first += 40) {
        for (int line = 0; line < 6; ++line) {
            text += labels[line];
            text += "|";
            const char note = line == 0 ? '5' : '-';
            for (std::uint32_t b = first; b < first + 40 && b < kBars; ++b) {
                if (bar_spaces(b) == 1) text += std::string(1, note) + "-";
                else if (b % 32 == 15) text += std::string(":-") + note + "-";  // opens a repeat
                else text += std::string(1, note) + "-:";                       // closes it
                text += "|";
            }
            text += "\n";
        }
        text += "\n";
    }
    return text;
}

// A one-part score over the same bars, a note at the start of each, with a repeat opening on
// every third bar, closing on the next and a double bar after every seventh.
ImportedScore many_bar_score() {
    ImportedScore score;
    double tick = 0;
    score.bar_ticks.push_back(tick);
    ScoreTrack part;
    part.name = "Lead";
    part.tuning = std::vector<std::int16_t>{40, 45, 50, 55, 59, 64};
    for (std::uint32_t b = 0; b < kBars; ++b) {
        ScoreNote note;
        note.tick = tick;
        note.has_position = true;
        note.string = 1;
        note.fret = static_cast<std::int32_t>(b % 12);
        note.pitch = static_cast<std::int16_t>(64 + note.fret);
        part.notes.push_back(note);
        tick += bar_spaces(b) * kScoreTicksPerSpace;
        score.bar_ticks.push_back(tick);
        ScoreBarMark mark;
        mark.bar = b;
        mark.open_repeat = b % 3 == 0;
        mark.close_repeat = b % 3 == 1;
        mark.repeat_count = 2;
        mark.double_bar = b % 7 == 6;
        if (mark.open_repeat || mark.close_repeat || mark.double_bar) score.bar_marks.push_back(mark);
    }
    score.tracks.push_back(std::move(part));
    score.tempos = {{0, 100}};
    return score;
}

// Bars per second, and the bars and marked lines of the song built, which show that the input
// took the path of one bar line per boundary.
void report_song(benchmark::State& state, const ortle::base::Result<ImportedSong>& imported) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBars));
    if (!imported) return;
    const auto read = read_kve_song(imported->song_bytes);
    if (!read) return;
    std::int64_t marked = 0;
    for (const BarLine& line : bar_line_map(read->song))
        if (line.open_repeat || line.close_repeat || line.double_bar) ++marked;
    state.counters["bars"] = read->song.bar_count;
    state.counters["marked_lines"] = static_cast<double>(marked);
}

void BM_TextTabManyBars(benchmark::State& state) {
    const std::string text = many_bar_tab();
    for (auto _ : state) {
        auto imported = read_text_tab(text);
        if (!imported) {
            state.SkipWithError(imported.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(imported->song_bytes.data());
    }
    report_song(state, read_text_tab(text));
}
BENCHMARK(BM_TextTabManyBars)->Unit(benchmark::kMillisecond);

void BM_ScoreManyBars(benchmark::State& state) {
    const ImportedScore score = many_bar_score();
    for (auto _ : state) {
        auto imported = score_to_song(score, {});
        if (!imported) {
            state.SkipWithError(imported.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(imported->song_bytes.data());
    }
    report_song(state, score_to_song(score, {}));
}
BENCHMARK(BM_ScoreManyBars)->Unit(benchmark::kMillisecond);

}  // namespace
