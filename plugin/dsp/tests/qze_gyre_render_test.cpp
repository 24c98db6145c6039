// The GYRE block render: the 64-sample grid counted since the reset, the processor's
// floating-point control switched for the call and restored, repeatable output for a seed, the
// input stage, the LFOs, the dry path and the weighted mix with drive and master.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "qze.h"
#include "qze_gyre.h"
#include "qze_support.hpp"

using qze_test::make_gyre;
using qze_test::set_layer;
using qze_test::SubBlocks;

namespace {

std::vector<float> sine_at_level(int n, float f, float level) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = level * std::sin(2.0f * 3.14159265f * f * static_cast<float>(i) / 48000.0f);
    return v;
}

TEST(GyreRender, SubBlocksFollowTheGridSinceTheReset) {
    auto g = make_gyre();
    SubBlocks seen;
    std::vector<float> l(1000), r(1000);
    // One render call: its frame count and the sub-block lengths it must produce. The steps share
    // one instance, so each starts where the last one left the grid.
    struct Step {
        int n;
        std::vector<int> lengths;
    };
    // Calls are cut at multiples of 64 counted from the reset. The first call stops at 100, so the
    // second begins with the 28 samples up to 128, then takes 64, then 8. The calls of 1 and 55
    // bring the count from 200 to 256, a boundary, so the next call starts with a full 64.
    const Step steps[] = {{100, {64, 36}}, {100, {28, 64, 8}}, {0, {}}, {-5, {}}, {1, {1}}, {55, {55}}, {200, {64, 64, 64, 8}},
                          {64, {56, 8}}};
    for (const Step &s : steps) {
        seen.clear();
        qze_gyre_render(g.get(), nullptr, nullptr, l.data(), r.data(), s.n);
        EXPECT_EQ(seen.lengths, s.lengths) << s.n;
    }
    // 100 + 100 + 1 + 55 + 200 + 64. The calls with 0 and -5 frames neither advance nor rewind the
    // count.
    EXPECT_EQ(g->frame_count, 520);
    qze_gyre_reset(g.get());
    seen.clear();
    qze_gyre_render(g.get(), nullptr, nullptr, l.data(), r.data(), 100);
    EXPECT_EQ(seen.lengths, (std::vector<int>{64, 36}));
    // Both the grid and the recorded start positions begin again at 0 after the reset.
    EXPECT_EQ(seen.starts, (std::vector<int64_t>{0, 64}));
}

#if defined(__SSE__)
// Kept at namespace scope because the hook is a plain function and has no other place to leave its
// result. Zero stands for "the hook did not run".
unsigned int csr_seen = 0;
void look_at_csr(const qze_gyre_t *, int) { csr_seen = _mm_getcsr(); }

TEST(GyreRender, FlushesDenormalsForTheCallAndRestoresTheControlWord) {
    auto g = make_gyre();
    std::vector<float> l(300), r(300);
    const unsigned int original = _mm_getcsr();
    // The caller's own modes: round toward zero, no flushing; and flushing already on.
    for (unsigned int mode : {original & ~0x8040u, (original & ~0x8040u) | 0x6000u, original | 0x8040u}) {
        _mm_setcsr(mode);
        // Calls with no frames must return with the control word intact as well, and without
        // reaching a sub-block.
        for (int n : {300, 1, 0, -1}) {
            SubBlocks seen;
            qze_test::tables();
            csr_seen = 0;
            qze_gyre::sub_block_hook = look_at_csr;
            qze_gyre_render(g.get(), nullptr, nullptr, l.data(), r.data(), n);
            qze_gyre::sub_block_hook = nullptr;
            // Read straight after the call, before the test does anything else that could touch
            // the register.
            const unsigned int after = _mm_getcsr();
            // The low six bits are sticky exception flags that ordinary arithmetic may set, so
            // they are left out of the comparison.
            EXPECT_EQ(after & ~0x3Fu, mode & ~0x3Fu) << std::hex << mode << " n " << n;  // exception flags aside
            if (n > 0) {
                // 0x8040 combines flush-to-zero with denormals-are-zero; both must be on inside
                // the call, even when the caller had them off.
                EXPECT_EQ(csr_seen & 0x8040u, 0x8040u);
                EXPECT_EQ(csr_seen & 0x6000u, mode & 0x6000u);  // the rounding mode is the caller's
            } else {
                EXPECT_EQ(csr_seen, 0u);
            }
        }
    }
    // The control word belongs to the thread, so later tests would inherit the last mode. The
    // checks above use EXPECT, not ASSERT, so a failure still gets here.
    _mm_setcsr(original);
}
#endif

