// Speed of choosing the fingering of a long passage: 10,000 notes (single notes, dyads and
// triads) on a seven-string guitar, as the MIDI and MusicXML importers finger a whole track.

#include "ortle/core/fingering/fingering.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace ortle::core;

constexpr std::size_t kNotes = 10000;

// A deterministic passage: a melody wandering over the instrument's range, every third set a
// dyad and every fifth a triad, until the passage holds kNotes notes.
std::vector<std::vector<std::int16_t>> passage() {
    std::vector<std::vector<std::int16_t>> sets;
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    int pitch = 55;
    std::size_t notes = 0;
    for (std::size_t i = 0; notes < kNotes; ++i) {
        pitch += static_cast<int>(next() % 9) - 4;
        if (pitch < 38) pitch = 38 + (38 - pitch);
        if (pitch > 82) pitch = 82 - (pitch - 82);
        std::vector<std::int16_t> set = {static_cast<std::int16_t>(pitch)};
        if (i % 5 == 0) {
            set.push_back(static_cast<std::int16_t>(pitch + 4));
            set.push_back(static_cast<std::int16_t>(pitch + 7));
        } else if (i % 3 == 0) {
            set.push_back(static_cast<std::int16_t>(pitch + 7));
        }
        while (notes + set.size() > kNotes) set.pop_back();
        notes += set.size();
        sets.push_back(std::move(set));
    }
    return sets;
}

void BM_ChooseFingeringSevenStrings(benchmark::State& state) {
    const Fretboard board{{35, 40, 45, 50, 55, 59, 64}, {}, 24};
    const FingeringOptions options{std::nullopt, 24, 4};
    const auto sets = passage();
    for (auto _ : state) benchmark::DoNotOptimize(choose_fingering(board, sets, options));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNotes));
    state.counters["sets"] = static_cast<double>(sets.size());
}
BENCHMARK(BM_ChooseFingeringSevenStrings)->Unit(benchmark::kMillisecond);

}  // namespace
