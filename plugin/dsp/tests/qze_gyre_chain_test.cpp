// The GYRE layer chain: convolution with the layer's impulse against numpy.convolve, the BODY
// ramp and bypass rules, per-voice impulses and their awaited tails, the live-capture cycle, the
// spectral stage's modulator, the two filters against their transfer functions (numpy FFT of
// impulse responses), and level with constant-power pan.

#include "qze.h"
#include "qze_gyre.h"
#include "qze_signals.hpp"
#include "qze_support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using qze_test::make_gyre;
using qze_test::set_layer;
using qze_test::SubBlocks;

namespace {

using qze_test::lcg_noise;
using qze_test::settle;

std::vector<float> decaying(int n, uint32_t seed) {
    auto v = lcg_noise(n, seed, 1.0f);
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] *= std::exp(-4.0f * static_cast<float>(i) / static_cast<float>(n));
    return v;
}

// A reset, then one sub-block of silence: the parameters as set, unsmoothed, and the next render
// on the grid.
TEST(GyreChain, LayerConvolutionMatchesNumpy) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy not found";
    const auto frames = lcg_noise(48000, 1, 0.5f);
    const qze_sample_t s{frames.data(), nullptr, 1, 48000, 48000.0f, 60.0f};
    for (int channels : {1, 2}) {
        const auto h0 = decaying(3000, 2);
        const auto h1 = decaying(3000, 3);
        const float *hc[2] = {h0.data(), h1.data()};
        qze_ir_t *ir = qze_impulse_load(hc, channels, 3000, 0.1f);
        auto g = make_gyre();
        qze_gyre_set_layer_sample(g.get(), 0, &s);
        qze_gyre_set_layer_impulse(g.get(), 0, nullptr, ir);
        set_layer(g.get(), 0, QZE_L_ATTACK, 0.0f);
        set_layer(g.get(), 0, QZE_L_SUSTAIN, 1.0f);
        set_layer(g.get(), 0, QZE_L_VEL_SENS, 0.0f);
        set_layer(g.get(), 0, QZE_L_BODY, 1.0f);
        set_layer(g.get(), 0, QZE_L_LEVEL, 0.2f);
        qze_gyre_set_param(g.get(), QZE_G_DRIFT, 0.0f);
        settle(g.get());  // BODY and the pan gains now sit at their values
        qze_gyre_note_on(g.get(), 60, 100);
        SubBlocks seen;
        qze_test::render(g.get(), 12000, 100);
        // The voice plays the sample itself.
        for (size_t i = 0; i < 12000; ++i) ASSERT_EQ(seen.src[0][0][i], frames[i]);
        const auto r = qze_test::numpy(
            "x = loadf('x')\n"
            "worst, peak = 0.0, 0.0\n"
            "for c in range(2):\n"
            "    h = loadf('h%d' % (c if " + std::to_string(channels) + " == 2 else 0)) * 0.1\n"
            "    y = 0.2 * np.convolve(x, h)[:len(x)]\n"
            "    peak = max(peak, np.max(np.abs(y)))\n"
            "    worst = max(worst, np.max(np.abs(y - loadf('w%d' % c))))\n"
            "print('worst', worst)\n"
            "print('peak', peak)\n",
            {},
            {{"x", qze_test::doubles(seen.src[0][0])},
             {"h0", qze_test::doubles(h0)},
             {"h1", qze_test::doubles(h1)},
             {"w0", qze_test::doubles(seen.wet[0][0])},
             {"w1", qze_test::doubles(seen.wet[0][1])}});
        ASSERT_TRUE(r.ran) << r.error;
        EXPECT_LT(r.at("peak"), 0.5) << "the soft clip would bend the comparison";
        EXPECT_GT(r.at("peak"), 0.05);
        EXPECT_LT(r.at("worst"), 1e-4) << channels;
        qze_gyre_set_layer_impulse(g.get(), 0, nullptr, nullptr);
        qze_spectrum_free(ir);
    }
}

