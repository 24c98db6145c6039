// The zero-latency partitioned convolver in 64-sample blocks at 48 kHz with impulses of 1, 3 and
// 6 seconds, one and two channels, beside two FFTW references measured in the same run: a
// uniformly partitioned overlap-save convolution at the same block size (FFT 128, FFTW_MEASURE)
// and a whole-signal FFT convolution (its cost spread over the samples, as if latency were free).
//
// Counters: x_realtime is seconds of audio per second of wall time for the whole convolver,
// x_per_channel the same per channel; worst_step_us is the slowest single 64-sample block and
// p999_step_us the block time that 99.9 % of blocks stay under (the worst includes whatever the
// system did to the thread meanwhile).

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "qze.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;
// Comes to 750 blocks. The division must leave no remainder: the per-block cases index kRate input
// samples as b * kBlock, and the last block, b = 749, ends exactly at sample 48000.
constexpr int kBlocksPerIteration = kRate / kBlock;  // one second of audio

// Noise under an exponential decay that falls to about a thousandth (exp(-6.9)) by the last tap.
// The fixed seed gives every case the same taps, so seeds 1 and 2 mean the same two impulses in
// all three benchmarks.
std::vector<float> impulse(int length, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> h(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) h[i] = d(rng) * std::exp(-6.9f * static_cast<float>(i) / static_cast<float>(length));
    return h;
}

// The offset of 100 keeps the signal's noise apart from the impulses': seed 3 here draws from seed
// 103, while the impulses use 1 and 2. The signal decays over its length as an impulse does.
std::vector<float> input(int length, unsigned seed) { return impulse(length, seed + 100); }

using Clock = std::chrono::steady_clock;

// Times of single steps, in nanoseconds.
struct Steps {
    // Grows by one entry per block over all iterations, and report later sorts it in place.
    std::vector<double> ns;
    template <typename F>
    void time(F &&step) {
        const auto t0 = Clock::now();
        step();
        const auto t1 = Clock::now();
        // Stored after the second clock reading, so growth of the vector counts towards the
        // iteration's time but not towards the step's.
        ns.push_back(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
    }
};

// kIsRate divides the seconds of audio by the elapsed time, which is wall time because args sets
// UseRealTime. Without recorded steps the two block-time counters are left out.
void report(benchmark::State &state, int channels, Steps &steps, double seconds_per_iteration) {
    const double audio = static_cast<double>(state.iterations()) * seconds_per_iteration;
    state.counters["x_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
    state.counters["x_per_channel"] = benchmark::Counter(audio * channels, benchmark::Counter::kIsRate);
    if (steps.ns.empty()) return;
    std::sort(steps.ns.begin(), steps.ns.end());
    state.counters["worst_step_us"] = steps.ns.back() / 1000.0;
    // The index stays below the size: 7500 steps give 7492. With 1000 steps or fewer it is the
    // last element, the same value as worst_step_us.
    state.counters["p999_step_us"] = steps.ns[steps.ns.size() * 999 / 1000] / 1000.0;
}

void BM_QzeConvolver(benchmark::State &state) {
    const int seconds = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const int length = seconds * kRate;
    const std::vector<float> h0 = impulse(length, 1), h1 = impulse(length, 2);
    const float *hc[2] = {h0.data(), h1.data()};
    qze_ir_t *ir = qze_impulse_load(hc, channels, length, 0.5f);
    // Impulse and convolver are made once before the loop, so their set-up is not part of the
    // measured time; both are released after the report.
    qze_convolver_t *conv = qze_convolver_create(channels, length);
    const std::vector<float> x0 = input(kRate, 3), x1 = input(kRate, 4);
    std::vector<float> y0(kBlock), y1(kBlock);
    Steps steps;
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerIteration; ++b) {
            const float *in[2] = {x0.data() + b * kBlock, x1.data() + b * kBlock};
            // With one channel the second output is null, while both input pointers are filled in
            // either way.
            float *out[2] = {y0.data(), channels == 2 ? y1.data() : nullptr};
            steps.time([&] { qze_convolver_process(conv, ir, in, out, kBlock); });
        }
        benchmark::DoNotOptimize(y0.data());
        benchmark::DoNotOptimize(y1.data());
    }
    report(state, channels, steps, 1.0);
    qze_convolver_free(conv);
    qze_spectrum_free(ir);
}

