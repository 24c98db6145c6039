// Single-note edits through an edit session on a large song: each step copies the whole song,
// compares it afterwards and, with history on, keeps the copy (up to 50 of them).

#include "ortle/core/edit/session.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace ortle::core;

constexpr std::uint32_t kTracks = 16;
constexpr std::uint32_t kBars = 2000;
constexpr std::uint32_t kSpaces = kBars * 16;
constexpr int kEdits = 10000;

EditSession large_session(bool history) {
    EditSession session = new_song_session_default(kBars);
    set_history_enabled(session, false);
    // Counting starts at 1 because the new session is taken to hold one track already, so 15 are
    // added to reach 16. History is off meanwhile, which keeps these additions out of the undo
    // stack.
    for (std::uint32_t t = 1; t < kTracks; ++t) {
        if (!session_apply_edit(session, Edit::AddTrack{InstrumentKind::Guitar{6}, std::nullopt})) std::abort();
    }
    set_history_enabled(session, history);
    return session;
}

Edit note_edit(int i) {
    // 7919 shares no factor with the 32000 spaces, so all 10000 edits land on different spaces.
    // For i = 5 the track is 5, the space 39595 % 32000 = 7595 and the fret 6; frets stay within 1
    // to 20.
    return Edit::SetNote{static_cast<std::uint64_t>(i) % kTracks, (static_cast<std::uint64_t>(i) * 7919) % kSpaces,
                         static_cast<std::uint64_t>(i) % 6, NoteValue::Fret{static_cast<std::uint8_t>(1 + i % 20)}};
}

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, hence the division by 1024.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void run(benchmark::State& state, bool history) {
    for (auto _ : state) {
        state.PauseTiming();
        EditSession session = large_session(history);
        state.ResumeTiming();
        for (int i = 0; i < kEdits; ++i) {
            if (!session_apply_edit(session, note_edit(i))) state.SkipWithError("an edit was refused");
        }
        benchmark::DoNotOptimize(session.revision);
        state.PauseTiming();
        if (session.undo_stack.size() != (history ? MAX_UNDO : 0)) state.SkipWithError("unexpected history size");
        // Emptying the session while the timer is paused keeps the release of its song and undo
        // copies out of the measurement; otherwise the destructor would run on the clock.
        session = EditSession{};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEdits);
    // Seconds per edit, and the process's peak resident memory so far.
    state.counters["time_per_edit"] = benchmark::Counter(static_cast<double>(state.iterations() * kEdits),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_SessionNoteEditsWithHistory(benchmark::State& state) { run(state, true); }
void BM_SessionNoteEditsWithoutHistory(benchmark::State& state) { run(state, false); }

// The run without history goes first because peak memory never falls within a process: after the
// other run it would report that run's peak.
BENCHMARK(BM_SessionNoteEditsWithoutHistory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionNoteEditsWithHistory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
