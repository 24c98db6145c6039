// The GYRE sample players: reverse, loops with and without crossfade, the stretch player's length
// and pitch (numpy), its end rule, the plain player below a 1 % stretch, and the scan player's
// windows.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qze.h"
#include "qze_gyre.h"
#include "qze_support.hpp"

using qze_gyre::Region;
using qze_test::make_gyre;
using qze_test::set_layer;
using qze_test::SubBlocks;

namespace {

// Frame i holds (i + 1) / n: every frame differs and none is 0.
std::vector<float> ramp(int n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(i + 1) / static_cast<float>(n);
    return v;
}

// A reset makes the next sub-block take the parameters as set, unsmoothed.
void reset_and_step(qze_gyre_t* g) {
    qze_gyre_reset(g);
    float out[1];
    qze_gyre_render(g, nullptr, nullptr, out, out, 1);
}

std::vector<float> sine(int n, float f, float rate) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = 0.5f * std::sin(2.0f * 3.14159265f * f * static_cast<float>(i) / rate);
    return v;
}

// A sample layer whose voices play at unit gain: instant attack, full sustain, no velocity
// sensitivity, no drift.
void plain_layer(qze_gyre_t *g, const qze_sample_t *s) {
    qze_gyre_set_layer_sample(g, 0, s);
    set_layer(g, 0, QZE_L_ATTACK, 0.0f);
    set_layer(g, 0, QZE_L_SUSTAIN, 1.0f);
    set_layer(g, 0, QZE_L_VEL_SENS, 0.0f);
    set_layer(g, 0, QZE_L_RELEASE, 0.0f);
    qze_gyre_set_param(g, QZE_G_DRIFT, 0.0f);
}

TEST(GyrePlayers, ReverseEndsAfterFramesOverStep) {
    const auto frames = ramp(4800);
    const qze_sample_t s{frames.data(), nullptr, 1, 4800, 48000.0f, 60.0f};
    struct Case {
        int note;
        int length;  // F / s
    };
    for (const Case c : {Case{60, 4800}, Case{72, 2400}, Case{48, 9600}}) {
        auto g = make_gyre();
        plain_layer(g.get(), &s);
        set_layer(g.get(), 0, QZE_L_REVERSE, 1.0f);
        reset_and_step(g.get());
        qze_gyre_note_on(g.get(), c.note, 100);
        SubBlocks seen;
        qze_test::render(g.get(), 12000, 64);
        const auto &src = seen.src[0][0];
        for (int i = 0; i < c.length; ++i) {
            if (c.note == 60) {
                ASSERT_EQ(src[static_cast<size_t>(i)], frames[static_cast<size_t>(4799 - i)]) << i;
            }
            ASSERT_NE(src[static_cast<size_t>(i)], 0.0f) << i;
        }
        for (size_t i = static_cast<size_t>(c.length); i < src.size(); ++i) ASSERT_EQ(src[i], 0.0f) << i;
        EXPECT_EQ(qze_gyre_active_voices(g.get()), 0);
        EXPECT_EQ(seen.src[0][1], seen.src[0][0]);  // one channel: right = left
    }
}

