// Text tab in and out: reading a long pasted tab (guessed layout), reading a long exported tab
// (exact layout, four tracks), and writing a four-track song of 500 bars with wrapping and pages.

#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/texttab/build.hpp"
#include "ortle/core/texttab/writer.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace ortle::core;

constexpr int kBars = 500;

// A pasted tab: systems of four bars of 17 columns, one note in every other column.
std::string pasted_tab() {
    std::string text = "Long Pasted Tab\nby Bench\n\n";
    const char* labels[] = {"e", "B", "G", "D", "A", "E"};
    for (int system = 0; system < kBars / 4; ++system) {
        for (int line = 0; line < 6; ++line) {
            text += labels[line];
            text += "|";
            for (int bar = 0; bar < 4; ++bar) {
                for (int column = 0; column < 17; ++column)
                    text += (column + line) % 4 == 0 ? static_cast<char>('0' + (column + bar) % 10) : '-';
                text += "|";
            }
            text += "\n";
        }
        text += "\n";
    }
    return text;
}

// The song the writer benchmark writes and the exact reading reads back: four tracks of 500 bars
// with notes on most spaces.
Song dense_song() {
    const auto imported = read_text_tab(pasted_tab());
    if (!imported) std::abort();
    Song song = read_kve_song(imported->song_bytes)->song;
    song.tracks.push_back(song.tracks[0]);
    song.tracks.push_back(song.tracks[0]);
    song.tracks.push_back(song.tracks[0]);
    return song;
}

// Reads the text once an iteration.
void read_each_iteration(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto imported = read_text_tab(text);
        if (!imported) std::abort();
        benchmark::DoNotOptimize(imported->song_bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadPastedTab(benchmark::State& state) { read_each_iteration(state, pasted_tab()); }
BENCHMARK(BM_ReadPastedTab)->Unit(benchmark::kMillisecond);

void BM_ReadExportedTab(benchmark::State& state) {
    ExportTextOptions options;
    options.line_width = 160;
    options.break_at_bars = true;
    read_each_iteration(state, write_text_tab(dense_song(), options, true));
}
BENCHMARK(BM_ReadExportedTab)->Unit(benchmark::kMillisecond);

void BM_WriteTab(benchmark::State& state) {
    const Song song = dense_song();
    ExportTextOptions options;
    options.line_width = 80;
    options.lines_per_page = 60;
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string text = write_text_tab(song, options, true);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteTab)->Unit(benchmark::kMillisecond);

}  // namespace
