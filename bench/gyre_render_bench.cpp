// The GYRE render at 48 kHz in 128-frame blocks, as a share of the real-time budget (the block's
// 2.667 ms).
//
// Light: one sample layer with 4 sounding voices convolved by a 1 s layer impulse, spectral off.
// Heavy: layer 1 a 16-voice sample layer whose voices each convolve a 1.5 s per-note impulse,
// layer 2 a CINDERA patch through a 6 s layer impulse, layer 3 the live input through an impulse
// captured from it (a 1 s window, renewed continuously), spectral stages on in every layer with
// TONE, GRAIN, PITCH and MOTION up, a filter in each layer, all three sounding and mixed.
//
// Counters: cpu_budget is CPU time over audio time (0.5 = half of one core); wall_budget the same
// in wall time summed over the blocks. Per block: p999_block_us is the wall time 99.9 % of blocks
// stay under and worst_block_us the slowest (both include whatever the system did to the thread
// meanwhile); p999_block_cpu_us and worst_block_cpu_us the same in the thread's CPU time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <time.h>

#include "qze.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;
constexpr int kBlocksPerIteration = 375;  // one second of audio
constexpr double kSecondsPerIteration = kBlocksPerIteration * kBlock / 48000.0;

std::vector<float> noise(int length, unsigned seed, float level) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> v(static_cast<size_t>(length));
    for (float &x : v) x = d(rng);
    return v;
}

// A decaying noise impulse (60 dB down at its end).
std::vector<float> impulse(int length, unsigned seed) {
    std::vector<float> h = noise(length, seed, 1.0f);
    for (int i = 0; i < length; ++i) h[static_cast<size_t>(i)] *= std::exp(-6.9f * static_cast<float>(i) / static_cast<float>(length));
    return h;
}

// A two-second sample with partials and a little noise, so the spectral stages find peaks.
std::vector<float> tone_sample(int length) {
    std::vector<float> v = noise(length, 7, 0.02f);
    for (int i = 0; i < length; ++i) {
        const float t = static_cast<float>(i) / kRate;
        for (int h = 1; h <= 6; ++h) v[static_cast<size_t>(i)] += 0.3f / static_cast<float>(h) * std::sin(6.2831853f * 220.0f * static_cast<float>(h) * t);
    }
    return v;
}

void set_layer(qze_gyre_t *g, int layer, int k, float value) {
    qze_gyre_set_param(g, static_cast<uint32_t>(QZE_GYRE_GLOBALS + QZE_GYRE_LAYER_PARAMS * layer + k), value);
}

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread, in nanoseconds: a block's cost without the time the thread
// spent preempted.
double thread_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double percentile(std::vector<double> &v, int per_mille) {
    std::sort(v.begin(), v.end());
    return v[v.size() * static_cast<size_t>(per_mille) / 1000];
}