TEST(GyrePlayers, LoopJumpsAndCrossfades) {
    const auto frames = ramp(1000);
    const qze_sample_t s{frames.data(), nullptr, 1, 1000, 48000.0f, 60.0f};
    // Hard jump: no crossfade, from E back to S.
    {
        qze_gyre_voice_t v{};
        v.pos = 290.0;
        const Region r{200.0, 300.0, 100.0, 0.0, true, false};
        std::vector<float> l(64), rr(64);
        qze_gyre::play_plain(v, s, r, 1.0, l.data(), rr.data(), 64);
        for (int i = 0; i < 64; ++i) {
            const int frame = 290 + i < 300 ? 290 + i : 200 + (290 + i - 300);
            ASSERT_EQ(l[static_cast<size_t>(i)], frames[static_cast<size_t>(frame)]) << i;
        }
        EXPECT_EQ(v.done, 0);
        EXPECT_EQ(v.pos, 254.0);
    }
    // Crossfade over the loop's last X frames into the X frames before S.
    {
        qze_gyre_voice_t v{};
        v.pos = 250.0;
        const Region r{200.0, 300.0, 100.0, 40.0, true, false};
        std::vector<float> l(64), rr(64);
        qze_gyre::play_plain(v, s, r, 1.0, l.data(), rr.data(), 64);
        for (int i = 0; i < 64; ++i) {
            double p = 250.0 + i;
            if (p >= 300.0) p -= 100.0;
            float want = frames[static_cast<size_t>(p)];
            if (p >= 260.0) {
                const float t = static_cast<float>((p - 260.0) / 40.0);
                want = (1.0f - t) * frames[static_cast<size_t>(p)] + t * frames[static_cast<size_t>(p - 100.0)];
            }
            ASSERT_FLOAT_EQ(l[static_cast<size_t>(i)], want) << i;
        }
    }
    // Without the loop, the end: done and silence from there on.
    {
        qze_gyre_voice_t v{};
        v.pos = 990.0;
        const Region r{200.0, 300.0, 100.0, 0.0, false, false};
        std::vector<float> l(64, 9.0f), rr(64, 9.0f);
        qze_gyre::play_plain(v, s, r, 1.0, l.data(), rr.data(), 64);
        EXPECT_EQ(v.done, 1);
        EXPECT_EQ(l[9], frames[999]);
        for (int i = 10; i < 64; ++i) ASSERT_EQ(l[static_cast<size_t>(i)] + rr[static_cast<size_t>(i)], 0.0f);
    }
}

TEST(GyrePlayers, LoopRegionFromTheParameters) {
    const auto frames = ramp(10000);
    const qze_sample_t s{frames.data(), nullptr, 1, 10000, 48000.0f, 60.0f};
    struct Case {
        float start, end, xfade;
        int first_wrap_target;  // the frame played right after the first jump
    };
    // LOOP END below LOOP START: the end moves to 64 frames after the start. XFADE with LOOP
    // START 0 gives no crossfade (it would read before the loop).
    const Case cases[] = {{0.25f, 0.5f, 0.0f, 2500}, {0.5f, 0.25f, 0.0f, 5000}, {0.0f, 0.125f, 0.5f, 0}};
    for (const Case &c : cases) {
        auto g = make_gyre();
        plain_layer(g.get(), &s);
        set_layer(g.get(), 0, QZE_L_LOOP, 1.0f);
        set_layer(g.get(), 0, QZE_L_LOOP_START, c.start);
        set_layer(g.get(), 0, QZE_L_LOOP_END, c.end);
        set_layer(g.get(), 0, QZE_L_XFADE, c.xfade);
        set_layer(g.get(), 0, QZE_L_START, c.start);
        reset_and_step(g.get());
        qze_gyre_note_on(g.get(), 60, 100);
        SubBlocks seen;
        qze_test::render(g.get(), 20000, 64);
        const auto &src = seen.src[0][0];
        const float end = c.end >= c.start + 64.0f / 10000.0f ? c.end : c.start + 0.0064f;
        const int loop_len = static_cast<int>(std::lround((end - c.start) * 10000.0f));
        // Every sample is a frame of the loop, and the loop comes round every loop_len samples.
        for (size_t i = static_cast<size_t>(loop_len); i < src.size(); ++i)
            ASSERT_NEAR(src[i], src[i - static_cast<size_t>(loop_len)], 1e-6f) << c.start << " " << i;
        EXPECT_NEAR(src[static_cast<size_t>(loop_len)], frames[static_cast<size_t>(c.first_wrap_target)], 1e-6f);
        EXPECT_EQ(qze_gyre_active_voices(g.get()), 1);
    }
}

TEST(GyrePlayers, StretchTwoDoublesTheLengthAtTheSamePitch) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy not found";
    const auto frames = sine(48000, 440.0f, 48000.0f);
    const qze_sample_t s{frames.data(), nullptr, 1, 48000, 48000.0f, 60.0f};
    auto g = make_gyre();
    plain_layer(g.get(), &s);
    set_layer(g.get(), 0, QZE_L_STRETCH, 2.0f);
    reset_and_step(g.get());
    qze_gyre_note_on(g.get(), 60, 100);
    SubBlocks seen;
    qze_test::render(g.get(), 3 * 48000, 128);
    const auto &src = seen.src[0][0];
    size_t last = 0;
    for (size_t i = 0; i < src.size(); ++i)
        if (src[i] != 0.0f) last = i;
    EXPECT_NEAR(static_cast<double>(last) / 48000.0, 2.0, 0.06);
    const auto r = qze_test::numpy(
        "x = loadf('x')[4800:86400]\n"
        "s = np.abs(np.fft.rfft(x * np.hanning(len(x)), 8 * len(x)))\n"
        "k = int(np.argmax(s))\n"
        "print('peak', k * 48000.0 / (8 * len(x)))\n",
        {}, {{"x", qze_test::doubles(src)}});
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_NEAR(r.at("peak") / 440.0, 1.0, 0.005);
}

