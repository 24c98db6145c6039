// The GYRE envelope, its two shaping curves, and the instance's random numbers and walks.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qze.h"
#include "qze_gyre.h"

namespace {

TEST(GyreEnvelope, AttackSteps) {
    struct Case {
        float attack;
        int samples_to_top;  // samples until the level first reaches 1
    };
    const Case cases[] = {{0.0f, 1}, {0.0004f, 1}, {0.01f, 480}, {0.1f, 4800}};
    for (const Case &c : cases) {
        qze_gyre_env_t env{};
        qze_gyre_env_gate(&env, 1);
        std::vector<float> out(6000);
        qze_gyre_env_process(&env, c.attack, 1.0f, 0.5f, 0.3f, 48000.0f, out.data(), 6000);
        int first = 0;
        while (first < 6000 && out[static_cast<size_t>(first)] < 1.0f) ++first;
        EXPECT_NEAR(first + 1, c.samples_to_top, 1) << c.attack;
        if (c.attack == 0.01f) {
            EXPECT_FLOAT_EQ(out[0], 1.0f / 480.0f);
        }
    }
}

TEST(GyreEnvelope, DecaySustainRelease) {
    // Sustain 1: the first decay sample is already within 1e-4 and enters sustain.
    qze_gyre_env_t env{1, 1.0f};
    env.stage = 2;
    qze_gyre_env_process(&env, 0.0f, 0.5f, 1.0f, 0.3f, 48000.0f, nullptr, 1);
    EXPECT_EQ(env.stage, 3);
    EXPECT_EQ(env.level, 1.0f);

    // A decay falls by e^-5 of its distance over the decay time.
    env = {2, 1.0f};
    qze_gyre_env_process(&env, 0.0f, 0.1f, 0.25f, 0.3f, 48000.0f, nullptr, 4800);
    EXPECT_NEAR(env.level - 0.25f, 0.75f * std::exp(-5.0f), 2e-4f);

    // A changed sustain takes effect at once.
    env = {3, 0.4f};
    EXPECT_EQ(qze_gyre_env_process(&env, 0.0f, 0.1f, 0.7f, 0.3f, 48000.0f, nullptr, 1), 0.7f);

    // A release of 0 counts as 1 ms: e^-5 after 48 samples, idle soon after 1e-5.
    env = {3, 1.0f};
    qze_gyre_env_gate(&env, 0);
    EXPECT_EQ(env.stage, 4);
    std::vector<float> out(200);
    qze_gyre_env_process(&env, 0.0f, 0.1f, 1.0f, 0.0f, 48000.0f, out.data(), 200);
    EXPECT_NEAR(out[47], std::exp(-5.0f), 1e-5f);
    int idle = 0;
    while (out[static_cast<size_t>(idle)] != 0.0f) ++idle;
    EXPECT_GT(out[static_cast<size_t>(idle - 1)], 0.0f);
    EXPECT_LT(out[static_cast<size_t>(idle - 1)], 1.0e-5f / std::exp(-5.0f / 48.0f) + 1e-9f);
    EXPECT_EQ(env.stage, 0);
}

TEST(GyreEnvelope, Gates) {
    qze_gyre_env_t env{};
    qze_gyre_env_gate(&env, 0);  // idle stays idle
    EXPECT_EQ(env.stage, 0);
    env = {4, 0.3f};
    qze_gyre_env_gate(&env, 1);  // attack from the release level, not from 0
    EXPECT_EQ(env.stage, 1);
    std::vector<float> out(3);
    const float last = qze_gyre_env_process(&env, 0.01f, 0.1f, 0.5f, 0.1f, 48000.0f, out.data(), 3);
    EXPECT_FLOAT_EQ(out[0], 0.3f + 1.0f / 480.0f);
    EXPECT_EQ(last, out[2]);
    EXPECT_EQ(env.level, last);
    // Nothing moves for n of 0 or below; an unknown stage reads 0.
    env = {2, 0.5f};
    EXPECT_EQ(qze_gyre_env_process(&env, 0, 0.1f, 0.1f, 0.1f, 48000.0f, nullptr, 0), 0.5f);
    env = {9, 0.5f};
    EXPECT_EQ(qze_gyre_env_process(&env, 0, 0.1f, 0.1f, 0.1f, 48000.0f, nullptr, 1), 0.0f);
}

TEST(GyreCurves, SaturateAndSoftClip) {
    struct Case {
        float x, saturate, clip;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {0.25f, 0.25f * (27.0f + 0.0625f) / (27.0f + 9.0f * 0.0625f), 0.25f},
        {0.5f, 0.5f * 27.25f / 29.25f, 0.5f},
        {1.0f, 28.0f / 36.0f, 0.5f + 0.5f * 28.0f / 36.0f},
        {-1.0f, -28.0f / 36.0f, -0.5f - 0.5f * 28.0f / 36.0f},
        {2.0f, 2.0f * 31.0f / 63.0f, 1.0f},
        {3.0f, 1.0f, 1.0f},
        {-4.0f, -1.0f, -1.0f},
        {100.0f, 1.0f, 1.0f},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(qze_gyre_saturate(c.x), c.saturate) << c.x;
        EXPECT_FLOAT_EQ(qze_gyre_soft_clip(c.x), c.clip) << c.x;
    }
    // Both are odd, monotonic (to a float's rounding where the curve flattens) and continuous
    // across their joins.
    float prev_s = -2.0f, prev_c = -2.0f;
    for (int i = -4000; i <= 4000; ++i) {
        const float x = static_cast<float>(i) * 0.001f;
        EXPECT_GE(qze_gyre_saturate(x), prev_s - 1e-6f);
        EXPECT_GE(qze_gyre_soft_clip(x), prev_c - 1e-6f);
        EXPECT_EQ(qze_gyre_saturate(-x), -qze_gyre_saturate(x));
        prev_s = qze_gyre_saturate(x);
        prev_c = qze_gyre_soft_clip(x);
    }
    EXPECT_NEAR(qze_gyre_saturate(2.9999f), 1.0f, 1e-4f);
    EXPECT_NEAR(qze_gyre_soft_clip(0.5001f), 0.5001f, 1e-4f);
}

TEST(GyreRandom, GeneratorAndWalks) {
    uint32_t rng = 0;
    const float u = qze_gyre::draw(rng);
    EXPECT_EQ(rng, 1013904223u);
    EXPECT_EQ(u, static_cast<float>(1013904223u >> 8) / 8388608.0f - 1.0f);
    rng = 0xFFFFFFFFu;
    for (int i = 0; i < 100000; ++i) {
        const float v = qze_gyre::draw(rng);
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
    }
    // A walk keeps a spread near 1 (its stationary deviation is 1.7 / sqrt 3 = 0.98) whatever its
    // time constant, and its smoother follows it.
    for (float tau : {0.8f, 4.0f}) {
        uint32_t r = 2839;
        float x = 0.0f, s = 0.0f;
        double sum2 = 0.0;
        const int steps = 400000;
        for (int i = 0; i < steps; ++i) {
            qze_gyre::walk(x, r, 64.0f, tau, 48000.0f);
            qze_gyre::smooth(s, x, 64.0f, 48000.0f);
            sum2 += static_cast<double>(x) * x;
        }
        EXPECT_NEAR(std::sqrt(sum2 / steps), 0.98, 0.08) << tau;
    }
}

TEST(GyreFastForms, LogAndExpAgainstTheLibrary) {
    for (int i = -1200; i <= 1200; ++i) {
        const float u = static_cast<float>(i) * 0.1f;
        EXPECT_NEAR(qze_gyre::fastexp2(u) / std::exp2(u), 1.0f, 5e-6f) << u;
    }
    for (float v = 1e-24f; v < 1e24f; v *= 1.37f) EXPECT_NEAR(qze_gyre::fastlog2(v), std::log2(v), 1e-5f) << v;
}

}  // namespace
