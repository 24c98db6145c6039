// Tempo detection of five minutes of clicks in noise at 44.1 kHz. The counter "realtime" is how
// many times faster than real time one detection runs (goal: at least 100).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "ortle/audio/dsp/tempo.hpp"

namespace {

std::vector<float> clicks_in_noise(double seconds, double rate, double bpm) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    std::uint32_t noise = 12345;
    const double period = 60.0 / bpm * rate;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.1;
        const double into = std::fmod(static_cast<double>(i), period);
        const double click = into < 0.005 * rate ? 0.5 * std::sin(2 * std::numbers::pi * 2000 * into / rate) : 0.0;
        samples[i] = static_cast<float>(click + n);
    }
    return samples;
}

void BM_DetectTempoFiveMinutes(benchmark::State& state) {
    const double rate = 44100;
    const std::vector<float> samples = clicks_in_noise(300, rate, 128);
    for (auto _ : state) {
        auto estimate = ortle::audio::detect_tempo(samples, rate);
        benchmark::DoNotOptimize(estimate);
    }
    state.counters["realtime"] = benchmark::Counter(300.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectTempoFiveMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
