// Building the built-in sources of an export's rack: 16 tracks on Debian's FluidR3_GM (one
// SoundFont synthesizer each, its font load taking the samples the loaded font already holds),
// built on one thread and side by side on 2, 4 and 8, as soundfonts_or_silence builds them.
// A build holds the process-wide font lock only until it has taken the font's samples, so the
// rest of each load (preparing the samples, the presets) runs at once on every thread.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>

#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/player/sources.hpp"

namespace {

using namespace ortle::audio;

constexpr std::size_t kTracks = 16;
constexpr std::uint32_t kRate = 48000;

const std::shared_ptr<const SoundFont>* general_midi() {
    static const auto font = load_soundfont(general_midi_soundfont_path());
    return font ? &*font : nullptr;
}

void BM_BuildSoundFontSources(benchmark::State& state) {
    const auto* font = general_midi();
    if (font == nullptr) {
        state.SkipWithError("FluidR3_GM.sf2 could not be loaded (fluid-soundfont-gm)");
        return;
    }
    const auto threads = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto built = soundfonts_or_silence(*font, kRate, kTracks, threads);
        benchmark::DoNotOptimize(built.data());
        state.PauseTiming();
        built.clear();
        state.ResumeTiming();
    }
    // Wall time per source built, in seconds.
    state.counters["per_source"] = benchmark::Counter(static_cast<double>(state.iterations() * kTracks),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildSoundFontSources)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
