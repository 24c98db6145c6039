#pragma once
// The GYRE benchmarks' shared cases at 48 kHz in 128-frame blocks, used on a bare engine
// (gyre_render_bench) and through the plug-in's runtime (gyre_runtime_bench).
//
// Light: one sample layer with 4 sounding voices convolved by a 1 s layer impulse, spectral off.
// Heavy: layer 1 a 16-voice sample layer whose voices each convolve a 1.5 s per-note impulse,
// layer 2 a CINDERA patch through a 6 s layer impulse, layer 3 the live input through an impulse
// captured from it (a 1 s window, renewed continuously), spectral stages on in every layer with
// TONE, GRAIN, PITCH and MOTION up, a filter in each layer, all three sounding and mixed.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "qze.h"

namespace gyre_bench {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;
constexpr int kBlocksPerIteration = 375;  // one second of audio
constexpr double kSecondsPerIteration = kBlocksPerIteration * kBlock / 48000.0;

inline std::vector<float> noise(int length, unsigned seed, float level) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-level, level);
    std::vector<float> v(static_cast<size_t>(length));
    for (float &x : v) x = d(rng);
    return v;
}

// A decaying noise impulse (60 dB down at its end).
inline std::vector<float> impulse(int length, unsigned seed) {
    std::vector<float> h = noise(length, seed, 1.0f);
    for (int i = 0; i < length; ++i) h[static_cast<size_t>(i)] *= std::exp(-6.9f * static_cast<float>(i) / static_cast<float>(length));
    return h;
}

// A two-second sample with partials and a little noise, so the spectral stages find peaks.
inline std::vector<float> tone_sample(int length) {
    std::vector<float> v = noise(length, 7, 0.02f);
    for (int i = 0; i < length; ++i) {
        const float t = static_cast<float>(i) / kRate;
        for (int h = 1; h <= 6; ++h) v[static_cast<size_t>(i)] += 0.3f / static_cast<float>(h) * std::sin(6.2831853f * 220.0f * static_cast<float>(h) * t);
    }
    return v;
}

// CPU time of the calling thread, in nanoseconds: a block's cost without the time the thread
// spent preempted.
inline double thread_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

inline double percentile(std::vector<double> &v, int per_mille) {
    std::sort(v.begin(), v.end());
    return v[v.size() * static_cast<size_t>(per_mille) / 1000];
}

