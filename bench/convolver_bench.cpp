// The partitioned convolver on a 3 s impulse at 48 kHz (one channel), against one whole-signal
// FFT convolution of the same input in the same run. "x_realtime" is seconds of audio per
// second of work (the goal is at least 100 per channel); "worst_step_us" is the typical time of
// the dearest 256-sample step, "step_budget%" its share of the 5.33 ms it has in real time, and
// "longest_seen_us" the longest step measured, preemptions included.

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "ortle/audio/dsp/convolver.hpp"

namespace {

using namespace ortle::audio;

constexpr std::size_t kRate = 48000;
constexpr std::size_t kImpulse = 3 * kRate;
constexpr std::size_t kInput = kRate;  // one second per iteration

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// A decaying noise impulse, as a room would give.
std::vector<float> impulse() {
    std::vector<float> h = noise(kImpulse, 1);
    for (std::size_t i = 0; i < h.size(); ++i) h[i] *= std::exp(-6.9f * static_cast<float>(i) / kImpulse);
    return h;
}

void BM_ConvolverPerSample(benchmark::State& state) {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    Convolver convolver(impulse());
    const std::vector<float> x = noise(kInput, 2);
    // Step times by position in the tail's 16-step cycle (the one that transforms the tail's
    // block costs most); the typical time of the dearest position is the worst single step, free
    // of the moments when the machine gave the thread no time at all.
    std::vector<std::vector<double>> by_position(Convolver::kTailSteps);
    std::size_t step = 0;
    double longest = 0;
    for (auto _ : state) {
        float sink = 0;
        for (std::size_t from = 0; from < x.size(); from += Convolver::kBlock, ++step) {
            const auto start = std::chrono::steady_clock::now();
            for (std::size_t i = from; i < from + Convolver::kBlock; ++i) sink += convolver.process(x[i]);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            by_position[step % Convolver::kTailSteps].push_back(took.count());
            longest = std::max(longest, took.count());
        }
        benchmark::DoNotOptimize(sink);
    }
    double worst = 0;
    for (auto& times : by_position) {
        if (times.empty()) continue;
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
        worst = std::max(worst, times[times.size() / 2]);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(kInput) / kRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["worst_step_us"] = worst * 1e6;
    state.counters["step_budget%"] = 100.0 * worst / (static_cast<double>(Convolver::kBlock) / kRate);
    state.counters["longest_seen_us"] = longest * 1e6;
}
BENCHMARK(BM_ConvolverPerSample)->Unit(benchmark::kMillisecond);

// The same second of input convolved in one go: one forward transform of the input and of the
// impulse, one product, one inverse transform (plans made before timing).
void BM_WholeSignalFftConvolution(benchmark::State& state) {
    std::size_t n = 1;
    while (n < kInput + kImpulse - 1) n <<= 1;
    const std::vector<float> h = impulse(), x = noise(kInput, 2);
    float* in = fftwf_alloc_real(n);
    float* out = fftwf_alloc_real(n);
    fftwf_complex* spectrum_x = fftwf_alloc_complex(n / 2 + 1);
    fftwf_complex* spectrum_h = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan forward_x = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, spectrum_x, FFTW_ESTIMATE);
    fftwf_plan forward_h = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, spectrum_h, FFTW_ESTIMATE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(static_cast<int>(n), spectrum_x, out, FFTW_ESTIMATE);
    for (auto _ : state) {
        std::fill(in, in + n, 0.0f);
        std::copy(h.begin(), h.end(), in);
        fftwf_execute(forward_h);
        std::fill(in, in + n, 0.0f);
        std::copy(x.begin(), x.end(), in);
        fftwf_execute(forward_x);
        for (std::size_t k = 0; k < n / 2 + 1; ++k) {
            const float re = spectrum_x[k][0] * spectrum_h[k][0] - spectrum_x[k][1] * spectrum_h[k][1];
            const float im = spectrum_x[k][0] * spectrum_h[k][1] + spectrum_x[k][1] * spectrum_h[k][0];
            spectrum_x[k][0] = re;
            spectrum_x[k][1] = im;
        }
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(out[kInput - 1]);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(kInput) / kRate, benchmark::Counter::kIsIterationInvariantRate);
    fftwf_destroy_plan(forward_x);
    fftwf_destroy_plan(forward_h);
    fftwf_destroy_plan(inverse);
    fftwf_free(in);
    fftwf_free(out);
    fftwf_free(spectrum_x);
    fftwf_free(spectrum_h);
}
BENCHMARK(BM_WholeSignalFftConvolution)->Unit(benchmark::kMillisecond);

// Building a convolver for the impulse (done off the audio thread).
void BM_ConvolverBuild(benchmark::State& state) {
    const std::vector<float> h = impulse();
    for (auto _ : state) {
        Convolver convolver(h);
        benchmark::DoNotOptimize(&convolver);
    }
}
BENCHMARK(BM_ConvolverBuild)->Unit(benchmark::kMillisecond);

}  // namespace
