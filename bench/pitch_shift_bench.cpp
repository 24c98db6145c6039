// Transposing a minute of stereo at 48 kHz: the time per iteration is seconds per minute of
// material. Differing channels resample on two threads; identical ones once.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "ortle/audio/dsp/pitch_shift.hpp"

namespace {

using namespace ortle::audio;

constexpr double kRate = 48000;

void BM_PitchShiftTakeMinute(benchmark::State& state) {
    const double semitones = static_cast<double>(state.range(0));
    const bool identical = state.range(1) != 0;
    const std::size_t n = static_cast<std::size_t>(60 * kRate);
    std::vector<float> left(n), right(n);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> dist(-0.05f, 0.05f);
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = 0.4f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / kRate)) + dist(rng);
        right[i] = identical ? left[i] : left[i] * 0.5f + dist(rng);
    }
    state.SetLabel(identical ? "identical channels" : "differing channels");
    for (auto _ : state) {
        auto result = pitch_shift_take(left, right, kRate, semitones);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PitchShiftTakeMinute)
    ->ArgsProduct({{-12, 5, 12, 24}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
