// Recovery snapshots on the large song (16 tracks × 2,000 bars): the autosave tick that finds
// nothing to do (goal: under 0.01 % of its 5 s period, 500 µs), for a document whose state is
// written already and for a clean one; and the part of a snapshot taken under Docs after an
// edit of one track, beside the copy the edit path takes of the same document in the same run
// (goal: at most twice that), with the whole copy (the song written in song-file form, no lock
// held) for scale.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/document_names.hpp"
#include "open_document.hpp"
#include "ortle/document/save_copy.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "support/recovery.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

project::Project project_of(std::size_t tracks) {
    project::Project p;
    p.tracks.resize(tracks);
    for (std::size_t i = 0; i < tracks; ++i) {
        p.tracks[i].id = "t-" + std::to_string(i + 1);
        project::EffectSpec amp;
        amp.id = "fx-1";
        amp.kind = "amp.amp";
        amp.params = {{"gain", 0.5f}, {"bass", 0.4f}, {"treble", 0.6f}};
        p.tracks[i].effects = {amp};
    }
    return p;
}

// A fret written straight into one track, as an edit changes it, with its new revision.
void change_one_track(Docs& docs, std::uint32_t i) {
    auto guard = docs.lock();
    OpenDocument& d = **guard;
    const std::size_t track = i % d.song().tracks.size();
    d.session.song.tracks[track].notes[std::size_t{i % 1000} * core::kSpaceBytes + 2] =
        static_cast<std::uint8_t>(core::kCellFret | (i % 7));
    renew_track(d, track);
    advance_change(d);
}

struct Rig {
    bench::OpenDocument open{project_of(bench::kTracks)};
    Recovery recovery;
    Rig() {
        auto fields = recovery.lock();
        fields->dir = std::filesystem::temp_directory_path() / "tunvale-recovery-bench-unused";
        fields->run_id = "1-1";
    }
};

void BM_AutosaveTickWrittenAlready(benchmark::State& state) {
    Rig rig;
    change_one_track(rig.open.docs, 0);
    {
        const ChangeProbe probe = document_change_probe(rig.open.docs);
        auto fields = rig.recovery.lock();
        fields->last_saved = probe.key;
        fields->last_seen = std::pair{probe.key, std::int64_t{0}};
    }
    std::int64_t now = 0;
    for (auto _ : state) autosave_snapshot(rig.recovery, rig.open.docs, now += 5'000'000'000);
}
BENCHMARK(BM_AutosaveTickWrittenAlready)->Unit(benchmark::kMicrosecond);

void BM_AutosaveTickClean(benchmark::State& state) {
    Rig rig;
    std::int64_t now = 0;
    for (auto _ : state) autosave_snapshot(rig.recovery, rig.open.docs, now += 5'000'000'000);
}
BENCHMARK(BM_AutosaveTickClean)->Unit(benchmark::kMicrosecond);

// The copy the edit path takes under Docs before it changes the song (history.cpp, edit_path.cpp).
void BM_EditPathSnapshotCopy(benchmark::State& state) {
    Rig rig;
    std::uint32_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_one_track(rig.open.docs, ++i);
        state.ResumeTiming();
        auto guard = rig.open.docs.lock();
        benchmark::DoNotOptimize(snapshot_of(**guard));
    }
}
BENCHMARK(BM_EditPathSnapshotCopy)->Unit(benchmark::kMillisecond);

// What a recovery snapshot takes with Docs held: the song shared at its revisions and the project
// with its live settings.
void BM_RecoverySnapshotUnderDocs(benchmark::State& state) {
    Rig rig;
    std::uint32_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_one_track(rig.open.docs, ++i);
        state.ResumeTiming();
        benchmark::DoNotOptimize(take_save_copy(rig.open.docs));
    }
}
BENCHMARK(BM_RecoverySnapshotUnderDocs)->Unit(benchmark::kMillisecond);

// The whole copy: the part under Docs, then the song made whole and written as a song file.
void BM_RecoverySnapshotWhole(benchmark::State& state) {
    Rig rig;
    std::uint32_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_one_track(rig.open.docs, ++i);
        state.ResumeTiming();
        benchmark::DoNotOptimize(save_snapshot(rig.open.docs));
    }
}
BENCHMARK(BM_RecoverySnapshotWhole)->Unit(benchmark::kMillisecond);

}  // namespace