TEST(GyrePlayers, StretchWithinOnePercentRunsThePlainPlayer) {
    const auto frames = sine(48000, 300.0f, 48000.0f);
    const qze_sample_t s{frames.data(), nullptr, 1, 48000, 48000.0f, 60.0f};
    std::vector<float> outs[3];
    const float stretches[3] = {1.0f, 1.005f, 1.02f};
    for (int k = 0; k < 3; ++k) {
        auto g = make_gyre();
        plain_layer(g.get(), &s);
        set_layer(g.get(), 0, QZE_L_STRETCH, stretches[k]);
        reset_and_step(g.get());
        qze_gyre_note_on(g.get(), 62, 100);
        outs[k] = qze_test::render(g.get(), 9600).left;
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_NE(outs[0], outs[2]);
}

TEST(GyrePlayers, StretchEndsNearAGrainBoundary) {
    const auto frames = sine(4800, 300.0f, 48000.0f);
    const qze_sample_t s{frames.data(), nullptr, 1, 4800, 48000.0f, 60.0f};
    const Region r{960.0, 4800.0, 3840.0, 384.0, false, false};
    qze_gyre_voice_t v{};
    v.stretch_pos = 4790.0;
    v.grain_pos[0] = v.grain_pos[1] = 4790.0;
    v.grain_phase[0] = 0.3f;
    v.grain_phase[1] = 0.8f;
    std::vector<float> l(64), rr(64);
    // Past the end with both windows far from their starts: not done yet.
    qze_gyre::play_stretch(v, s, r, 1.0, 1.0f, 2.0f, 48000.0f, l.data(), rr.data(), 20);
    EXPECT_EQ(v.stretch_pos, 4800.0);
    EXPECT_EQ(v.done, 0);
    // Run on until one window restarts: done while it is within 2 % of its start.
    int samples = 0;
    while (!v.done && samples < 48000) {
        qze_gyre::play_stretch(v, s, r, 1.0, 1.0f, 2.0f, 48000.0f, l.data(), rr.data(), 1);
        ++samples;
    }
    EXPECT_EQ(v.done, 1);
    EXPECT_TRUE(v.grain_phase[0] < 0.02f || v.grain_phase[1] < 0.02f);
    // 0.2 of a 50 ms grain was left before the second window restarted.
    EXPECT_NEAR(samples, static_cast<int>(0.2f * 2400.0f) - 20, 2);
}

TEST(GyrePlayers, StereoSamplesKeepTheirChannels) {
    std::vector<float> left(4800), right(4800);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = 0.25f;
        right[i] = -0.5f;
    }
    const qze_sample_t s{left.data(), right.data(), 2, 4800, 48000.0f, 60.0f};
    for (float stretch : {1.0f, 1.5f}) {
        auto g = make_gyre();
        plain_layer(g.get(), &s);
        set_layer(g.get(), 0, QZE_L_STRETCH, stretch);
        reset_and_step(g.get());
        qze_gyre_note_on(g.get(), 60, 100);
        SubBlocks seen;
        qze_test::render(g.get(), 2000, 64);
        // The stretch player's two windows add up to 1 (to the rounding of their phases).
        EXPECT_NEAR(seen.src[0][0][1500], 0.25f, 1e-4f) << stretch;
        EXPECT_NEAR(seen.src[0][1][1500], -0.5f, 2e-4f) << stretch;
    }
}

// The scan player over the layer's impulse, at unit ratio (the impulse at the engine's rate, no
// IR PITCH, no drift).
std::vector<float> scan(qze_gyre_t *g, int n) {
    std::vector<float> out(static_cast<size_t>(n));
    for (int at = 0; at < n; at += 64) qze_gyre::play_scan(g, 0, out.data() + at, n - at < 64 ? n - at : 64);
    return out;
}

