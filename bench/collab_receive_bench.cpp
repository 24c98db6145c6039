// A change from another participant received while N of one's own edits are pending (N = 10,
// 100, 1,000), on a new song and on a 300-bar song of six tracks with a note on every other
// space. Two figures for each: collab_receive, the whole command (the user's project changes
// recorded, the change applied, the pending edits rebased, the local copy rebuilt, the document
// taking the local song and the document view written), and the rebase itself
// (apply_remote_change on the session alone). Goal: the rebase at most 10 ms at 1,000 pending.
// The answer figures add what the command hands on: the view's pieces joined into one text with
// its hints, as the shell passes them to the page, on a 78-bar song of two tracks and on the
// 300-bar one; goal: at most 15 ms at 300 bars.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "app/document_names.hpp"
#include "collab/link.hpp"
#include "collab/plugin_gate.hpp"
#include "commands/collab/collab_bodies.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/collab/messages.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/crash_context.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;
using core::Edit;

constexpr std::uint64_t kOtherTrack = 0;  // the other participant writes here, this one elsewhere

core::EditSession new_song() {
    core::EditSession s = core::new_song_session(8, 16);
    while (s.song.tracks.size() < 2)
        (void)core::apply_edit_to_song(s.song, Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::nullopt});
    return s;
}

// `bars` bars of 16 spaces on `tracks` guitar tracks, a note on every other space of each.
core::EditSession song_of(std::uint32_t bars, std::size_t tracks) {
    core::EditSession s = core::new_song_session(bars, 16);
    while (s.song.tracks.size() < tracks)
        (void)core::apply_edit_to_song(s.song, Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::nullopt});
    for (std::uint64_t t = 0; t < tracks; ++t)
        for (std::uint64_t space = 0; space < std::uint64_t{bars} * 16; space += 2)
            (void)core::apply_edit_to_song(s.song, Edit::SetNote{t, space, (space / 2 + t) % 6, core::NoteValue::Fret{5}});
    return s;
}

core::EditSession song_78() { return song_of(78, 2); }

core::EditSession large_song() { return song_of(300, 6); }

struct Shared {
    NoEngineAudio audio;
    NoEnginePluginSlots slots;
    NoCrashContext crash;
    Docs docs{DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"}};
    PluginStateGate gate;
    std::uint64_t seq = 0;
    std::uint64_t spaces = 0;
    std::mt19937 rng{7};

    Shared(core::EditSession session, std::size_t pending) {
        spaces = session.song.tracks.front().space_count;
        project::Project project;
        for (std::size_t t = 0; t < session.song.tracks.size(); ++t)
            project.tracks.push_back(project::TrackSetup{.id = "t-" + std::to_string(t + 1)});
        install_document(docs, new_document_state(std::move(session), {}, {}, std::move(project)), {});
        (void)collab_attach(docs, "me", 0, 0);
        // What the attach leaves to send (the arrangement) is sent and confirmed.
        for (;;) {
            auto change = collab_outgoing(docs, gate);
            if (!change || !*change) break;
            (void)collab_acked(docs, (*change)->id.n, ++seq);
        }
        // N own notes through the edit path, each a pending change, on the tracks the other
        // participant leaves alone.
        auto guard = docs.lock();
        OpenDocument& d = **guard;
        const std::uint64_t tracks = d.song().tracks.size();
        // Cell after cell, a new fret each round, so that every edit changes the song.
        const std::uint64_t cells = (tracks - 1) * spaces * 6;
        for (std::uint64_t i = 0; i < pending; ++i) {
            const std::uint64_t cell = (i * 7919) % cells;
            const auto fret = static_cast<std::uint8_t>(1 + (i / cells) % 20 + (cell % 2));
            const Edit e = Edit::SetNote{1 + cell / (6 * spaces), (cell / 6) % spaces, cell % 6, core::NoteValue::Fret{fret}};
            (void)apply_edits(d, std::span<const Edit>(&e, 1), false);
        }
    }

    // The pending changes (an edit that changed nothing made none).
    std::size_t pending() {
        auto guard = docs.lock();
        return shared_session_of(**guard)->pending.size();
    }

    std::uint64_t pick(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); }

    // The other participant's next change: one note on its track.
    collab::Change foreign() {
        collab::Change change;
        change.id = collab::ChangeId{"other", seq};
        change.base = seq;
        change.ops.push_back(collab::Op{core::shared::Tab{
            Edit::SetNote{kOtherTrack, pick(spaces), pick(6), core::NoteValue::Fret{static_cast<std::uint8_t>(1 + pick(20))}},
            {}, std::nullopt, std::nullopt}});
        return change;
    }
};

void receive(benchmark::State& state, core::EditSession (*song)()) {
    Shared s(song(), static_cast<std::size_t>(state.range(0)));
    state.counters["pending"] = static_cast<double>(s.pending());
    for (auto _ : state) {
        state.PauseTiming();
        const json::Value change = *json::parse_text(collab::write_change_json(s.foreign()));
        state.ResumeTiming();
        auto view = collab_receive(s.docs, ++s.seq, change);
        if (!view) state.SkipWithError(view.error().c_str());
        benchmark::DoNotOptimize(view);
    }
}

// The whole answer of one received note: the body, then the view's pieces joined with its hints.
void answer(benchmark::State& state, core::EditSession (*song)()) {
    Shared s(song(), static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const json::Value change = *json::parse_text(collab::write_change_json(s.foreign()));
        state.ResumeTiming();
        auto pieces = view_answer(collab_receive(s.docs, ++s.seq, change));
        if (!pieces) {
            state.SkipWithError(pieces.error().c_str());
            break;
        }
        std::string text = pieces->json.join();
        const std::string hints = pieces->hints ? pieces->hints->text() : std::string();
        bytes = text.size() + hints.size();
        benchmark::DoNotOptimize(hints);
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void rebase(benchmark::State& state, core::EditSession (*song)()) {
    Shared s(song(), static_cast<std::size_t>(state.range(0)));
    const std::size_t pending = s.pending();
    state.counters["pending"] = static_cast<double>(pending);
    auto guard = s.docs.lock();
    collab::SharedSession& session = *shared_session_of(**guard);
    for (auto _ : state) {
        state.PauseTiming();
        const collab::Sequenced next{++s.seq, s.foreign()};
        state.ResumeTiming();
        auto applied = collab::apply_remote_change(session, next);
        if (!applied) state.SkipWithError(applied.error().c_str());
        if (session.pending.size() != pending) state.SkipWithError("pending edits were lost");
    }
}

void BM_ReceiveNewSong(benchmark::State& state) { receive(state, new_song); }
void BM_ReceiveLargeSong(benchmark::State& state) { receive(state, large_song); }
void BM_ReceiveAnswer78Bars(benchmark::State& state) { answer(state, song_78); }
void BM_ReceiveAnswerLargeSong(benchmark::State& state) { answer(state, large_song); }
void BM_RebaseNewSong(benchmark::State& state) { rebase(state, new_song); }
void BM_RebaseLargeSong(benchmark::State& state) { rebase(state, large_song); }

BENCHMARK(BM_ReceiveNewSong)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveLargeSong)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveAnswer78Bars)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveAnswerLargeSong)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebaseNewSong)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebaseLargeSong)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