// Uniformly partitioned overlap-save with FFTW: every partition is 64 taps, and each block
// multiplies the whole frequency-domain delay line.
class UniformOls {
public:
    // Rounds up so that a partial last partition counts: 48000 taps give 750 partitions, 100 taps
    // give 2. The impulse must hold at least one tap, since process takes remainders by parts_.
    UniformOls(const std::vector<float> &h) : parts_((static_cast<int>(h.size()) + kBlock - 1) / kBlock) {
        frame_ = fftwf_alloc_real(2 * kBlock);
        out_ = fftwf_alloc_real(2 * kBlock);
        spectrum_ = fftwf_alloc_complex(kBins);
        // FFTW_MEASURE overwrites the arrays while planning, so both plans are made before
        // anything is stored in the buffers. The plans stay tied to these arrays, which must live
        // as long as they do.
        forward_ = fftwf_plan_dft_r2c_1d(2 * kBlock, frame_, spectrum_, FFTW_MEASURE);
        inverse_ = fftwf_plan_dft_c2r_1d(2 * kBlock, spectrum_, out_, FFTW_MEASURE);
        taps_.assign(static_cast<size_t>(parts_) * kBins, {});
        line_.assign(static_cast<size_t>(parts_) * kBins, {});
        for (int p = 0; p < parts_; ++p) {
            std::fill(frame_, frame_ + 2 * kBlock, 0.0f);
            // Only the first half of the frame gets taps and the rest stays zero, which leaves
            // room for the overlap. FFTW does not normalise, so a forward and inverse pair scales
            // by 128; dividing the taps by 2 * kBlock cancels that, and 0.5 is an extra gain.
            for (int i = 0; i < kBlock && p * kBlock + i < static_cast<int>(h.size()); ++i)
                frame_[i] = h[static_cast<size_t>(p * kBlock + i)] * (0.5f / (2 * kBlock));
            fftwf_execute(forward_);
            for (int k = 0; k < kBins; ++k) taps_[static_cast<size_t>(p) * kBins + k] = {spectrum_[k][0], spectrum_[k][1]};
        }
        // The frame still holds the last partition's taps; process would otherwise take its second
        // half for the previous input block.
        std::fill(frame_, frame_ + 2 * kBlock, 0.0f);
    }
    ~UniformOls() {
        fftwf_destroy_plan(forward_);
        fftwf_destroy_plan(inverse_);
        fftwf_free(frame_);
        fftwf_free(out_);
        fftwf_free(spectrum_);
    }
    // Reads and writes exactly kBlock samples. The frame is the previous block followed by the new
    // one, so frame_ has to survive between calls; the inverse therefore writes to out_.
    void process(const float *in, float *out) {
        std::copy(frame_ + kBlock, frame_ + 2 * kBlock, frame_);
        std::copy(in, in + kBlock, frame_ + kBlock);
        fftwf_execute(forward_);
        // The head steps backwards over the oldest spectrum, so slot head_ + p holds the block
        // from p calls ago. Adding parts_ first avoids a negative remainder: with 750 partitions,
        // head 0 becomes 749, then 748.
        head_ = (head_ + parts_ - 1) % parts_;
        for (int k = 0; k < kBins; ++k) line_[static_cast<size_t>(head_) * kBins + k] = {spectrum_[k][0], spectrum_[k][1]};
        // Kept as a member so that calls after the first reuse its storage instead of allocating.
        std::vector<std::complex<float>> &acc = acc_;
        acc.assign(kBins, {});
        for (int p = 0; p < parts_; ++p) {
            // Pairs the block from p calls ago with partition p. With head 749 of 750, p = 1 wraps
            // to slot 0; slots not yet written are zero and add nothing.
            const std::complex<float> *x = &line_[static_cast<size_t>((head_ + p) % parts_) * kBins];
            const std::complex<float> *hp = &taps_[static_cast<size_t>(p) * kBins];
            for (int k = 0; k < kBins; ++k) acc[k] += x[k] * hp[k];
        }
        for (int k = 0; k < kBins; ++k) {
            spectrum_[k][0] = acc[k].real();
            spectrum_[k][1] = acc[k].imag();
        }
        fftwf_execute(inverse_);
        // The first half of the circular result is mixed with wrapped-around samples; only the
        // last 64 equal the linear convolution.
        std::copy(out_ + kBlock, out_ + 2 * kBlock, out);
    }

private:
    // A real transform of 128 samples has 65 distinct bins, 0 to 64; the others are their
    // conjugates.
    static constexpr int kBins = kBlock + 1;
    int parts_;
    int head_ = 0;
    float *frame_, *out_;
    fftwf_complex *spectrum_;
    fftwf_plan forward_, inverse_;
    std::vector<std::complex<float>> taps_, line_, acc_;
};

