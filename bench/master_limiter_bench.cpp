// The master limiter at 48 kHz on a second of loud stereo noise in 64-frame blocks, limiting all
// the way: nanoseconds per stereo frame ("ns_per_frame"). Beside it, libebur128's true-peak scan
// of the same signal in the same blocks (its 4× interpolation, with the K-weighting that its
// true-peak mode always runs as well); the goal is the limiter within twice the scan's time.

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <random>
#include <vector>

#include "ortle/audio/dsp/master_limiter.hpp"

namespace {

using namespace ortle::audio;

constexpr std::uint32_t kRate = 48000;

struct Signal {
    std::vector<float> left, right, interleaved;
};

const Signal& loud_noise() {
    static const Signal signal = [] {
        Signal s{std::vector<float>(kRate), std::vector<float>(kRate), std::vector<float>(2 * kRate)};
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
        for (std::size_t i = 0; i < kRate; ++i) {
            s.left[i] = s.interleaved[2 * i] = dist(rng);
            s.right[i] = s.interleaved[2 * i + 1] = dist(rng);
        }
        return s;
    }();
    return signal;
}

void per_frame(benchmark::State& state) {
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(kRate) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_MasterLimiter(benchmark::State& state) {
    const Signal& signal = loud_noise();
    MasterLimiter limiter(kRate);
    set_param_by_name(limiter, "input", 6);
    std::vector<float> left(kRate), right(kRate);
    for (auto _ : state) {
        state.PauseTiming();
        left = signal.left;
        right = signal.right;
        state.ResumeTiming();
        for (std::size_t from = 0; from < left.size(); from += 64) {
            limiter.process(std::span(left).subspan(from, 64), std::span(right).subspan(from, 64));
        }
        benchmark::DoNotOptimize(left.data());
    }
    per_frame(state);
}
BENCHMARK(BM_MasterLimiter)->Unit(benchmark::kMillisecond);

void BM_Ebur128TruePeakScan(benchmark::State& state) {
    const Signal& signal = loud_noise();
    ebur128_state* meter = ebur128_init(2, kRate, EBUR128_MODE_TRUE_PEAK);
    for (auto _ : state) {
        for (std::size_t from = 0; from < kRate; from += 64) {
            ebur128_add_frames_float(meter, signal.interleaved.data() + 2 * from, 64);
        }
        double peak = 0;
        ebur128_true_peak(meter, 0, &peak);
        benchmark::DoNotOptimize(peak);
    }
    ebur128_destroy(&meter);
    per_frame(state);
}
BENCHMARK(BM_Ebur128TruePeakScan)->Unit(benchmark::kMillisecond);

}  // namespace