TEST(GyreChain, BodyRampAndBypass) {
    const auto h = decaying(4000, 5);
    const float *hc[2] = {h.data(), h.data()};
    qze_ir_t *ir = qze_impulse_load(hc, 1, 4000, 0.2f);
    auto g = make_gyre();
    qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 0, 0.25f);  // the live input, ungated
    qze_gyre_set_layer_impulse(g.get(), 0, nullptr, ir);
    settle(g.get());
    auto input = lcg_noise(8000, 9, 0.3f);
    for (size_t i = 1500; i < input.size(); ++i) input[i] = 0.0f;
    auto body = [&](float v) { set_layer(g.get(), 0, QZE_L_BODY, v); };
    const qze_gyre_layer_t &layer = g->layers[0];
    std::vector<float> out_l(64), out_r(64);
    int at = 0;
    auto block = [&] {
        qze_gyre_render(g.get(), input.data() + at, nullptr, out_l.data(), out_r.data(), 64);
        at += 64;
    };
    for (int b = 0; b < 30; ++b) block();  // the tail rings on after the input stops at 1500
    ASSERT_EQ(layer.conv_active, 1);
    ASSERT_NE(layer.wet[0][10], 0.0f);
    // BODY 0 after BODY 1: this sub-block still convolves and ramps to 0 (the base value reaches
    // the effective value at once only after a reset, so both are forced here).
    body(0.0f);
    g->effective[24 + QZE_L_BODY] = 0.0f;
    g->values_ready = 1;
    {
        SubBlocks seen;
        block();
        EXPECT_EQ(layer.conv_active, 1);
        EXPECT_EQ(seen.wet[0][0][63], seen.src[0][0][63]);  // b = 0 on the last sample
        EXPECT_NE(seen.wet[0][0][0], 0.0f);
    }
    block();
    EXPECT_EQ(layer.conv_active, 0);  // both BODY values at 0: bypassed
    EXPECT_EQ(layer.wet[0][5], layer.src[0][5]);
    // BODY back: the convolver starts from silence, so no stale tail plays.
    body(1.0f);
    g->effective[24 + QZE_L_BODY] = 1.0f;
    for (int b = 0; b < 3; ++b) {
        block();
        for (int i = 0; i < 64; ++i) ASSERT_EQ(layer.wet[0][i], 0.0f) << b << " " << i;
    }
    EXPECT_EQ(layer.conv_active, 1);
    qze_gyre_set_layer_impulse(g.get(), 0, nullptr, nullptr);
    block();
    EXPECT_EQ(layer.conv_active, 0);
    qze_spectrum_free(ir);
}

TEST(GyreChain, PerVoiceImpulsesAwaitTheirTails) {
    const auto frames = lcg_noise(4800, 11, 0.4f);
    const qze_sample_t s{frames.data(), nullptr, 1, 4800, 48000.0f, 60.0f};
    const auto h = decaying(3000, 12);
    const float *hc[2] = {h.data(), h.data()};
    qze_ir_t *ir = qze_impulse_load(hc, 1, 3000, 0.3f);
    qze_ir_t *one[1] = {ir};
    qze_impulse_set_t set{0, 0, one};
    for (float body : {1.0f, 0.0f}) {
        auto g = make_gyre();
        qze_gyre_set_layer_sample(g.get(), 0, &s);
        qze_gyre_set_layer_impulse(g.get(), 0, nullptr, ir);  // bypassed while the voices convolve
        qze_gyre_set_layer_impulse_data(g.get(), 0, &set);
        set_layer(g.get(), 0, QZE_L_KEYTRACK, 1.0f);
        set_layer(g.get(), 0, QZE_L_BODY, body);
        set_layer(g.get(), 0, QZE_L_ATTACK, 0.0f);
        set_layer(g.get(), 0, QZE_L_RELEASE, 0.0f);
        qze_gyre_set_param(g.get(), QZE_G_DRIFT, 0.0f);
        settle(g.get());
        qze_gyre_note_on(g.get(), 60, 100);
        qze_test::render(g.get(), 640, 64);
        qze_gyre_note_off(g.get(), 60);
        // The envelope ends within a few sub-blocks; the voice then waits for 3000 samples of tail.
        SubBlocks seen;
        int ended = -1;
        for (int b = 0; b < 100 && ended < 0; ++b) {
            qze_test::render(g.get(), 64, 64);
            if (qze_gyre_active_voices(g.get()) == 0) ended = (b + 1) * 64;
        }
        EXPECT_EQ(g->layers[0].conv_active, 0);
        EXPECT_GE(ended, 3000) << body;
        EXPECT_LE(ended, 3000 + 64 * 4) << body;
        double tail = 0.0;
        for (size_t i = 500; i < seen.src[0][0].size(); ++i) tail += std::fabs(seen.src[0][0][i]);
        if (body == 1.0f) {
            EXPECT_GT(tail, 0.1);  // the tail is heard
        } else {
            EXPECT_EQ(tail, 0.0);  // dry: nothing after the release, but the voice still waits
        }
    }
    qze_spectrum_free(ir);
}