// Block timings and the counters made from them: cpu_budget is CPU time over audio time (0.5 =
// half of one core); wall_budget the same in wall time summed over the blocks; p999_block_us and
// worst_block_us per block in wall time (including whatever the system did to the thread
// meanwhile), p999_block_cpu_us and worst_block_cpu_us in the thread's CPU time.
struct Timing {
    std::vector<double> ns, cpu;
    Timing() {
        ns.reserve(static_cast<size_t>(kBlocksPerIteration) * 64);
        cpu.reserve(static_cast<size_t>(kBlocksPerIteration) * 64);
    }
    template <class F>
    void block(F &&render) {
        const double c0 = thread_ns();
        const auto t0 = std::chrono::steady_clock::now();
        render();
        const auto t1 = std::chrono::steady_clock::now();
        cpu.push_back(thread_ns() - c0);
        ns.push_back(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
    }
    void report(benchmark::State &state) {
        const double audio = static_cast<double>(state.iterations()) * kSecondsPerIteration;
        state.counters["cpu_budget"] = benchmark::Counter(audio, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        double total = 0;
        for (double v : ns) total += v;
        state.counters["wall_budget"] = total * 1e-9 / audio;
        state.counters["p999_block_us"] = percentile(ns, 999) / 1000.0;
        state.counters["worst_block_us"] = ns.back() / 1000.0;
        state.counters["p999_block_cpu_us"] = percentile(cpu, 999) / 1000.0;
        state.counters["worst_block_cpu_us"] = cpu.back() / 1000.0;
    }
};

// A case's configuration, its audio (kept alive while the engine points into it) and its set-up.
struct Case {
    qze_gyre_config_t config{};
    std::vector<float> frames, voiceImpulse, layerLeft, layerRight, layerImpulse, input;
    qze_sample_t sample{};
    qze_ir_t *ir = nullptr;
    qze_impulse_set_t *set = nullptr;
    qze_patch_t patch{};
    bool heavy = false;
    Case() = default;
    Case(const Case &) = delete;
    Case &operator=(const Case &) = delete;
    ~Case() {
        qze_impulse_free(set);
        qze_spectrum_free(ir);
    }

    // Gives an engine made from `config` the case's layers, parameters (through `set_param`) and
    // notes; live inputs through `set_inputs` (layer, source, impulse, window).
    void apply(qze_gyre_t *g, const std::function<void(uint32_t, float)> &set_param) const {
        const auto layer = [&](int l, int k, float v) {
            set_param(static_cast<uint32_t>(QZE_GYRE_GLOBALS + QZE_GYRE_LAYER_PARAMS * l + k), v);
        };
        qze_gyre_set_layer_sample(g, 0, &sample);
        if (!heavy) {
            qze_gyre_set_layer_impulse(g, 0, nullptr, ir);
            layer(0, QZE_L_LOOP, 1.0f);
            for (int note : {48, 55, 60, 64}) qze_gyre_note_on(g, note, 100);
            return;
        }
        qze_gyre_set_layer_impulse_data(g, 0, set);
        layer(0, QZE_L_KEYTRACK, 1.0f);
        layer(0, QZE_L_LOOP, 1.0f);
        qze_gyre_set_layer_patch(g, 1, &patch);
        qze_gyre_set_layer_impulse(g, 1, nullptr, ir);
        for (int l = 0; l < 3; ++l) {
            layer(l, QZE_L_TONE, 0.5f);
            layer(l, QZE_L_GRAIN, 0.3f);
            layer(l, QZE_L_PITCH, 0.3f);
            layer(l, QZE_L_MOTION, 0.2f);
            layer(l, QZE_L_MOD_SOURCE, static_cast<float>((l + 1) % 3 + 1));  // the next layer's source
            layer(l, QZE_L_FILTER_TYPE, static_cast<float>(l + 1));
            layer(l, QZE_L_CUTOFF, 4000.0f);
            layer(l, QZE_L_LEVEL, 0.5f);
        }
        set_param(QZE_G_GYRE_PATH, 1.0f);
        set_param(QZE_G_PUCK_X, 0.0f);
        set_param(QZE_G_PUCK_Y, 0.0f);
        for (int note = 48; note < 64; ++note) qze_gyre_note_on(g, note, 100);
    }
};

inline void light_case(Case &c) {
    qze_gyre_default_config(&c.config);
    c.config.sample_rate = kRate;
    c.config.spectral = 0;
    c.frames = tone_sample(2 * 48000);
    c.sample = {c.frames.data(), nullptr, 1, static_cast<int32_t>(c.frames.size()), kRate, 60.0f};
    c.layerImpulse = impulse(48000, 1);
    const float *hc[2] = {c.layerImpulse.data(), c.layerImpulse.data()};
    c.ir = qze_impulse_load(hc, 1, 48000, 0.05f);
    c.input.assign(static_cast<size_t>(kBlocksPerIteration) * kBlock, 0.0f);
}

inline void heavy_case(Case &c) {
    c.heavy = true;
    qze_gyre_default_config(&c.config);
    c.config.sample_rate = kRate;
    c.config.voices = 16;
    c.config.conv_voices = 16;  // every sample voice convolves its own note's impulse
    c.frames = tone_sample(2 * 48000);
    c.sample = {c.frames.data(), nullptr, 1, static_cast<int32_t>(c.frames.size()), kRate, 60.0f};
    c.voiceImpulse = impulse(72000, 2);
    const qze_sample_t voice_ir{c.voiceImpulse.data(), nullptr, 1, 72000, kRate, 60.0f};
    c.set = qze_impulse_prepare(&voice_ir, kRate, 48, 63, 1.5f, 0.05f);
    c.layerLeft = impulse(288000, 3);
    c.layerRight = impulse(288000, 4);
    const float *lc[2] = {c.layerLeft.data(), c.layerRight.data()};
    c.ir = qze_impulse_load(lc, 2, 288000, 0.02f);
    qze_patch_init(&c.patch);
    c.input = noise(kBlocksPerIteration * kBlock, 9, 0.3f);
}

}  // namespace gyre_bench