// A lively instance: a sample layer with tape, the puck on an ellipse with wobble, drift.
void lively(qze_gyre_t *g, const qze_sample_t *s) {
    qze_gyre_set_layer_sample(g, 0, s);
    set_layer(g, 0, QZE_L_TAPE, 1.0f);
    set_layer(g, 0, QZE_L_FILTER_TYPE, 2.0f);
    set_layer(g, 0, QZE_L_CUTOFF, 3000.0f);
    qze_gyre_set_param(g, QZE_G_GYRE_PATH, 2.0f);
    qze_gyre_set_param(g, QZE_G_GYRE_RATE, 2.0f);
    qze_gyre_set_param(g, QZE_G_GYRE_WOBBLE, 0.8f);
    qze_gyre_set_param(g, QZE_G_DRIFT, 1.0f);
    qze_gyre_set_mod(g, 0, QZE_GSRC_LFO1, 24 + QZE_L_PAN, 0.5f);
    // Four held notes a fifth apart: 48, 55, 62 and 69.
    for (int n = 0; n < 4; ++n) qze_gyre_note_on(g, 48 + 7 * n, 90);
}

TEST(GyreRender, TheSameSeedAndCallsGiveTheSameOutput) {
    const auto frames = sine_at_level(48000, 330.0f, 0.5f);
    const qze_sample_t s{frames.data(), nullptr, 1, 48000, 48000.0f, 60.0f};
    const auto input = sine_at_level(9000, 100.0f, 0.3f);
    auto a = make_gyre();
    auto b = make_gyre();
    lively(a.get(), &s);
    lively(b.get(), &s);
    // One instance finishes before the other starts, so random state shared between them would
    // make the outputs differ. Both use the same call size and the comparison is exact.
    const auto x = qze_test::render(a.get(), 9000, 333, input.data(), nullptr);
    const auto y = qze_test::render(b.get(), 9000, 333, input.data(), nullptr);
    EXPECT_EQ(x.left, y.left);
    EXPECT_EQ(x.right, y.right);
}

TEST(GyreRender, ASeedChangesOnlyWhatRandomDrawsReach) {
    const auto frames = sine_at_level(48000, 330.0f, 0.5f);
    const qze_sample_t s{frames.data(), nullptr, 1, 48000, 48000.0f, 60.0f};
    struct Case {
        const char *what;
        // Selects the single random path that is switched on; the other two are set to 0
        // explicitly, so the defaults cannot blur the result.
        int wobble_or_drift_or_tape;  // 0 none, 1 wobble, 2 drift, 3 tape
        bool differs;
    };
    // The first case is the control: with all three amounts at 0 the seed must not change a single
    // sample.
    const Case cases[] = {{"no random path", 0, false}, {"wobble", 1, true}, {"drift", 2, true}, {"tape", 3, true}};
    for (const Case &c : cases) {
        std::vector<float> outs[2];
        for (int seed = 0; seed < 2; ++seed) {
            qze_gyre_config_t cfg = qze_test::small_config();
            // The seed is the only difference between the two runs of a case.
            cfg.seed = seed == 0 ? 2839 : 12345;
            auto g = make_gyre(cfg);
            qze_gyre_set_layer_sample(g.get(), 0, &s);
            qze_gyre_set_param(g.get(), QZE_G_DRIFT, c.wobble_or_drift_or_tape == 2 ? 1.0f : 0.0f);
            qze_gyre_set_param(g.get(), QZE_G_GYRE_WOBBLE, c.wobble_or_drift_or_tape == 1 ? 1.0f : 0.0f);
            set_layer(g.get(), 0, QZE_L_TAPE, c.wobble_or_drift_or_tape == 3 ? 1.0f : 0.0f);
            set_layer(g.get(), 0, QZE_L_FILTER_TYPE, 2.0f);
            set_layer(g.get(), 0, QZE_L_CUTOFF, 2000.0f);
            qze_gyre_note_on(g.get(), 60, 100);
            outs[seed] = qze_test::render(g.get(), 24000).left;
        }
        EXPECT_EQ(outs[0] != outs[1], c.differs) << c.what;
    }
}

