// The open document's history and installation on a song of 16 tracks × 2,000 bars: the time of
// one undo step after an edit of one track (the snapshot an edit takes of the document, and the
// swap that puts a step back), the memory a full stack of 50 such steps holds, a whole undo and
// redo as the commands run them (with the engine push and the document view in the pieces of
// the answer), the one join of an answer where the shell hands it on, and an installation, each
// against the no-engine audio side and plug-in slots. Beside them, in the same run, the
// whole-song steps the history took before its tracks were shared (a copy of the song per step)
// and the undo answer with its view built and written whole.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/document/status.hpp"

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

// The bytes a track holds: its note bytes, time regions, effect changes and velocity entries.
std::size_t track_bytes(const core::SongTrack& t) {
    std::size_t bytes = sizeof(core::SongTrack) + t.notes.capacity();
    if (t.time_regions) bytes += t.time_regions->capacity();
    bytes += t.effect_changes.capacity() * sizeof(core::EffectChangeEntry);
    bytes += t.velocities.size() * (sizeof(core::NotePlace) + 1 + 4 * sizeof(void*));
    return bytes;
}

// The bytes a history holds: each step's head and set-ups, and every track copy once however
// many steps share it (the set-ups and arrangement are small beside them).
std::size_t history_bytes(const std::vector<UndoSnapshot>& steps) {
    std::set<const core::SongTrack*> counted;
    std::size_t bytes = 0;
    for (const UndoSnapshot& step : steps) {
        bytes += sizeof(UndoSnapshot) + step.snap_tracks.capacity() * sizeof(TrackRevision);
        bytes += step.snap_setups.capacity() * sizeof(project::TrackSetup);
        for (const TrackRevision& t : step.snap_tracks)
            if (counted.insert(t.copy.get()).second) bytes += sizeof(*t.copy.get()) + track_bytes(*t.copy);
    }
    return bytes;
}

std::size_t song_bytes(const core::Song& song) {
    std::size_t bytes = sizeof(core::Song);
    for (const core::SongTrack& t : song.tracks) bytes += track_bytes(t);
    return bytes;
}

// A fret written straight into one track, the way an edit changes it, with its new revision.
void change_one_track(OpenDocument& d, std::uint32_t i) {
    const std::size_t track = i % d.song().tracks.size();
    d.session.song.tracks[track].notes[std::size_t{i % 1000} * core::kSpaceBytes + 2] =
        static_cast<std::uint8_t>(core::kCellFret | (i % 7));
    renew_track(d, track);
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
    // Fills the history with 50 steps, each answered with the document view as an edit is.
    void fill_history() {
        auto guard = docs.lock();
        OpenDocument& d = **guard;
        for (std::uint32_t i = 0; i < kMaxHistory; ++i) {
            UndoSnapshot before = snapshot_of(d);
            change_one_track(d, i);
            record_edit_step(d, false, std::move(before));
            benchmark::DoNotOptimize(document_view(d, {}));
        }
    }
};

