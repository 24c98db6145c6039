// GYRE layer sources: the patch layer against an offline print of the same note (the same engine,
// resampled), the live input with and without its envelope gate, and the tape stage's speed,
// colouring and gated hiss.

#include "qze.h"
#include "qze_gyre.h"
#include "qze_signals.hpp"
#include "qze_support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using qze_test::make_gyre;
using qze_test::set_layer;
using qze_test::SubBlocks;

namespace {

using qze_test::rms;
using qze_test::settle;

// A patch that sounds at once: INIT with its filter off.
qze_patch_t sounding_patch() {
    qze_patch_t p = qze_test::plain_patch();
    p.env[0].attack = 0;
    return p;
}

TEST(GyreSources, PatchLayerIsTheEngineResampled) {
    for (float rate : {48000.0f, 44100.0f, 96000.0f}) {
        auto g = make_gyre(qze_test::small_config(rate));
        const qze_patch_t p = sounding_patch();
        qze_gyre_set_layer_patch(g.get(), 0, &p);
        qze_gyre_note_on(g.get(), 57, 100);
        const int n = static_cast<int>(0.5f * rate);
        SubBlocks seen;
        qze_test::render(g.get(), n, 128);

        // The same note printed offline: the engine at 44100 Hz, resampled as a whole buffer.
        std::vector<float> left(static_cast<size_t>(n) + 64), right(static_cast<size_t>(n) + 64);
        ASSERT_GT(qze_print_patch(&p, 57, 100, -1.0f, static_cast<float>(n + 64) / rate, rate, left.data(), right.data()), n);
        // The layer's 5 Hz DC blocker, applied to the print.
        const float r = 1.0f - qze_gyre::kTwoPi * 5.0f / rate;
        double worst = 0.0, peak = 0.0;
        for (int c = 0; c < 2; ++c) {
            const auto &ref = c == 0 ? left : right;
            float x1 = 0.0f, y1 = 0.0f;
            for (int i = 0; i < n; ++i) {
                y1 = r * y1 + ref[static_cast<size_t>(i)] - x1;
                x1 = ref[static_cast<size_t>(i)];
                worst = std::fmax(worst, std::fabs(y1 - seen.src[0][c][static_cast<size_t>(i)]));
                peak = std::fmax(peak, std::fabs(y1));
            }
        }
        EXPECT_GT(peak, 0.05) << rate;
        EXPECT_LT(worst, 2e-6) << rate;
        EXPECT_EQ(qze_gyre_active_voices(g.get()), 1);
    }
}

TEST(GyreSources, TapeSpeedScalesThePatchResampler) {
    auto g = make_gyre();
    const qze_patch_t p = sounding_patch();
    qze_gyre_set_layer_patch(g.get(), 0, &p);
    set_layer(g.get(), 0, QZE_L_TAPE, 1.0f);
    set_layer(g.get(), 0, QZE_L_WOW, 0.0f);
    set_layer(g.get(), 0, QZE_L_FLUTTER, 0.0f);
    settle(g.get());
    qze_gyre_note_on(g.get(), 60, 100);
    const qze_gyre_layer_t &layer = g->layers[0];
    for (int b = 0; b < 20; ++b) {
        qze_test::render(g.get(), 64, 64);
        ASSERT_EQ(layer.resampler.step, layer.base_ratio);  // WOW and FLUTTER 0: speed 1
    }
    set_layer(g.get(), 0, QZE_L_WOW, 1.0f);
    set_layer(g.get(), 0, QZE_L_FLUTTER, 1.0f);
    settle(g.get());
    double lo = 9, hi = 0;
    for (int b = 0; b < 2000; ++b) {
        qze_test::render(g.get(), 64, 64);
        const double k = layer.resampler.step / layer.base_ratio;
        lo = std::fmin(lo, k);
        hi = std::fmax(hi, k);
    }
    // 0.45 % wow (plus its walk) and 0.12 % flutter around 1.
    EXPECT_LT(lo, 0.996);
    EXPECT_GT(hi, 1.004);
    EXPECT_GT(lo, 0.985);
    EXPECT_LT(hi, 1.015);
}

// The tape's colouring of one channel, written out again: bump filter, treble loss, saturation.
struct TapeModel {
    float b0, b1, b2, a1, a2, kt;
    float z1 = 0, z2 = 0, lp = 0;
    TapeModel(float bump, float rate) {
        const float big = std::pow(10.0f, 6.0f * bump / 40.0f);
        const float w = qze_gyre::kTwoPi * 95.0f / rate;
        const float alpha = std::sin(w) / 1.8f, c = std::cos(w);
        const float a0 = 1.0f + alpha / big;
        b0 = (1.0f + alpha * big) / a0;
        b1 = -2.0f * c / a0;
        b2 = (1.0f - alpha * big) / a0;
        a1 = -2.0f * c / a0;
        a2 = (1.0f - alpha / big) / a0;
        kt = 1.0f - std::exp(-qze_gyre::kTwoPi * 12500.0f / rate);
    }
    float run(float x) {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        lp += (y - lp) * kt;
        return 0.91f * qze_gyre_saturate(1.1f * lp);
    }
};

TEST(GyreSources, TapeColouringOfTheLiveInput) {
    for (float bump : {0.0f, 0.5f, 1.0f}) {
        auto g = make_gyre();
        qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 0, 0.25f);
        set_layer(g.get(), 0, QZE_L_TAPE, 1.0f);
        set_layer(g.get(), 0, QZE_L_HISS, 0.0f);
        set_layer(g.get(), 0, QZE_L_BUMP, bump);
        settle(g.get());
        std::vector<float> input(4800);
        for (size_t i = 0; i < input.size(); ++i) input[i] = 0.6f * std::sin(0.02f * static_cast<float>(i)) + (i % 97 == 0 ? 0.3f : 0.0f);
        SubBlocks seen;
        qze_test::render(g.get(), 4800, 100, input.data(), nullptr);
        TapeModel model(bump, 48000.0f);
        for (size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(seen.src[0][0][i], model.run(input[i]), 2e-6f) << bump << " " << i;
    }
}

TEST(GyreSources, HissOpensWithSignalAndFadesInSilence) {
    auto g = make_gyre();
    qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 0, 0.25f);
    set_layer(g.get(), 0, QZE_L_TAPE, 1.0f);
    set_layer(g.get(), 0, QZE_L_HISS, 1.0f);
    set_layer(g.get(), 0, QZE_L_WOW, 0.0f);
    settle(g.get());
    const int n = 48000 * 4;
    std::vector<float> input(static_cast<size_t>(n), 0.0f);
    for (int i = 24000; i < 48000; ++i) input[static_cast<size_t>(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    SubBlocks seen;
    qze_test::render(g.get(), n, 128, input.data(), nullptr);
    const auto &src = seen.src[0][0];
    EXPECT_EQ(rms(src, 0, 24000), 0.0);  // silent layer, closed gate: no hiss at all
    EXPECT_LT(g->layers[0].hiss_gate, 0.01f);  // closing over seconds of silence
    // After the sound: the hiss alone, about 0.012 x (its high-passed noise), closing slowly.
    const double just_after = rms(src, 48000, 52800);
    const double later = rms(src, n - 4800, n);
    EXPECT_GT(just_after, 1e-3);
    EXPECT_LT(just_after, 0.012);
    EXPECT_LT(later, just_after * 0.01);
    // Left and right carry the same hiss.
    for (size_t i = 48000; i < 49000; ++i) ASSERT_EQ(seen.src[0][0][i], seen.src[0][1][i]);
}

TEST(GyreSources, LiveInputWithItsEnvelopeGate) {
    auto g = make_gyre();
    qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 1, 0.25f);
    set_layer(g.get(), 0, QZE_L_ATTACK, 0.0f);
    set_layer(g.get(), 0, QZE_L_SUSTAIN, 1.0f);
    set_layer(g.get(), 0, QZE_L_VEL_SENS, 0.5f);
    settle(g.get());
    const std::vector<float> input(256, 0.4f);
    {
        SubBlocks seen;
        qze_test::render(g.get(), 128, 64, input.data(), nullptr);
        for (float v : seen.src[0][0]) ASSERT_EQ(v, 0.0f);  // gated: silent until a note
    }
    qze_gyre_note_on(g.get(), 60, 64);
    {
        SubBlocks seen;
        qze_test::render(g.get(), 128, 64, input.data(), nullptr);
        const float gain = 0.5f * (64.0f / 127.0f) + 0.5f;
        EXPECT_FLOAT_EQ(seen.src[0][0][100], 0.4f * gain);
    }
    // Ungated: the input whatever the notes.
    qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 0, 0.25f);
    qze_gyre_all_notes_off(g.get());
    SubBlocks seen;
    qze_test::render(g.get(), 128, 64, input.data(), nullptr);
    EXPECT_EQ(seen.src[0][0][100], 0.4f);
}

}  // namespace
