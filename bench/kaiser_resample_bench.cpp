// The export resampler at 96 → 44.1 kHz, stereo: the window table read with linear interpolation
// (the form exports use) against one Bessel series and one sine per tap (the reference form).
// "x_realtime" is seconds of input audio per second of wall time; the table form is to be at
// least 10 times faster than the reference and at least 100 times faster than real time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "ortle/audio/render/resample.hpp"

namespace {

using namespace ortle::audio;

constexpr std::uint32_t kFrom = 96000;
constexpr std::uint32_t kTo = 44100;

std::vector<float> material(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kFrom);
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kFrom;
        out[2 * i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 997 * t));
        out[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 15000 * t * t));
    }
    return out;
}

void run(benchmark::State& state, bool table) {
    const double seconds = static_cast<double>(state.range(0));
    const std::vector<float> in = material(seconds);
    for (auto _ : state) {
        std::vector<float> out = table ? kaiser_resample(in, kFrom, kTo) : kaiser_resample_exact(in, kFrom, kTo);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_KaiserResampleTable(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_KaiserResampleTable)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KaiserResampleExact(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_KaiserResampleExact)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