TEST(GyreChain, CaptureCycleAtFortyEightKilohertz) {
    struct Case {
        float window;
        int len, settle;
    };
    for (const Case c : {Case{0.25f, 12000, 4096}, Case{1.0f, 48000, 4096}, Case{0.05f, 2400, 512}}) {
        qze_gyre_config_t cfg = qze_test::small_config();
        cfg.live_input = 1;
        auto g = make_gyre(cfg);
        qze_gyre_set_layer_inputs(g.get(), 1, 0, 1, 0, c.window);
        qze_gyre_set_input_trim(g.get(), 0.5f);
        const qze_gyre_layer_t &layer = g->layers[1];
        const int total = 48000 * 3;
        const auto input = lcg_noise(total, 21, 0.8f);
        std::vector<float> l(64), r(64);
        std::vector<int> states;
        int captures = 0;
        for (int at = 0; at < total && captures < 2; at += 64) {
            const int before = layer.capture_state;
            qze_gyre_render(g.get(), input.data() + at, nullptr, l.data(), r.data(), 64);
            states.push_back(layer.capture_state);
            if (before != 1 && layer.capture_state == 1) {
                ++captures;
                EXPECT_EQ(layer.capture_len, c.len);
                if (captures == 2) {
                    // The last len input samples, faded in over 96 and out over min(len/10, 960).
                    const int end = at + 64;
                    const int fo = std::min(c.len / 10, 960);
                    for (int i = 0; i < c.len; ++i) {
                        // Before the first input sample the history holds zeros.
                        const int from = end - c.len + i;
                        float want = from >= 0 ? 0.5f * input[static_cast<size_t>(from)] : 0.0f;
                        if (i < 96) want *= static_cast<float>(i) / 96.0f;
                        if (i >= c.len - fo) want *= static_cast<float>(c.len - 1 - i) / static_cast<float>(fo);
                        ASSERT_EQ(layer.input_frames[i], want) << i;
                    }
                    double e = 0.0;
                    for (int i = 0; i < c.len; ++i) e += static_cast<double>(layer.input_frames[i]) * layer.input_frames[i];
                    EXPECT_FLOAT_EQ(layer.input_loader->gain, static_cast<float>(0.8 / std::sqrt(e)));
                }
            }
        }
        ASSERT_EQ(captures, 2);
        // Sub-blocks spent settling and crossfading in the first cycle.
        int settling = 0, fading = 0;
        bool first_cycle = true;
        for (size_t i = 0; i < states.size() && first_cycle; ++i) {
            settling += states[i] == 2 ? 1 : 0;
            fading += states[i] == 3 ? 1 : 0;
            if (i > 0 && states[i] == 0 && states[i - 1] == 3) first_cycle = false;
        }
        EXPECT_EQ(settling * 64, c.settle - 64) << c.window;  // the last settling sub-block moves to state 3
        EXPECT_EQ(fading * 64, 2048) << c.window;
        EXPECT_EQ(layer.input_slot, 0);
    }
}

