// The open document's history and installation on a song of 16 tracks × 2,000 bars: the time of
// one undo step (the snapshot an edit takes of the document, and the swap that puts a step back),
// the memory a full stack of 50 steps holds, a whole undo and redo as the commands run them (with
// the engine push and the document view), and an installation, each against the no-engine audio
// side and plug-in slots.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/docs.hpp"
#include "document/history.hpp"
#include "document/install.hpp"
#include "document/no_engine.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/song.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

constexpr std::uint32_t kSpacesPerBar = 16;

// Tracks with a chord or a note on most spaces and a few velocities.
core::Song song_of(std::size_t tracks, std::uint32_t bars) {
    core::Song song;
    core::BarList list;
    list.bars.assign(bars, core::Bar{kSpacesPerBar, 0, 0});
    song.bars = list;
    song.bar_count = static_cast<std::uint16_t>(bars);
    song.title = "Benchmark";
    const std::uint32_t spaces = bars * kSpacesPerBar;
    for (std::size_t t = 0; t < tracks; ++t) {
        core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, spaces);
        for (std::uint32_t space = 0; space < spaces; ++space) {
            const auto fret = static_cast<std::uint8_t>(core::kCellFret + (space * 7 + t) % 15);
            const std::uint8_t strings = space % 4 == 0 ? 6 : 1;
            for (std::uint8_t s = 0; s < strings; ++s) track.notes[std::size_t{space} * core::kSpaceBytes + s] = fret;
            if (space % 64 == 0) track.velocities[{space, 0}] = 90;
        }
        song.tracks.push_back(std::move(track));
    }
    return song;
}

project::Project project_of(std::size_t tracks) {
    project::Project p;
    p.tracks.resize(tracks);
    for (std::size_t i = 0; i < tracks; ++i) {
        project::EffectSpec amp;
        amp.id = "fx-1";
        amp.kind = "amp.amp";
        amp.params = {{"gain", 0.5f}, {"bass", 0.4f}, {"treble", 0.6f}};
        p.tracks[i].effects = {amp};
        for (std::uint32_t s = 0; s < 32; ++s) p.tracks[i].automation.push_back({s * 100, "fx-1", "gain", 0.5f, true});
    }
    return p;
}

// The bytes a step's copies hold: the note bytes, time regions, effect changes and velocity
// entries of every track (the set-ups and arrangement are small beside them).
std::size_t step_bytes(const UndoSnapshot& step) {
    std::size_t bytes = sizeof(UndoSnapshot);
    for (const core::SongTrack& t : step.snap_song.tracks) {
        bytes += sizeof(core::SongTrack) + t.notes.capacity();
        if (t.time_regions) bytes += t.time_regions->capacity();
        bytes += t.effect_changes.capacity() * sizeof(core::EffectChangeEntry);
        bytes += t.velocities.size() * (sizeof(core::NotePlace) + 1 + 4 * sizeof(void*));
    }
    bytes += step.snap_setups.capacity() * sizeof(project::TrackSetup);
    return bytes;
}

struct Bench {
    NoEngineAudio audio;
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    Docs docs{DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"}};

    explicit Bench(std::size_t tracks, std::uint32_t bars) {
        install_document(docs, new_document_state(core::edit_session_from_song(song_of(tracks, bars)), {}, {},
                                                  project_of(tracks)),
                         {});
    }
    // Fills the history with 50 steps.
    void fill_history() {
        auto guard = docs.lock();
        OpenDocument& d = **guard;
        for (std::uint32_t i = 0; i < kMaxHistory; ++i) {
            UndoSnapshot before = snapshot_of(d);
            d.session.song.tracks[0].notes[std::size_t{i} * core::kSpaceBytes + 2] = core::kCellFret | 3;
            record_edit_step(d, false, std::move(before));
        }
    }
};

// An edit's snapshot: the copy of song, set-ups and arrangement pushed on a full stack.
void BM_EditStepSnapshot(benchmark::State& state) {
    Bench b(16, 2000);
    b.fill_history();
    auto guard = b.docs.lock();
    OpenDocument& d = **guard;
    for (auto _ : state) {
        UndoSnapshot before = snapshot_of(d);
        record_edit_step(d, false, std::move(before));
        benchmark::DoNotOptimize(d.undo_stack.back().snap_song.tracks.data());
    }
    std::size_t bytes = 0;
    for (const UndoSnapshot& s : d.undo_stack) bytes += step_bytes(s);
    state.counters["steps"] = static_cast<double>(d.undo_stack.size());
    state.counters["stack_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["step_MB"] = static_cast<double>(step_bytes(d.undo_stack.back())) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EditStepSnapshot)->Unit(benchmark::kMillisecond);

// The swap of an undo and of the redo after it (the document state only).
void BM_UndoRedoSwap(benchmark::State& state) {
    Bench b(16, 2000);
    b.fill_history();
    auto guard = b.docs.lock();
    OpenDocument& d = **guard;
    for (auto _ : state) {
        benchmark::DoNotOptimize(restore_snapshot(d, false, {}));
        benchmark::DoNotOptimize(restore_snapshot(d, true, {}));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UndoRedoSwap)->Unit(benchmark::kMicrosecond);

// undo and redo as the commands run them: the swap, the engine push and the document view.
void BM_UndoRedoCommands(benchmark::State& state) {
    Bench b(16, 2000);
    b.fill_history();
    for (auto _ : state) {
        benchmark::DoNotOptimize(undo(b.docs));
        benchmark::DoNotOptimize(redo(b.docs));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UndoRedoCommands)->Unit(benchmark::kMillisecond);

// The parts of a command's undo beside the swap: the engine push and the document view.
void BM_EnginePush(benchmark::State& state) {
    Bench b(16, 2000);
    auto guard = b.docs.lock();
    for (auto _ : state) sync_song_to_engine(**guard, b.docs.engine());
}
BENCHMARK(BM_EnginePush)->Unit(benchmark::kMillisecond);

void BM_DocumentView(benchmark::State& state) {
    Bench b(16, 2000);
    auto guard = b.docs.lock();
    for (auto _ : state) benchmark::DoNotOptimize(document_view(**guard, {}));
}
BENCHMARK(BM_DocumentView)->Unit(benchmark::kMillisecond);

// An installation: the record made from the song and project, the engine steps, the view.
void BM_Install(benchmark::State& state) {
    Bench b(16, 2000);
    const core::Song song = song_of(16, 2000);
    const project::Project project = project_of(16);
    for (auto _ : state) {
        state.PauseTiming();
        core::EditSession session = core::edit_session_from_song(song);
        project::Project p = project;
        state.ResumeTiming();
        benchmark::DoNotOptimize(install_document(b.docs, new_document_state(std::move(session), {}, {}, std::move(p)), {true, false}));
    }
}
BENCHMARK(BM_Install)->Unit(benchmark::kMillisecond);

}  // namespace