void BM_FftwUniformOls(benchmark::State &state) {
    const int seconds = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const int length = seconds * kRate;
    std::vector<std::unique_ptr<UniformOls>> conv;
    for (int c = 0; c < channels; ++c) conv.push_back(std::make_unique<UniformOls>(impulse(length, 1 + c)));
    const std::vector<float> x = input(kRate, 3);
    std::vector<float> y(kBlock);
    Steps steps;
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerIteration; ++b)
            steps.time([&] {
                // One timed step covers all channels. They share the input and overwrite the same
                // y, but each has its own impulse and delay line.
                for (auto &c : conv) c->process(x.data() + b * kBlock, y.data());
            });
        benchmark::DoNotOptimize(y.data());
    }
    report(state, channels, steps, 1.0);
}

// The whole signal (10 s) convolved at once per channel: one forward transform, one product and
// one inverse transform of a size that holds signal and impulse.
void BM_FftwWholeSignal(benchmark::State &state) {
    const int seconds = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const int length = seconds * kRate;
    const int signal = 10 * kRate;
    // The size must reach signal plus impulse, or the tail would wrap onto the start. For 1, 3 and
    // 6 seconds the sums are 528000, 624000 and 768000, all giving 1048576, so the transform cost
    // is the same for each impulse length.
    int n = 1;
    while (n < signal + length) n *= 2;
    float *buf = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex *spectrum = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, buf, spectrum, FFTW_ESTIMATE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, buf, FFTW_ESTIMATE);
    std::vector<std::vector<std::complex<float>>> taps(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        const std::vector<float> h = impulse(length, 1 + c);
        std::fill(buf, buf + n, 0.0f);
        std::copy(h.begin(), h.end(), buf);
        fftwf_execute(forward);
        taps[c].resize(static_cast<size_t>(n / 2 + 1));
        // Dividing by n here cancels the scaling of the unnormalised transform pair, so the timed
        // loop needs no extra pass for it.
        for (int k = 0; k <= n / 2; ++k) taps[c][k] = {spectrum[k][0] / n, spectrum[k][1] / n};
    }
    const std::vector<float> x = input(signal, 3);
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c) {
            // The buffer holds the previous inverse's output, so it is cleared and refilled for
            // each channel, inside the measured time.
            std::fill(buf, buf + n, 0.0f);
            std::copy(x.begin(), x.end(), buf);
            fftwf_execute(forward);
            for (int k = 0; k <= n / 2; ++k) {
                const std::complex<float> v = std::complex<float>(spectrum[k][0], spectrum[k][1]) * taps[c][k];
                spectrum[k][0] = v.real();
                spectrum[k][1] = v.imag();
            }
            fftwf_execute(inverse);
            benchmark::DoNotOptimize(buf);
        }
    }
    // There are no blocks to time here, so an empty Steps makes report leave out the block-time
    // counters. The 10.0 has to match the length of signal.
    Steps none;
    report(state, channels, none, 10.0);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(buf);
    fftwf_free(spectrum);
}

// Registers six cases; the order in Args fixes that range(0) is seconds and range(1) is channels.
void args(benchmark::internal::Benchmark *b) {
    for (int seconds : {1, 3, 6})
        for (int channels : {1, 2}) b->Args({seconds, channels});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_QzeConvolver)->Apply(args);
BENCHMARK(BM_FftwUniformOls)->Apply(args);
BENCHMARK(BM_FftwWholeSignal)->Apply(args);

}  // namespace