// Renders one second per iteration with the live input fed from `input`, timing every block.
void run(benchmark::State &state, qze_gyre_t *g, const std::vector<float> &input) {
    std::vector<float> left(kBlock), right(kBlock);
    std::vector<double> ns, cpu;
    ns.reserve(static_cast<size_t>(kBlocksPerIteration) * 64);
    cpu.reserve(static_cast<size_t>(kBlocksPerIteration) * 64);
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerIteration; ++b) {
            const float *in = input.data() + static_cast<size_t>(b) * kBlock;
            const double c0 = thread_ns();
            const auto t0 = Clock::now();
            qze_gyre_render(g, in, nullptr, left.data(), right.data(), kBlock);
            const auto t1 = Clock::now();
            cpu.push_back(thread_ns() - c0);
            ns.push_back(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double audio = static_cast<double>(state.iterations()) * kSecondsPerIteration;
    state.counters["cpu_budget"] = benchmark::Counter(audio, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    double total = 0;
    for (double v : ns) total += v;
    state.counters["wall_budget"] = total * 1e-9 / audio;
    state.counters["p999_block_us"] = percentile(ns, 999) / 1000.0;
    state.counters["worst_block_us"] = ns.back() / 1000.0;
    state.counters["p999_block_cpu_us"] = percentile(cpu, 999) / 1000.0;
    state.counters["worst_block_cpu_us"] = cpu.back() / 1000.0;
    state.counters["voices"] = qze_gyre_active_voices(g);
}

void BM_GyreLight(benchmark::State &state) {
    qze_gyre_config_t c;
    qze_gyre_default_config(&c);
    c.sample_rate = kRate;
    c.spectral = 0;
    qze_gyre_t *g = qze_gyre_create(&c);
    const std::vector<float> frames = tone_sample(2 * 48000);
    const qze_sample_t sample{frames.data(), nullptr, 1, static_cast<int32_t>(frames.size()), kRate, 60.0f};
    const std::vector<float> h = impulse(48000, 1);
    const float *hc[2] = {h.data(), h.data()};
    qze_ir_t *ir = qze_impulse_load(hc, 1, 48000, 0.05f);
    qze_gyre_set_layer_sample(g, 0, &sample);
    qze_gyre_set_layer_impulse(g, 0, nullptr, ir);
    set_layer(g, 0, QZE_L_LOOP, 1.0f);
    for (int note : {48, 55, 60, 64}) qze_gyre_note_on(g, note, 100);
    const std::vector<float> silence(static_cast<size_t>(kBlocksPerIteration) * kBlock, 0.0f);
    run(state, g, silence);
    qze_gyre_destroy(g);
    qze_spectrum_free(ir);
}

void BM_GyreHeavy(benchmark::State &state) {
    qze_gyre_config_t c;
    qze_gyre_default_config(&c);
    c.sample_rate = kRate;
    c.voices = 16;
    c.conv_voices = 16;  // every sample voice convolves its own note's impulse
    qze_gyre_t *g = qze_gyre_create(&c);

    // Layer 1: the sample, its voices keytracked to 1.5 s per-note impulses.
    const std::vector<float> frames = tone_sample(2 * 48000);
    const qze_sample_t sample{frames.data(), nullptr, 1, static_cast<int32_t>(frames.size()), kRate, 60.0f};
    const std::vector<float> hv = impulse(72000, 2);
    const qze_sample_t voice_ir{hv.data(), nullptr, 1, 72000, kRate, 60.0f};
    qze_impulse_set_t *set = qze_impulse_prepare(&voice_ir, kRate, 48, 63, 1.5f, 0.05f);
    qze_gyre_set_layer_sample(g, 0, &sample);
    qze_gyre_set_layer_impulse_data(g, 0, set);
    set_layer(g, 0, QZE_L_KEYTRACK, 1.0f);
    set_layer(g, 0, QZE_L_LOOP, 1.0f);

    // 6 s stereo layer impulses: layer 2 convolves the patch with its own.
    const std::vector<float> l0 = impulse(288000, 3), l1 = impulse(288000, 4);
    const float *lc[2] = {l0.data(), l1.data()};
    qze_ir_t *layer_ir = qze_impulse_load(lc, 2, 288000, 0.02f);
    qze_patch_t patch;
    qze_patch_init(&patch);
    qze_gyre_set_layer_patch(g, 1, &patch);
    qze_gyre_set_layer_impulse(g, 1, nullptr, layer_ir);

    // Layer 3: the live input as source and as a captured impulse.
    qze_gyre_set_layer_inputs(g, 2, 1, 1, 0, 1.0f);

    for (int l = 0; l < 3; ++l) {
        set_layer(g, l, QZE_L_TONE, 0.5f);
        set_layer(g, l, QZE_L_GRAIN, 0.3f);
        set_layer(g, l, QZE_L_PITCH, 0.3f);
        set_layer(g, l, QZE_L_MOTION, 0.2f);
        set_layer(g, l, QZE_L_MOD_SOURCE, static_cast<float>((l + 1) % 3 + 1));  // the next layer's source
        set_layer(g, l, QZE_L_FILTER_TYPE, static_cast<float>(l + 1));
        set_layer(g, l, QZE_L_CUTOFF, 4000.0f);
        set_layer(g, l, QZE_L_LEVEL, 0.5f);
    }
    qze_gyre_set_param(g, QZE_G_GYRE_PATH, 1.0f);
    qze_gyre_set_param(g, QZE_G_PUCK_X, 0.0f);
    qze_gyre_set_param(g, QZE_G_PUCK_Y, 0.0f);
    for (int note = 48; note < 64; ++note) qze_gyre_note_on(g, note, 100);

    const std::vector<float> input = noise(kBlocksPerIteration * kBlock, 9, 0.3f);
    run(state, g, input);
    qze_gyre_destroy(g);
    qze_impulse_free(set);
    qze_spectrum_free(layer_ir);
}

}  // namespace

BENCHMARK(BM_GyreLight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GyreHeavy)->Unit(benchmark::kMillisecond);