// An edit's snapshot after an edit of one track: the song's head, its tracks shared (the edited
// one copied), set-ups and arrangement, pushed on a full stack.
void BM_EditStepSnapshot(benchmark::State& state) {
    Bench b(16, 2000);
    b.fill_history();
    auto guard = b.docs.lock();
    OpenDocument& d = **guard;
    std::uint32_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_one_track(d, i++);
        state.ResumeTiming();
        UndoSnapshot before = snapshot_of(d);
        record_edit_step(d, false, std::move(before));
        benchmark::DoNotOptimize(d.undo_stack.back().snap_tracks.data());
    }
    const std::size_t bytes = history_bytes(d.undo_stack);
    const std::size_t without_last = history_bytes({d.undo_stack.begin(), d.undo_stack.end() - 1});
    state.counters["steps"] = static_cast<double>(d.undo_stack.size());
    state.counters["stack_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["step_MB"] = static_cast<double>(bytes - without_last) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EditStepSnapshot)->Unit(benchmark::kMillisecond);

// The same step as the history took it before its tracks were shared: a copy of the whole song
// (with the set-ups and arrangement) pushed on a stack of 50.
void BM_EditStepSnapshotWholeSong(benchmark::State& state) {
    Bench b(16, 2000);
    auto guard = b.docs.lock();
    OpenDocument& d = **guard;
    struct WholeStep {
        core::Song song;
        std::vector<project::TrackSetup> setups;
        project::Arrangement arrangement;
    };
    std::deque<WholeStep> stack;
    std::uint32_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change_one_track(d, i++);
        state.ResumeTiming();
        if (stack.size() >= kMaxHistory) stack.pop_front();
        stack.push_back(WholeStep{d.song(), d.project.tracks, d.project.arrangement});
        benchmark::DoNotOptimize(stack.back().song.tracks.data());
    }
    std::size_t bytes = 0;
    for (const WholeStep& s : stack) bytes += song_bytes(s.song) + s.setups.capacity() * sizeof(project::TrackSetup);
    state.counters["steps"] = static_cast<double>(stack.size());
    state.counters["stack_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["step_MB"] = static_cast<double>(song_bytes(stack.back().song)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_EditStepSnapshotWholeSong)->Unit(benchmark::kMillisecond);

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

// undo and redo as the commands run them: the swap, the engine push and the document view, in
// the pieces the answer goes to the page in (each step changed one track; the shell joins the
// pieces where it hands them to WebKit: BM_AnswerJoin).
void BM_UndoRedoCommands(benchmark::State& state) {
    Bench b(16, 2000);
    b.fill_history();
    std::size_t bytes = 0;
    for (auto _ : state) {
        json::PiecedText undone = view_pieces(*undo(b.docs));
        json::PiecedText redone = view_pieces(*redo(b.docs));
        bytes = redone.size();
        benchmark::DoNotOptimize(undone);
        benchmark::DoNotOptimize(redone);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_UndoRedoCommands)->Unit(benchmark::kMillisecond);

// Twenty undos in a row and the twenty redos after them: past the first step of each track, a
// track's text kept from before is no longer the one the step puts back, and is written again.
void BM_UndoRedoTwentyDeep(benchmark::State& state) {
    Bench b(16, 2000);
    b.fill_history();
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(view_pieces(*undo(b.docs)));
        for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(view_pieces(*redo(b.docs)));
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_UndoRedoTwentyDeep)->Unit(benchmark::kMillisecond);

// The one join of a 16 × 2,000-bar answer, where the shell hands it to WebKit.
void BM_AnswerJoin(benchmark::State& state) {
    Bench b(16, 2000);
    const json::PiecedText pieces = view_pieces(*current_view(b.docs));
    for (auto _ : state) benchmark::DoNotOptimize(pieces.join());
    state.counters["reply_MB"] = static_cast<double>(pieces.size()) / 1e6;
}
BENCHMARK(BM_AnswerJoin)->Unit(benchmark::kMillisecond);

// The same pair answering with the view built and written whole, as the answers were before
// their tracks' texts were kept: the swap, the engine push, the whole view.
void BM_UndoRedoCommandsWholeView(benchmark::State& state) {
    Bench b(16, 2000);
    b.fill_history();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const bool redo : {false, true}) {
            auto guard = b.docs.lock();
            OpenDocument& d = **guard;
            (void)restore_snapshot(d, redo, {});
            sync_song_to_engine(d, b.docs.engine());
            std::string text = whole_view_text(d, {});
            bytes = text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_UndoRedoCommandsWholeView)->Unit(benchmark::kMillisecond);

// The parts of a command's undo beside the swap: the engine push and the document view.
void BM_EnginePush(benchmark::State& state) {
    Bench b(16, 2000);
    auto guard = b.docs.lock();
    for (auto _ : state) sync_song_to_engine(**guard, b.docs.engine());
}
BENCHMARK(BM_EnginePush)->Unit(benchmark::kMillisecond);

// The view of an unchanged document (every track's text kept), and the view built and written whole.
void BM_DocumentView(benchmark::State& state) {
    Bench b(16, 2000);
    auto guard = b.docs.lock();
    for (auto _ : state) benchmark::DoNotOptimize(document_view(**guard, {}));
}
BENCHMARK(BM_DocumentView)->Unit(benchmark::kMillisecond);

void BM_DocumentViewWhole(benchmark::State& state) {
    Bench b(16, 2000);
    auto guard = b.docs.lock();
    for (auto _ : state) benchmark::DoNotOptimize(whole_view_text(**guard, {}));
}
BENCHMARK(BM_DocumentViewWhole)->Unit(benchmark::kMillisecond);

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