TEST(GyreChain, CapturedImpulseIsHeardAfterItsFadeIn) {
    qze_gyre_config_t cfg = qze_test::small_config();
    cfg.live_input = 1;
    auto g = make_gyre(cfg);
    // Layer 0 plays the live input and convolves it with an impulse captured from the same input.
    qze_gyre_set_layer_inputs(g.get(), 0, 1, 1, 0, 0.05f);
    set_layer(g.get(), 0, QZE_L_BODY, 1.0f);
    settle(g.get());
    const auto input = lcg_noise(48000, 31, 0.3f);
    SubBlocks seen;
    qze_test::render(g.get(), 48000, 64, input.data(), nullptr);
    // Silent until the first capture has loaded and settled, then the wet signal rises.
    double early = 0.0, late = 0.0;
    for (size_t i = 0; i < 512; ++i) early += std::fabs(seen.wet[0][0][i]);
    for (size_t i = 20000; i < 48000; ++i) late += std::fabs(seen.wet[0][0][i]);
    EXPECT_EQ(early, 0.0);
    EXPECT_GT(late, 100.0);
}

TEST(GyreChain, SpectralModulatorChoice) {
    qze_gyre_config_t cfg = qze_test::small_config();
    cfg.spectral = 1;
    cfg.live_input = 1;
    const auto frames = lcg_noise(48000, 41, 0.5f);
    const qze_sample_t s{frames.data(), nullptr, 1, 48000, 48000.0f, 60.0f};
    std::vector<float> imp(2000);
    for (size_t i = 0; i < imp.size(); ++i) imp[i] = static_cast<float>(i + 1) / 2000.0f;
    const qze_sample_t impulse{imp.data(), nullptr, 1, 2000, 48000.0f, 60.0f};
    const auto input = lcg_noise(64, 43, 0.5f);
    struct Case {
        float mod_source;
        bool capture;
        const char *expect;  // "layer1", "scan", "input"
    };
    for (const Case c : {Case{2.0f, false, "layer1"}, Case{1.0f, false, "scan"}, Case{0.0f, false, "scan"},
                         Case{2.0f, true, "input"}}) {
        auto g = make_gyre(cfg);
        qze_gyre_set_layer_sample(g.get(), 1, &s);
        qze_gyre_set_layer_impulse(g.get(), 0, &impulse, nullptr);
        qze_gyre_set_layer_inputs(g.get(), 0, 0, c.capture ? 1 : 0, 0, 0.25f);
        set_layer(g.get(), 0, QZE_L_MOD_SOURCE, c.mod_source);
        set_layer(g.get(), 0, QZE_L_SCAN_RATE, 1.0f);
        set_layer(g.get(), 1, QZE_L_ATTACK, 0.0f);
        qze_gyre_set_param(g.get(), QZE_G_DRIFT, 0.0f);
        settle(g.get());
        qze_gyre_note_on(g.get(), 60, 100);
        g->layers[0].scan_pos = 100.0;
        SubBlocks seen;
        std::vector<float> l(64), r(64);
        qze_gyre_render(g.get(), input.data(), nullptr, l.data(), r.data(), 64);
        const float *mod = g->layers[0].mod_in;
        const std::string what = c.expect;
        for (int i = 0; i < 64; ++i) {
            float want;
            if (what == "layer1")
                want = (seen.src[1][0][static_cast<size_t>(i)] + seen.src[1][1][static_cast<size_t>(i)]) * 0.5f;
            else if (what == "scan")
                want = imp[static_cast<size_t>(100 + i)];
            else
                want = input[static_cast<size_t>(i)];
            ASSERT_EQ(mod[i], want) << what << " " << i;
        }
    }
}

