// The MIDI commands on the large song with 16 MIDI tracks (each with 8 clips of 200 notes):
// set_midi_notes of 10,000 notes and a join of 64 clips of 500 notes, the whole command beside
// the bare arrangement commit of the same change (snapshot, working copy, commit, push) in the
// same run — the goal is at most 1.5 times the commit; and the played-notes writer fed from
// 20,000 recorded events beside the MIDI import of the same notes — the goal is at most twice it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "commands/midi/midi_commands.hpp"
#include "open_document.hpp"
#include "ortle/document/arrangement_commit.hpp"
#include "ortle/project/midi/midi_join.hpp"
#include "ortle/project/midi/midi_ops.hpp"
#include "ortle/project/midi/played_notes.hpp"
#include "ortle/project/midi_fx/imported_midi.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

std::vector<project::MidiNote> notes(std::size_t count, double span, std::uint8_t key_base) {
    std::vector<project::MidiNote> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({span * double(i) / double(count), 0.5, std::uint8_t(key_base + i % 24), 90});
    return out;
}

// 16 MIDI tracks with 8 clips of 200 notes; the last track holds 64 clips of 500 notes
// (mc-1001…mc-1064) for the join, and the first clip of the first track is 4096 spaces long.
project::Project bench_project() {
    project::Project p;
    p.tracks.resize(bench::kTracks);
    for (std::size_t s = 0; s < p.tracks.size(); ++s) p.tracks[s].id = "t-" + std::to_string(s + 1);
    int clip = 1;
    for (int t = 1; t <= 16; ++t) {
        project::MidiTrack m;
        m.id = "m-" + std::to_string(t);
        m.name = "MIDI " + std::to_string(t);
        if (t < 16) {
            for (int k = 0; k < 8; ++k) {
                project::MidiClip c{"mc-" + std::to_string(clip++), k * 4096.0, 4096, notes(200, 4000, 40), {}, false};
                m.clips.push_back(std::move(c));
            }
        } else {
            for (int k = 0; k < 64; ++k)
                m.clips.push_back({"mc-" + std::to_string(1001 + k), k * 64.0, 64, notes(500, 63, 30), {}, false});
        }
        p.arrangement.midi_tracks.push_back(std::move(m));
    }
    return p;
}

const std::vector<std::string>& join_ids() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (int k = 0; k < 64; ++k) out.push_back("mc-" + std::to_string(1001 + k));
        return out;
    }();
    return ids;
}

void BM_SetMidiNotes10k(benchmark::State& state) {
    bench::OpenDocument b(bench_project());
    const std::vector<project::MidiNote> lists[2] = {notes(10000, 4000, 40), notes(10000, 4000, 41)};
    int flip = 0;
    for (auto _ : state) {
        auto done = set_midi_notes(b.docs, "mc-1", lists[flip ^= 1], std::nullopt);
        if (!done) std::abort();
        benchmark::DoNotOptimize(done->status.revision);
    }
    state.counters["peak_MB"] = bench::peak_mb();
}
BENCHMARK(BM_SetMidiNotes10k)->Unit(benchmark::kMillisecond);

// The same change through the bare commit: the lists put in place by hand.
void BM_SetMidiNotes10kBareCommit(benchmark::State& state) {
    bench::OpenDocument b(bench_project());
    const std::vector<project::MidiNote> lists[2] = {notes(10000, 4000, 40), notes(10000, 4000, 41)};
    int flip = 0;
    for (auto _ : state) {
        auto guard = b.docs.lock();
        desktop::OpenDocument& d = **guard;
        ArrangementDraft draft = begin_arrangement_change(d);
        draft.working.midi_tracks[0].clips[0].notes = lists[flip ^= 1];
        const DocumentView view = commit_arrangement(d, b.docs.engine(), std::move(draft));
        benchmark::DoNotOptimize(view.status.revision);
    }
}
BENCHMARK(BM_SetMidiNotes10kBareCommit)->Unit(benchmark::kMillisecond);

// The arrangement put back before each join, untimed.
void restore(bench::OpenDocument& b, const project::Arrangement& before) {
    auto guard = b.docs.lock();
    (*guard)->project.arrangement = before;
    (*guard)->undo_stack.clear();
}

void BM_JoinMidiClips64x500(benchmark::State& state) {
    bench::OpenDocument b(bench_project());
    const project::Arrangement before = bench_project().arrangement;
    for (auto _ : state) {
        state.PauseTiming();
        restore(b, before);
        state.ResumeTiming();
        auto done = join_midi_clips(b.docs, join_ids());
        if (!done) std::abort();
        benchmark::DoNotOptimize(done->status.revision);
    }
}
BENCHMARK(BM_JoinMidiClips64x500)->Unit(benchmark::kMillisecond);

void BM_JoinMidiClips64x500BareCommit(benchmark::State& state) {
    bench::OpenDocument b(bench_project());
    const project::Arrangement before = bench_project().arrangement;
    project::Arrangement joined = before;
    if (!project::join_midi_clip_list(joined, join_ids())) std::abort();
    for (auto _ : state) {
        state.PauseTiming();
        restore(b, before);
        state.ResumeTiming();
        auto guard = b.docs.lock();
        desktop::OpenDocument& d = **guard;
        ArrangementDraft draft = begin_arrangement_change(d);
        draft.working.midi_tracks[15].clips = joined.midi_tracks[15].clips;
        const DocumentView view = commit_arrangement(d, b.docs.engine(), std::move(draft));
        benchmark::DoNotOptimize(view.status.revision);
    }
}
BENCHMARK(BM_JoinMidiClips64x500BareCommit)->Unit(benchmark::kMillisecond);

// 20,000 events: 10,000 notes on and off over 2,500 spaces, with bar lines every 16 spaces.
std::vector<project::RecordedMidiEvent> recorded() {
    std::vector<project::RecordedMidiEvent> out;
    for (int i = 0; i < 10000; ++i) {
        const double at = i * 0.25 * 240;
        const auto key = std::uint8_t(40 + i % 30);
        out.push_back({at, key, 90, 144});
        out.push_back({at + 50, key, 0, 128});
    }
    return out;
}

std::vector<double> bars() {
    std::vector<double> out;
    for (int b = 0; b <= 160; ++b) out.push_back(b * 16.0);
    return out;
}

void BM_WritePlayedNotes20kEvents(benchmark::State& state) {
    const auto events = recorded();
    const auto bar_starts = bars();
    for (auto _ : state) {
        project::Arrangement a;
        const std::string id = project::create_midi_track(a, "", 0, false);
        const project::PlayedNotes played = project::recorded_events_to_notes(events, false, std::nullopt);
        auto placed = project::write_played_notes(a, id, played, bar_starts, false);
        if (!placed) std::abort();
        benchmark::DoNotOptimize(placed->notes);
    }
}
BENCHMARK(BM_WritePlayedNotes20kEvents)->Unit(benchmark::kMillisecond);

void BM_MidiImportOfTheSameNotes(benchmark::State& state) {
    const project::PlayedNotes played = project::recorded_events_to_notes(recorded(), false, std::nullopt);
    core::MidiPart part;
    for (const project::MidiNote& n : played.notes) part.notes.push_back({n.at, n.length, n.key, n.velocity});
    const std::vector<core::MidiPart> parts = {part};
    const auto bar_starts = bars();
    for (auto _ : state) {
        auto tracks = project::midi_tracks_from_import(parts, bar_starts);
        benchmark::DoNotOptimize(tracks.data());
    }
}
BENCHMARK(BM_MidiImportOfTheSameNotes)->Unit(benchmark::kMillisecond);

}  // namespace
