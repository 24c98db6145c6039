// Rebasing 200 pending edits over a remote change of 2,000 mixed edits on a 16-track, 2,000-bar
// song, beside applying the remote change's edits to the song one by one through an edit
// session (history off), the work a client does anyway when the change arrives. The goal: the
// rebase takes at most the time of applying.

#include "large_song.hpp"
#include "ortle/collab/rebase.hpp"
#include "ortle/core/edit/session.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace ortle;
using core::Edit;

constexpr int kRemote = 2000;
constexpr int kPending = 200;
constexpr std::uint64_t kSongSpaces = std::uint64_t{bench::kBars} * bench::kSpacesPerBar;

core::Clip small_clip() { return core::Clip{6, std::vector<std::uint8_t>(4 * core::kSpaceBytes, 0x81), {}}; }

// One edit of a mix of cell, range, paste and (rarely) track edits.
Edit mixed_edit(std::mt19937& rng) {
    const auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
    const std::uint64_t track = pick(bench::kTracks);
    const std::uint64_t space = pick(kSongSpaces - 64);
    switch (pick(100) / 10) {
        case 0: case 1: case 2: case 3: case 4:
            return Edit::SetNote{track, space, pick(6), core::NoteValue::Fret{static_cast<std::uint8_t>(1 + pick(20))}};
        case 5: return Edit::InsertSpaces{{track}, space, 1 + pick(8)};
        case 6: return Edit::DeleteSpaces{{track}, space, 1 + pick(8)};
        case 7: return Edit::Clear{{track, (track + 1) % bench::kTracks}, space, space + 1 + pick(32), false};
        case 8: return Edit::Paste{track % (bench::kTracks - 1), space, {small_clip(), small_clip()}};
        default:
            if (pick(10) == 0) return Edit::MoveTrack{track, pick(bench::kTracks)};
            return Edit::SetTrackEffect{track, space, core::EffectKind::Volume, static_cast<std::uint16_t>(pick(128))};
    }
}

struct Material {
    core::EditSession session;
    collab::AnchoredList remote;
    collab::AnchoredList pending;
};

const Material& material() {
    static const Material m = [] {
        Material out{core::edit_session_from_song(bench::large_song()), {}, {}};
        core::set_history_enabled(out.session, false);
        std::mt19937 rng(117);
        core::EditSession probe = out.session;
        while (out.remote.size() < kRemote) {
            const Edit e = mixed_edit(rng);
            collab::AnchoredEdit anchored = collab::anchor_edit(e, probe.song);
            if (!core::session_apply_edit(probe, e)) continue;
            out.remote.push_back(std::move(anchored));
        }
        std::mt19937 local_rng(20);
        while (out.pending.size() < kPending) out.pending.push_back({mixed_edit(local_rng), std::nullopt, std::nullopt});
        return out;
    }();
    return m;
}

void BM_CrossTransformPendingOverRemote(benchmark::State& state) {
    const Material& m = material();
    for (auto _ : state) {
        auto result = collab::cross_transform(m.pending, m.remote);
        benchmark::DoNotOptimize(result);
    }
    state.counters["remote_ops"] = kRemote;
    state.counters["pending_ops"] = kPending;
}
BENCHMARK(BM_CrossTransformPendingOverRemote)->Unit(benchmark::kMillisecond);

void BM_ApplyRemoteWithSessionApplyEdit(benchmark::State& state) {
    const Material& m = material();
    for (auto _ : state) {
        state.PauseTiming();
        core::EditSession session = m.session;
        state.ResumeTiming();
        for (const collab::AnchoredEdit& e : m.remote)
            if (!core::session_apply_edit(session, e.edit)) std::abort();
        benchmark::DoNotOptimize(session.song);
    }
    state.counters["remote_ops"] = kRemote;
}
BENCHMARK(BM_ApplyRemoteWithSessionApplyEdit)->Unit(benchmark::kMillisecond);

}  // namespace