qze_test::Gyre scan_layer(const qze_sample_t *imp, float rate, float pos, float loop) {
    auto g = make_gyre();
    qze_gyre_set_layer_impulse(g.get(), 0, imp, nullptr);
    qze_gyre_set_param(g.get(), QZE_G_DRIFT, 0.0f);
    set_layer(g.get(), 0, QZE_L_SCAN_RATE, rate);
    set_layer(g.get(), 0, QZE_L_SCAN_POS, pos);
    set_layer(g.get(), 0, QZE_L_SCAN_LOOP, loop);
    reset_and_step(g.get());
    return g;
}

TEST(GyrePlayers, FrozenScanLoopsAWindow) {
    // Shorter than 8192 frames: the window is the whole impulse, the loop runs from F/4 to F and
    // blends its last quarter into the quarter before F/4.
    const auto frames = ramp(4000);
    const qze_sample_t imp{frames.data(), nullptr, 1, 4000, 48000.0f, 60.0f};
    auto g = scan_layer(&imp, 0.0f, 0.9f, 1.0f);
    const auto out = scan(g.get(), 8000);
    for (int i = 0; i < 8000; ++i) {
        int p = i;
        while (p >= 4000) p -= 3000;
        float want = frames[static_cast<size_t>(p)];
        if (p >= 3000) {
            const float t = static_cast<float>(p - 3000) / 1000.0f;
            want = (1.0f - t) * frames[static_cast<size_t>(p)] + t * frames[static_cast<size_t>(p - 3000)];
        }
        ASSERT_FLOAT_EQ(out[static_cast<size_t>(i)], want) << i;
    }

    // Longer: an 8192-frame window around SCAN POS; a position outside it jumps to its centre.
    const auto wide = ramp(20000);
    const qze_sample_t big{wide.data(), nullptr, 1, 20000, 48000.0f, 60.0f};
    auto h = scan_layer(&big, 0.0f, 0.5f, 1.0f);
    h->layers[0].scan_pos = 100.0;
    const auto o = scan(h.get(), 7000);
    EXPECT_EQ(o[0], wide[10000]);
    EXPECT_EQ(o[6143], wide[16143] * (1.0f - 2047.0f / 2048.0f) + wide[10000 - 1] * (2047.0f / 2048.0f));
    EXPECT_EQ(o[6144], wide[10000]);
}

TEST(GyrePlayers, MovingScan) {
    const auto frames = ramp(8000);
    const qze_sample_t imp{frames.data(), nullptr, 1, 8000, 48000.0f, 60.0f};
    // Looping: from X = min(F/8, 0.05 ri) = 1000 to F, its last 1000 frames blended into the first.
    auto g = scan_layer(&imp, 1.0f, 0.0f, 1.0f);
    const auto out = scan(g.get(), 16000);
    for (int i = 0; i < 16000; ++i) {
        int p = i;
        while (p >= 8000) p -= 7000;
        float want = frames[static_cast<size_t>(p)];
        if (p >= 7000) {
            const float t = static_cast<float>(p - 7000) / 1000.0f;
            want = (1.0f - t) * frames[static_cast<size_t>(p)] + t * frames[static_cast<size_t>(p - 7000)];
        }
        ASSERT_FLOAT_EQ(out[static_cast<size_t>(i)], want) << i;
    }
    // Not looping: silent once past the end, until the position is set again.
    auto h = scan_layer(&imp, 2.0f, 0.0f, 0.0f);
    const auto o = scan(h.get(), 6000);
    EXPECT_EQ(o[100], frames[200]);
    for (size_t i = 4000; i < 6000; ++i) ASSERT_EQ(o[i], 0.0f);

    // Fewer than 8 frames: no crossfade, a plain loop from X (F/8 < 1 is not 0) to the end.
    const float tiny_frames[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    const qze_sample_t tiny{tiny_frames, nullptr, 1, 5, 48000.0f, 60.0f};
    auto t = scan_layer(&tiny, 1.0f, 0.0f, 1.0f);
    const auto q = scan(t.get(), 20);
    for (float v : q) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(q[4], 0.5f, 1e-6f);
    // Position 5 wraps to 0.625, between frames 0 and 1 (a silent frame before the first).
    EXPECT_NEAR(q[5], 0.1625f, 1e-6f);
}

}  // namespace