TEST(GyreRender, InputStage) {
    auto g = make_gyre();
    // The recorded source is expected to carry only the trim. An input of 0.8 must appear as 0.4;
    // with LEVEL applied as well it would be 0.2.
    set_layer(g.get(), 0, QZE_L_LEVEL, 0.5f);
    qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 0, 0.25f);  // the live input as the source, ungated
    qze_gyre_set_input_trim(g.get(), 0.5f);
    const auto left = sine_at_level(500, 440.0f, 0.8f);
    const auto right = sine_at_level(500, 660.0f, 0.8f);
    {
        // Each scope records afresh, but the instance goes on, so the second render covers frames
        // 500 to 999 and its sub-blocks still follow the original grid.
        SubBlocks seen;
        qze_test::render(g.get(), 500, 100, left.data(), nullptr);
        for (size_t i = 0; i < 500; ++i) {
            ASSERT_EQ(seen.src[0][0][i], 0.5f * left[i]) << i;
            ASSERT_EQ(seen.src[0][1][i], 0.5f * left[i]) << i;  // the right repeats the trimmed left
        }
        // The last sub-block ran from sample 448 (the grid's) to 499.
        for (int i = 0; i < 52; ++i) EXPECT_EQ(g->input_mono[i], 0.5f * left[448 + static_cast<size_t>(i)]);
    }
    {
        SubBlocks seen;
        qze_test::render(g.get(), 500, 100, left.data(), right.data());
        for (size_t i = 0; i < 500; ++i) ASSERT_EQ(seen.src[0][1][i], 0.5f * right[i]);
        // The mono input is the mean of the two trimmed channels and holds the latest sub-block
        // only.
        EXPECT_EQ(g->input_mono[0], (0.5f * left[460] + 0.5f * right[460]) * 0.5f);  // frame 960
    }
    {
        SubBlocks seen;
        // The two sides are not symmetrical: a missing right copies the left, while a missing left
        // stays silent.
        qze_test::render(g.get(), 500, 100, nullptr, right.data());  // no left input: a silent left
        for (size_t i = 0; i < 500; ++i) {
            ASSERT_EQ(seen.src[0][0][i], 0.0f);
            ASSERT_EQ(seen.src[0][1][i], 0.5f * right[i]);
        }
    }
    {
        SubBlocks seen;
        qze_test::render(g.get(), 500, 100, nullptr, nullptr);  // neither: silence everywhere
        for (size_t i = 0; i < 500; ++i) ASSERT_EQ(seen.src[0][0][i] + seen.src[0][1][i], 0.0f);
        for (float v : g->input_mono) EXPECT_EQ(v, 0.0f);
    }
}

TEST(GyreRender, LfosRunAtControlRate) {
    auto g = make_gyre();
    qze_gyre_set_param(g.get(), QZE_G_LFO1_RATE, 3.0f);
    qze_gyre_set_param(g.get(), QZE_G_LFO2_RATE, 0.5f);
    qze_test::render(g.get(), 40000, 1000);
    // Phases are kept in cycles from 0 to 1. LFO 1 makes 2.5 cycles and ends at 0.5; LFO 2 ends at
    // 0.4167.
    const double p1 = std::fmod(3.0 * 40000 / 48000, 1.0);
    const double p2 = std::fmod(0.5 * 40000 / 48000, 1.0);
    EXPECT_NEAR(g->lfo1_phase, p1, 1e-4);
    EXPECT_NEAR(g->lfo2_phase, p2, 1e-4);
    // The source holds the sine of the phase at the end of the render: about 0 for LFO 1 and 0.5
    // for LFO 2. The tolerance is wider than the phase's because the sine's slope can multiply a
    // phase error by 2 pi.
    EXPECT_NEAR(g->sources[QZE_GSRC_LFO1], std::sin(2 * M_PI * p1), 1e-3);
    EXPECT_NEAR(g->sources[QZE_GSRC_LFO2], std::sin(2 * M_PI * p2), 1e-3);
}

// Recomputes every output sample from the sub-blocks' layer signals and weights: the dry sum
// (delayed by `latency`), the ramped weights, drive and master.
void check_mix(const SubBlocks &seen, const qze_test::Stereo &out, int latency, float drive, float master) {
    // Drive 0 gives a gain of 1 and drive 1 a gain of 4.
    const float d = 1.0f + 3.0f * drive;
    std::vector<float> dry[2];
    // Weights are not negative, so -1 marks that no sub-block has been seen. The first one then
    // starts at its own target and has no ramp.
    float prev[4] = {-1, -1, -1, -1};
    size_t at = 0;
    for (size_t b = 0; b < seen.lengths.size(); ++b) {
        const int m = seen.lengths[b];
        float target[4];
        for (int k = 0; k < 4; ++k) target[k] = seen.weights[k][b];
        if (prev[0] < 0.0f)
            for (int k = 0; k < 4; ++k) prev[k] = target[k];
        for (int i = 0; i < m; ++i, ++at) {
            // Runs from 1/m to exactly 1, so the last sample of a sub-block lands on the target
            // and the next ramp starts there without a step.
            const float t = static_cast<float>(i + 1) / static_cast<float>(m);
            for (int c = 0; c < 2; ++c) {
                // Stored before the delayed read below, which with a latency of 0 fetches this
                // very sample.
                dry[c].push_back(seen.src[0][c][at] + seen.src[1][c][at] + seen.src[2][c][at]);
                const float dr = at >= static_cast<size_t>(latency) ? dry[c][at - static_cast<size_t>(latency)] : 0.0f;
                float w[4];
                for (int k = 0; k < 4; ++k) w[k] = prev[k] + (target[k] - prev[k]) * t;
                // The dry sum is soft-clipped by itself before weighting; the node outputs enter
                // as recorded.
                const float sum = w[0] * seen.wet[0][c][at] + w[1] * seen.wet[1][c][at] + w[2] * seen.wet[2][c][at] +
                                  w[3] * qze_gyre_soft_clip(dr);
                // Division by sqrt(d) takes back part of the drive's gain: at drive 1 the mix is
                // raised by 4 before the clip and halved after it. The comparison below is exact,
                // so the order of these operations matters.
                const float want = qze_gyre_soft_clip(sum * d) * (master / std::sqrt(d));
                ASSERT_EQ((c == 0 ? out.left : out.right)[at], want) << at << " " << c;
            }
        }
        for (int k = 0; k < 4; ++k) prev[k] = target[k];
    }
}

