// The engine's real FFT beside FFTW (single precision, FFTW_MEASURE plans) in the same run: one
// forward and one inverse transform per iteration, at the convolver's sizes 128, 1024 and 8192.
// The counter pairs_per_s is transform pairs per second.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "qze.h"

namespace {

// Deterministic mix of two sinusoids, with magnitude at most 1.25, so both benchmarks transform
// identical samples at a given n.
std::vector<float> signal(int n) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[i] = std::sin(0.37f * i) + 0.25f * std::cos(1.91f * i);
    return x;
}

void BM_QzeFftPair(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    qze_fft_t *plan = qze_fft_create(static_cast<uint32_t>(n));
    // A real signal of n samples has a conjugate-symmetric spectrum, so n / 2 + 1 bins describe
    // it: 65 for n = 128.
    std::vector<float> x = signal(n), re(n / 2 + 1), im(n / 2 + 1), y(n);
    for (auto _ : state) {
        qze_fft_forward(plan, x.data(), re.data(), im.data());
        qze_fft_inverse(plan, re.data(), im.data(), y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    // One iteration is one pair, so the iteration count divided by elapsed time gives pairs per
    // second.
    state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    qze_fft_free(plan);
}

void BM_FftwPair(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    float *x = fftwf_alloc_real(static_cast<size_t>(n));
    float *y = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex *spectrum = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, x, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, y, FFTW_MEASURE);
    const std::vector<float> s = signal(n);
    // Filled only after planning, because FFTW_MEASURE runs trial transforms that overwrite x and
    // spectrum.
    for (int i = 0; i < n; ++i) x[i] = s[i];
    for (auto _ : state) {
        fftwf_execute(forward);
        // The complex-to-real transform may destroy spectrum, which the next forward transform
        // rewrites from the preserved x. FFTW does not normalise, so y holds n times x.
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
    }
    state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(x);
    fftwf_free(y);
    fftwf_free(spectrum);
}

// Each Arg arrives as state.range(0); keep both lists equal so every size has its counterpart.
BENCHMARK(BM_QzeFftPair)->Arg(128)->Arg(1024)->Arg(8192);
BENCHMARK(BM_FftwPair)->Arg(128)->Arg(1024)->Arg(8192);

}  // namespace