TEST(GyreChain, LevelAndConstantPowerPan) {
    struct Case {
        float level, pan, in, left, right;
    };
    const float r2 = std::sqrt(2.0f);
    const Case cases[] = {
        {1.0f, -1.0f, 0.1f, 0.1f * r2, 0.0f},
        {1.0f, 1.0f, 0.1f, 0.0f, 0.1f * r2},
        {1.0f, 0.0f, 0.1f, 0.1f, 0.1f},
        {2.0f, 0.0f, 0.2f, qze_gyre_soft_clip(0.4f), qze_gyre_soft_clip(0.4f)},
        {2.0f, 0.0f, 0.3f, qze_gyre_soft_clip(0.6f), qze_gyre_soft_clip(0.6f)},  // into the knee above 0.25
    };
    for (const Case &c : cases) {
        auto g = make_gyre();
        qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 0, 0.25f);
        set_layer(g.get(), 0, QZE_L_LEVEL, c.level);
        set_layer(g.get(), 0, QZE_L_PAN, c.pan);
        settle(g.get());
        const std::vector<float> input(128, c.in);
        SubBlocks seen;
        qze_test::render(g.get(), 128, 64, input.data(), nullptr);
        EXPECT_NEAR(seen.wet[0][0][100], c.left, 1e-6f) << c.level << " " << c.pan;
        EXPECT_NEAR(seen.wet[0][1][100], c.right, 1e-6f) << c.level << " " << c.pan;
    }
    // The pan gains ramp from the previous sub-block's: right after a reset, from 0.
    auto g = make_gyre();
    qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 0, 0.25f);
    qze_gyre_reset(g.get());
    const std::vector<float> input(64, 0.1f);
    SubBlocks seen;
    qze_test::render(g.get(), 64, 64, input.data(), nullptr);
    EXPECT_NEAR(seen.wet[0][0][0], 0.1f / 64.0f, 1e-7f);
    EXPECT_NEAR(seen.wet[0][0][63], 0.1f, 1e-7f);
}

// The magnitude response of a filter at a list of frequencies, from a numpy FFT of its impulse
// response over one second at 48 kHz (1 Hz bins).
std::vector<double> response(const std::vector<float> &ir, const std::vector<double> &freqs) {
    const auto r = qze_test::numpy(
        "h = loadf('h')\n"
        "s = np.abs(np.fft.rfft(h)) / 1e-3\n"
        "f = loadf('f')\n"
        "save('gain', s[np.round(f).astype(int)])\n"
        "save('peak', [np.argmax(s)])\n",
        {}, {{"h", qze_test::doubles(ir)}, {"f", freqs}});
    EXPECT_TRUE(r.ran) << r.error;
    auto gains = r.array("gain");
    gains.push_back(r.array("peak").empty() ? 0.0 : r.array("peak")[0]);
    return gains;
}

std::vector<float> impulse_response(int kind, float cutoff, float reso, float rate = 48000.0f, int n = 48000) {
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    x[0] = 1e-3f;  // small enough for the ladder's saturation to stay linear
    float *ch[1] = {x.data()};
    float state[8] = {};
    if (kind < 3)
        qze_gyre_svf_process(state, kind, cutoff, reso, rate, ch, 1, n);
    else
        qze_gyre_ladder_process(state, cutoff, reso, 0.0f, rate, ch, 1, n);
    return x;
}

TEST(GyreChain, FilterCornersAndResonanceAgainstNumpy) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy not found";
    // Both filters are bilinear with the cutoff prewarped, so their gain at the cutoff is the
    // analogue prototype's there: 1/k for the low- and high-pass, 1 for the band-pass, and for the
    // ladder og x 0.25 / (1 - 0.25 k).
    struct Case {
        int kind;  // 0 low, 1 band, 2 high, 3 ladder
        float reso;
    };
    const Case cases[] = {{0, 0.0f}, {0, 0.5f}, {0, 0.9f}, {1, 0.0f}, {1, 0.7f}, {2, 0.0f}, {2, 0.8f},
                          {3, 0.0f}, {3, 0.5f}, {3, 0.8f}};
    for (const Case &c : cases) {
        const auto h = impulse_response(c.kind, 1000.0f, c.reso);
        const auto g = response(h, {1000.0, 100.0, 10000.0});
        double want;
        const double k = c.kind < 3 ? 2.0 - 1.96 * c.reso : c.reso * 4.0 * 0.995;
        if (c.kind == 1)
            want = 1.0;
        else if (c.kind < 3)
            want = 1.0 / k;
        else
            want = (1.0 + 0.5 * k) * 0.25 / (1.0 - 0.25 * k);
        EXPECT_NEAR(g[0] / want, 1.0, 2e-3) << c.kind << " res " << c.reso;
        if (c.kind == 0 || c.kind == 3) {
            // A decade below: the pass band (the ladder's DC gain is og / (1 + k)); above: cut.
            const double pass = c.kind == 3 ? (1.0 + 0.5 * k) / (1.0 + k) : 1.0;
            EXPECT_NEAR(g[1] / pass, 1.0, 0.05) << c.kind << " res " << c.reso;
            EXPECT_LT(g[2], 0.05);
        }
        if (c.kind == 2) {
            EXPECT_LT(g[1], 0.05);  // a decade below: high-passed
        }
        if (c.reso >= 0.7f && c.kind != 2) {
            EXPECT_NEAR(g[3] / 1000.0, 1.0, 0.15) << "peak near the corner";
        }
    }
}

