// The set-up commands on a song of 16 tracks × 2,000 bars: transpose_song by +5 (then −5, so the
// notes do not climb) over every track, through the edit path with the chord symbols following,
// and name_chords over the first track's 32,000 spaces. Each runs its whole command body, the
// engine push and the reply's view included; beside them the plans and the edit path alone,
// without the view. Each reports the process's peak resident memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <vector>

#include "app/document_names.hpp"
#include "commands/edit/setup_commands.hpp"
#include "large_song.hpp"
#include "open_document.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/transpose/transpose.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

project::Project bench_project() {
    project::Project project;
    project.tracks.resize(bench::kTracks);
    for (std::uint32_t s = 0; s < 32000; s += 64) project.tracks[0].chords.push_back({s, "C#m7/G#"});
    return project;
}

struct Bench : bench::OpenDocument {
    Bench() : OpenDocument(bench_project()) {}
};

void BM_TransposeSong(benchmark::State& state) {
    Bench b;
    std::int32_t semitones = 5;
    for (auto _ : state) {
        auto done = transpose_song(b.docs, std::nullopt, semitones, false);
        if (!done) std::abort();
        benchmark::DoNotOptimize(done->moved);
        semitones = -semitones;
    }
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_TransposeSong)->Unit(benchmark::kMillisecond);

// The note plans of every track and the edit path, without the engine push and the view.
void BM_TransposeEdits(benchmark::State& state) {
    Bench b;
    std::int32_t semitones = 5;
    for (auto _ : state) {
        auto done = with_open_document(b.docs, [&](OpenDocument& d) {
            std::vector<core::Edit> edits;
            for (std::size_t t = 0; t + 1 < d.song().tracks.size(); ++t)
                for (core::Edit& e : core::transpose_song_notes(d.song().tracks[t], t, semitones, 24).edits)
                    edits.push_back(std::move(e));
            return apply_edits(d, edits, false);
        });
        if (!done || !*done) std::abort();
        semitones = -semitones;
    }
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_TransposeEdits)->Unit(benchmark::kMillisecond);

void BM_NameChords(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        auto named = name_chords(b.docs, 0, std::nullopt, std::nullopt);
        if (!named) std::abort();
        benchmark::DoNotOptimize(named->added);
    }
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_NameChords)->Unit(benchmark::kMillisecond);

}  // namespace