TEST(GyreRender, MixDryPathDriveAndMaster) {
    struct Case {
        bool spectral;
        float drive, master;
    };
    const Case cases[] = {{false, 0.0f, 1.0f}, {false, 1.0f, 0.5f}, {true, 0.1f, 0.8f}, {true, 0.6f, 2.0f}};
    const auto frames = sine_at_level(48000, 220.0f, 0.9f);
    const qze_sample_t s{frames.data(), nullptr, 1, 48000, 48000.0f, 60.0f};
    // A peak of 1.5 pushes the dry path well into its soft clip.
    const auto input = sine_at_level(3000, 50.0f, 1.5f);
    for (const Case &c : cases) {
        qze_gyre_config_t cfg = qze_test::small_config();
        cfg.spectral = c.spectral ? 1 : 0;
        auto g = make_gyre(cfg);
        qze_gyre_set_layer_sample(g.get(), 0, &s);
        qze_gyre_set_layer_inputs(g.get(), 2, 1, 0, 0, 0.25f);
        set_layer(g.get(), 2, QZE_L_PAN, -0.5f);
        set_layer(g.get(), 0, QZE_L_LEVEL, 2.0f);
        qze_gyre_set_param(g.get(), QZE_G_DRIVE, c.drive);
        qze_gyre_set_param(g.get(), QZE_G_MASTER, c.master);
        // A moving puck changes the weights from one sub-block to the next, so the ramps are
        // really exercised.
        qze_gyre_set_param(g.get(), QZE_G_GYRE_PATH, 1.0f);
        qze_gyre_set_param(g.get(), QZE_G_GYRE_RATE, 5.0f);
        qze_gyre_set_param(g.get(), QZE_G_DRY_X, 0.0f);
        qze_gyre_set_param(g.get(), QZE_G_DRY_Y, 0.1f);
        qze_gyre_note_on(g.get(), 60, 127);
        SubBlocks seen;
        const auto out = qze_test::render(g.get(), 3000, 100, input.data(), nullptr);
        // The spectral path delays its output by 256 samples, and the dry path must be delayed
        // equally to stay aligned.
        EXPECT_EQ(g->spectral_latency, c.spectral ? 256 : 0);
        check_mix(seen, out, g->spectral_latency, c.drive, c.master);
        // The soft clip stays within 1, so the output is bounded by master / sqrt(d). For drive
        // 0.6 and master 2 that is 2 / sqrt(2.8), about 1.195.
        for (size_t i = 0; i < out.left.size(); ++i) ASSERT_LE(std::fabs(out.left[i]), c.master / std::sqrt(1.0f + 3.0f * c.drive) + 1e-6f);
    }
}

TEST(GyreRender, DriveZeroAndMasterOneLeaveAQuietMixUnchanged) {
    auto g = make_gyre();
    qze_gyre_set_param(g.get(), QZE_G_DRIVE, 0.0f);
    qze_gyre_set_param(g.get(), QZE_G_MASTER, 1.0f);
    qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 0, 0.25f);
    set_layer(g.get(), 0, QZE_L_LEVEL, 2.0f);
    // The puck, every node and DRY on one point: a quarter each.
    for (int k = 0; k < 10; ++k) qze_gyre_set_param(g.get(), static_cast<uint32_t>(k), 0.0f);
    // With a constant input any delay of the dry path makes no difference at frame 600.
    const std::vector<float> input(640, 0.3f);
    SubBlocks seen;
    const auto out = qze_test::render(g.get(), 640, 64, input.data(), nullptr);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(seen.weights[k].back(), 0.25f);
    // The dry share is 0.25 * 0.3 = 0.075, without LEVEL's 2.0, which does not act on the source.
    // Nodes 2 and 3 are left out because only layer 0 is given a source. No clip appears either:
    // at this level the soft clip must pass the signal unchanged.
    const float mix = 0.25f * seen.wet[0][0][600] + 0.25f * 0.3f;
    EXPECT_FLOAT_EQ(out.left[600], mix);
}

}  // namespace