TEST(GyreChain, CutoffIsHeldWithinItsRange) {
    // 20000 Hz at 44.1 kHz works at 19845 Hz; below 10 Hz at 10 Hz.
    EXPECT_EQ(impulse_response(0, 20000.0f, 0.2f, 44100.0f, 4000), impulse_response(0, 19845.0f, 0.2f, 44100.0f, 4000));
    EXPECT_EQ(impulse_response(3, 30000.0f, 0.2f, 44100.0f, 4000), impulse_response(3, 19845.0f, 0.2f, 44100.0f, 4000));
    EXPECT_EQ(impulse_response(2, 3.0f, 0.2f, 48000.0f, 4000), impulse_response(2, 10.0f, 0.2f, 48000.0f, 4000));
    EXPECT_EQ(impulse_response(2, NAN, 0.2f, 48000.0f, 4000), impulse_response(2, 10.0f, 0.2f, 48000.0f, 4000));
}

TEST(GyreChain, FullResonanceStaysBounded) {
    const auto input = lcg_noise(48000 * 4, 51, 0.9f);
    for (int kind = 0; kind < 4; ++kind) {
        for (float cutoff : {40.0f, 1000.0f, 15000.0f}) {
            std::vector<float> x = input;
            x.resize(x.size() + 48000 * 4, 0.0f);
            float *ch[2] = {x.data(), x.data()};
            float state[8] = {};
            const int n = static_cast<int>(x.size());
            for (int at = 0; at < n; at += 64) {
                float *part[1] = {ch[0] + at};
                if (kind < 3)
                    qze_gyre_svf_process(state, kind, cutoff, 1.0f, 48000.0f, part, 1, 64);
                else
                    qze_gyre_ladder_process(state, cutoff, 1.0f, 1.0f, 48000.0f, part, 1, 64);
            }
            float peak = 0.0f;
            for (float v : x) {
                ASSERT_TRUE(std::isfinite(v));
                peak = std::fmax(peak, std::fabs(v));
            }
            EXPECT_LT(peak, kind < 3 ? 60.0f : 4.0f) << kind << " " << cutoff;
            // Four seconds after the input the state-variable filter has died away (at 1 kHz and
            // above its states are flushed to exact zeros); the ladder, just short of
            // self-oscillation, stays bounded.
            if (kind < 3) {
                if (cutoff >= 1000.0f)
                    EXPECT_EQ(x.back(), 0.0f) << kind << " " << cutoff;
                else
                    EXPECT_LT(std::fabs(x.back()), 1e-6f) << kind << " " << cutoff;
            }
        }
    }
}

TEST(GyreChain, FilterEnvelopeRunsWithoutAFilter) {
    auto g = make_gyre();
    set_layer(g.get(), 0, QZE_L_FENV_A, 0.01f);
    settle(g.get());
    qze_gyre_note_on(g.get(), 60, 100);
    qze_test::render(g.get(), 240, 64);
    EXPECT_EQ(g->layers[0].filter_env.stage, 1);
    EXPECT_NEAR(g->layers[0].filter_env.level, 240.0f / 480.0f, 1e-4f);
}

}  // namespace
