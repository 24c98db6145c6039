// The live loudness meter at 48 kHz: pushing stereo blocks ("x_realtime": seconds of audio per
// second of work, goal at least 100), and one set of readings with a full hour of history, the
// most the audio thread computes after a 100 ms block. The inter-sample scan of a whole render
// (an export reads it on every pass and on the written file) over a limited mix: noise clipped
// near full scale, so that many intervals come close to the peak and are read at 16 points.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ortle/audio/dsp/inter_sample_peak.hpp"
#include "ortle/audio/dsp/loudness.hpp"

namespace {

using namespace ortle::audio;

constexpr std::uint32_t kRate = 48000;

void BM_LoudnessMeterPush(benchmark::State& state) {
    LoudnessMeter meter = new_loudness_meter(kRate);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-0.3f, 0.3f);
    std::vector<float> left(kRate), right(kRate);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = dist(rng);
        right[i] = dist(rng);
    }
    for (auto _ : state) {
        for (std::size_t from = 0; from < left.size(); from += 64) {
            loudness_meter_push(meter, std::span(left).subspan(from, 64), std::span(right).subspan(from, 64));
        }
        benchmark::DoNotOptimize(meter.block_sum);
    }
    state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoudnessMeterPush)->Unit(benchmark::kMillisecond);

void BM_LoudnessReadingsFullHour(benchmark::State& state) {
    LoudnessMeter meter = new_loudness_meter(kRate);
    for (std::size_t i = 0; i < kLiveLoudnessHistory; ++i) meter.history.push_back(0.01 + 0.001 * std::sin(0.01 * i));
    for (auto _ : state) benchmark::DoNotOptimize(loudness_readings(meter));
}
BENCHMARK(BM_LoudnessReadingsFullHour)->Unit(benchmark::kMicrosecond);

void BM_InterSamplePeakLimitedMix(benchmark::State& state) {
    std::mt19937 rng(5);
    std::normal_distribution<float> dist(0.0f, 0.4f);
    std::vector<float> interleaved(2 * 10 * kRate);
    for (float& x : interleaved) x = std::clamp(dist(rng), -0.89f, 0.89f);
    for (auto _ : state) benchmark::DoNotOptimize(inter_sample_peak(interleaved));
    state.counters["x_realtime"] = benchmark::Counter(10.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InterSamplePeakLimitedMix)->Unit(benchmark::kMillisecond);

}  // namespace
