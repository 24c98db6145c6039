// A shared session on a 16-track, 2,000-bar song. Rebuilding the local copy with 50 pending
// tab ops, beside replaying the same edits with session_apply_edit on one clone of the song
// (goal: the rebuild takes at most 1.5 times as long); and the state checksum beside writing
// the song file (goal: the checksum takes at most the time of write_kve_song).

#include "large_song.hpp"
#include "ortle/collab/apply.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/core/kve/song_file.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ortle;
using core::Edit;

// Sets the number of edits recorded, the size check on the pending list and the reported counter,
// so both sides of the comparison do 50 edits.
constexpr std::size_t kPending = 50;
constexpr std::uint64_t kSongSpaces = std::uint64_t{bench::kBars} * bench::kSpacesPerBar;

json::Value shared_project() {
    json::Array tracks;
    for (std::size_t t = 0; t < bench::kTracks; ++t)
        tracks.push_back(json::Object{{"id", "t-" + std::to_string(t + 1)}, {"setup", json::Object{{"volume", 100}}}});
    return json::Object{{"tracks", std::move(tracks)}, {"plugins", json::Object{}}, {"view", json::Object{{"zoom", 1}}}};
}

// Cell, range, insertion, deletion and paste edits, as a user makes them.
Edit tab_edit(std::mt19937& rng) {
    const auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
    // Draws from 0 to kTracks - 2, so the last track is never edited.
    const std::uint64_t track = pick(bench::kTracks - 1);
    // Starts at least 65 spaces before the song's original end, which leaves room for the longest
    // range below, a Clear of 16 spaces.
    const std::uint64_t space = pick(kSongSpaces - 64);
    switch (pick(5)) {
        case 0: return Edit::SetNote{track, space, pick(6), core::NoteValue::Fret{static_cast<std::uint8_t>(1 + pick(20))}};
        case 1: return Edit::Clear{{track}, space, space + 1 + pick(16), false};
        case 2: return Edit::InsertSpaces{{track}, space, 1 + pick(4)};
        case 3: return Edit::DeleteSpaces{{track}, space, 1 + pick(4)};
        default: return Edit::Paste{track, space, {core::Clip{6, std::vector<std::uint8_t>(4 * core::kSpaceBytes, 0x81), {}}}};
    }
}

struct Material {
    collab::SharedSession session;
    std::vector<Edit> edits;
};

// Built on the first call and shared by every benchmark here. The reference is mutable because
// rebuild_local works on the session in place.
Material& material() {
    static Material m = [] {
        Material out{collab::start_session("me", bench::large_song(), shared_project(), 0), {}};
        std::mt19937 rng(118);
        // An edit the session refuses is left out and another drawn, so `edits` holds just the
        // accepted ones, in the order they were recorded. The fixed seed repeats the same draws on
        // every run.
        while (out.edits.size() < kPending) {
            const Edit e = tab_edit(rng);
            if (collab::record_local_edit(out.session, e)) out.edits.push_back(e);
        }
        // The comparison needs one pending change for each recorded edit; any other count would
        // set unequal work side by side.
        if (out.session.pending.size() != kPending) std::abort();
        return out;
    }();
    return m;
}

void BM_RebuildLocal(benchmark::State& state) {
    Material& m = material();
    for (auto _ : state) {
        collab::rebuild_local(m.session);
        benchmark::DoNotOptimize(m.session.local.song);
    }
    // Checked after the loop, outside the timing. Had a rebuild dropped an op, later iterations
    // would have replayed fewer than 50 and the mean would look too good.
    if (m.session.pending.size() != kPending || !m.session.dropped.empty()) std::abort();
    state.counters["pending_ops"] = kPending;
}
BENCHMARK(BM_RebuildLocal)->Unit(benchmark::kMillisecond);

void BM_ReplayWithSessionApplyEdit(benchmark::State& state) {
    const Material& m = material();
    for (auto _ : state) {
        // Each iteration starts from a fresh copy of the confirmed song, or the edits would pile
        // up on the last replay's result. The copy is timed too, as part of the replay's cost.
        core::EditSession session = core::edit_session_from_song(m.session.confirmed.song);
        // Keeps the recording of undo steps out of the figure.
        core::set_history_enabled(session, false);
        for (const Edit& e : m.edits)
            if (!core::session_apply_edit(session, e)) std::abort();
        benchmark::DoNotOptimize(session.song);
    }
    state.counters["pending_ops"] = kPending;
}
BENCHMARK(BM_ReplayWithSessionApplyEdit)->Unit(benchmark::kMillisecond);

void BM_CollabStateHash(benchmark::State& state) {
    const Material& m = material();
    for (auto _ : state) benchmark::DoNotOptimize(collab::session_checksum(m.session));
}
BENCHMARK(BM_CollabStateHash)->Unit(benchmark::kMillisecond);

void BM_WriteKveSong(benchmark::State& state) {
    const Material& m = material();
    for (auto _ : state) {
        auto bytes = core::write_kve_song(m.session.confirmed.song);
        // A failed write would be timed as a fast one, so it ends the run.
        if (!bytes) std::abort();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_WriteKveSong)->Unit(benchmark::kMillisecond);

}  // namespace
