// The drummer on a song of 16 tracks × 2,000 bars: `drummer_fill_section` with the kick following
// the first guitar over a clip of all 2,000 bars (the followed track rendered, the part written,
// the arrangement commit with its undo snapshot, the song pushed and the view built), alternating
// two intensities so that every call records a change; beside it the part alone (the strong hits
// and the writer, without the document).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "commands/edit/tempo_commands.hpp"
#include "large_song.hpp"
#include "open_document.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/project/midi/drummer.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

constexpr double kClipSpaces = double{bench::kBars} * bench::kSpacesPerBar;

project::MidiClip drum_clip() {
    project::MidiClip clip;
    clip.id = "mc-1";
    clip.length = kClipSpaces;
    return clip;
}

project::Project bench_project() {
    project::Project project;
    project.tracks.resize(bench::kTracks);
    project::MidiTrack drums;
    drums.id = "m-1";
    drums.name = "Beat";
    drums.drums = true;
    drums.clips = {drum_clip()};
    project.arrangement.midi_tracks = {drums};
    return project;
}

struct Bench : bench::OpenDocument {
    Bench() : OpenDocument(bench_project()) {}
};

void BM_DrummerFillSection(benchmark::State& state) {
    Bench b;
    int i = 0;
    for (auto _ : state) {
        const DrumFill args{"mc-1", 0, static_cast<std::uint32_t>(kClipSpaces), "rock", static_cast<std::uint8_t>(1 + (i++ & 1)), true, 0};
        if (!drummer_fill_section(b.docs, args)) std::abort();
    }
    state.counters["notes"] = static_cast<double>(b.docs.lock()->value().project.arrangement.midi_tracks[0].clips[0].notes.size());
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_DrummerFillSection)->Unit(benchmark::kMillisecond);

// The part alone: the followed track's strong hits and the writer over the 2,000 bars.
void BM_WriteDrumSection(benchmark::State& state) {
    const core::Song song = bench::large_song();
    std::vector<std::uint32_t> lines;
    for (const core::BarLine& l : core::bar_line_map(song)) lines.push_back(l.space);
    for (auto _ : state) {
        auto hits = project::follow_hits(song, 0);
        if (!hits) std::abort();
        project::MidiClip clip = drum_clip();
        if (!project::write_drum_section(clip, lines, {0, kClipSpaces, "rock", 2, true, &*hits})) std::abort();
        benchmark::DoNotOptimize(clip.notes.data());
    }
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_WriteDrumSection)->Unit(benchmark::kMillisecond);

}  // namespace
