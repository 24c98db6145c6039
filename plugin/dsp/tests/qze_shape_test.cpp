// Impulse shaping: windows forwards and reversed, transposition, the 6 s cap, channels, the clamps
// as a table, and the tilt, damp, wear, wobble and fade chain against numpy.

#include "qze.h"
#include "qze_signals.hpp"
#include "qze_support.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using qze_test::noise;

struct Shaped {
    int frames = 0;
    std::vector<float> ch[2];
    bool second = false;
};

Shaped shape(const qze_sample_t &s, float rate, const qze_shape_t *settings) {
    float *out[2] = {reinterpret_cast<float *>(1), reinterpret_cast<float *>(1)};
    Shaped r;
    r.frames = qze_shape_impulse(&s, rate, settings, out);
    for (int c = 0; c < 2; ++c) {
        if (out[c] != nullptr && r.frames > 0) r.ch[c].assign(out[c], out[c] + r.frames);
        std::free(out[c]);
    }
    r.second = !r.ch[1].empty();
    return r;
}

qze_shape_t plain() {
    qze_shape_t s;
    qze_shape_defaults(&s);
    s.fadeOut = 0;
    s.normalize = 0;
    return s;
}

TEST(Shape, Defaults) {
    qze_shape_t s;
    std::memset(&s, 0x7F, sizeof s);
    qze_shape_defaults(&s);
    EXPECT_EQ(s.start, 0.0f);
    EXPECT_EQ(s.length, 0.0f);
    EXPECT_EQ(s.reverse, 0);
    EXPECT_EQ(s.pitch, 0.0f);
    EXPECT_EQ(s.fadeIn, 0.0f);
    EXPECT_EQ(s.fadeOut, 0.01f);
    EXPECT_EQ(s.tilt, 0.0f);
    EXPECT_EQ(s.damp, 0.0f);
    EXPECT_EQ(s.age, 0.0f);
    EXPECT_EQ(s.normalize, 1);
}

TEST(Shape, WindowsAndLengths) {
    const std::vector<float> x = noise(120000, 1), y = noise(120000, 2);
    const qze_sample_t src{x.data(), y.data(), 2, 120000, 48000.0f, 60.0f};
    struct Case {
        const char *what;
        float start, length;
        int reverse;
        float pitch, rate;
        int frames, first_index;  // result length and the source frame of the first result frame
    };
    const Case cases[] = {
        {"whole source", 0, 0, 0, 0, 48000, 120000, 0},
        {"start and length", 1.0f, 0.5f, 0, 0, 48000, 24000, 48000},
        {"reversed: from just before 1.5 s back to 1 s", 1.0f, 0.5f, 1, 0, 48000, 24000, 71999},
        {"start past the end: the last frame", 10.0f, 0, 0, 0, 48000, 1, 119999},
        {"negative start", -2.0f, 0.001f, 0, 0, 48000, 48, 0},
        {"length past the end", 2.0f, 30.0f, 0, 0, 48000, 24000, 96000},
        {"a length of less than a frame", 0.5f, 1e-6f, 0, 0, 48000, 1, 24000},
    };
    const qze_shape_t base = plain();
    for (const Case &c : cases) {
        qze_shape_t s = base;
        s.start = c.start;
        s.length = c.length;
        s.reverse = c.reverse;
        s.pitch = c.pitch;
        const Shaped r = shape(src, c.rate, &s);
        EXPECT_EQ(r.frames, c.frames) << c.what;
        ASSERT_FALSE(r.ch[0].empty()) << c.what;
        EXPECT_EQ(r.ch[0][0], x[static_cast<size_t>(c.first_index)]) << c.what;
        EXPECT_EQ(r.ch[1][0], y[static_cast<size_t>(c.first_index)]) << c.what;
        if (c.reverse) {
            EXPECT_EQ(r.ch[0][static_cast<size_t>(c.frames - 1)], x[48000]) << c.what;
        }
    }
    // Transposed by resampling: an octave up about halves the frames, an octave down doubles them.
    for (const auto &[pitch, frames] : std::vector<std::pair<float, int>>{{12.0f, 12000}, {-12.0f, 48000}, {7.0f, 16018}}) {
        qze_shape_t s = base;
        s.start = 1.0f;
        s.length = 0.5f;
        s.pitch = pitch;
        EXPECT_EQ(shape(src, 48000.0f, &s).frames, frames) << pitch;
    }
    // Another target rate resamples too; the 6 s cap holds.
    qze_shape_t s = base;
    EXPECT_EQ(shape(src, 24000.0f, &s).frames, 60000);
    EXPECT_EQ(shape(src, 96000.0f, &s).frames, 240000);
    s.pitch = -24.0f;
    EXPECT_EQ(shape(src, 48000.0f, &s).frames, 288000);
}

TEST(Shape, ChannelsAndFailures) {
    const std::vector<float> x = noise(1000, 3), y = noise(1000, 4);
    const qze_sample_t mono{x.data(), nullptr, 1, 1000, 44100.0f, 60.0f};
    const qze_sample_t three{x.data(), y.data(), 3, 1000, 44100.0f, 60.0f};
    const qze_sample_t two_without_right{x.data(), nullptr, 2, 1000, 44100.0f, 60.0f};
    EXPECT_FALSE(shape(mono, 44100.0f, nullptr).second);
    EXPECT_TRUE(shape(three, 44100.0f, nullptr).second);
    EXPECT_FALSE(shape(two_without_right, 44100.0f, nullptr).second);
    qze_sample_t no_left = mono;
    no_left.left = nullptr;
    qze_sample_t empty = mono;
    empty.frames = 0;
    qze_sample_t no_rate = mono;
    no_rate.rate = 0.0f;
    for (const auto &[what, sample, rate] : std::vector<std::tuple<const char *, qze_sample_t, float>>{
             {"no left channel", no_left, 44100.0f}, {"no frames", empty, 44100.0f}, {"no rate", mono, 0.0f},
             {"negative rate", mono, -44100.0f}, {"a source without a rate", no_rate, 44100.0f},
             {"a rate too low for one frame in 6 s", mono, 0.1f}}) {
        const Shaped r = shape(sample, rate, nullptr);
        EXPECT_EQ(r.frames, 0) << what;
    }
    float *out[2] = {nullptr, nullptr};
    EXPECT_EQ(qze_shape_impulse(nullptr, 44100.0f, nullptr, out), 0);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], nullptr);
}

TEST(Shape, ClampsActAsTheirLimits) {
    const std::vector<float> x = noise(4800, 5);
    const qze_sample_t src{x.data(), nullptr, 1, 4800, 48000.0f, 60.0f};
    struct Case {
        float tilt, damp, age;
        float tilt_as, damp_as, age_as;
    };
    for (const Case c : {Case{3, -1, 7, 1, 0, 1}, Case{-3, 5, -2, -1, 1, 0}, Case{std::nanf(""), std::nanf(""), std::nanf(""), 0, 0, 0},
                         Case{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}}) {
        qze_shape_t a = plain(), b = plain();
        a.tilt = c.tilt;
        a.damp = c.damp;
        a.age = c.age;
        b.tilt = c.tilt_as;
        b.damp = c.damp_as;
        b.age = c.age_as;
        EXPECT_EQ(shape(src, 48000.0f, &a).ch[0], shape(src, 48000.0f, &b).ch[0]) << c.tilt << " " << c.damp << " " << c.age;
    }
    // Nothing but fades: the samples between them are untouched.
    qze_shape_t s = plain();
    s.fadeIn = 0.01f;
    s.fadeOut = 0.02f;
    const Shaped r = shape(src, 48000.0f, &s);
    for (int j = 480; j < 4800 - 960; ++j) ASSERT_EQ(r.ch[0][j], x[j]) << j;
    EXPECT_EQ(r.ch[0][0], 0.0f);
    EXPECT_EQ(r.ch[0][4799], 0.0f);
}

TEST(Shape, TheChainAgainstNumpy) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "no python3 with numpy";
    const int n = 6000;
    const std::vector<float> x = noise(n, 6), y = noise(n, 7);
    const qze_sample_t src{x.data(), y.data(), 2, n, 24000.0f, 60.0f};
    struct Case {
        float tilt, damp, age, fade_in, fade_out;
        int reverse, normalize;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0.01f, 0, 1},          // the defaults: a 10 ms fade-out to 0, unit energy
        {1, 0, 0, 0.05f, 0.1f, 1, 0},       // tilt down, fades, reversed
        {-0.7f, 0, 0, 0, 0.3f, 0, 0},       // tilt up; a fade longer than the impulse
        {0, 1, 0, 0, 0, 0, 0},              // damp: 18 kHz down by eight octaves, held at 150 Hz
        {0, 0.3f, 0.8f, 0.002f, 0.01f, 0, 1},  // wear: wobble and band, with damp
        {0.2f, 0, 1, 0, 0, 1, 0},           // full wear
    };
    std::vector<double> params, got;
    for (const Case &c : cases) {
        qze_shape_t s;
        qze_shape_defaults(&s);
        s.tilt = c.tilt;
        s.damp = c.damp;
        s.age = c.age;
        s.fadeIn = c.fade_in;
        s.fadeOut = c.fade_out;
        s.reverse = c.reverse;
        s.normalize = c.normalize;
        const Shaped r = shape(src, 24000.0f, &s);
        ASSERT_EQ(r.frames, n);
        ASSERT_TRUE(r.second);
        params.insert(params.end(), {c.tilt, c.damp, c.age, c.fade_in, c.fade_out, double(c.reverse), double(c.normalize)});
        got.insert(got.end(), r.ch[0].begin(), r.ch[0].end());
        got.insert(got.end(), r.ch[1].begin(), r.ch[1].end());
    }
    // The chain again with the same float32 operations in the same order: IEEE rounds the sums,
    // products and quotients alike everywhere, the wobble's sines are the double ones of the C
    // library as in the chain, and the exponentials are double ones rounded to float32 (the
    // correctly rounded values), not numpy's float32 exp, whose SIMD code is some units off and
    // differs between machines. What is left is a libm's freedom of one unit in expf and exp2f,
    // 2^-23 of the value: in a one-pole coefficient a = 1 - e^-y that is less than 2^-23 / y of
    // a, at most 3.1e-6 here (y is at least 2 pi 148 / 24000, the band's high-pass at age 0.8),
    // and a filter's output moves by at most twice that part of its largest input (its impulse
    // response's derivative in a sums to 2 / a in magnitude). Three such filters in a row and the
    // tilt's one unit stay below 2e-5 of the input's peak. The filters are open at the start, so
    // where they run the output's peak is close to the input's (the cases without them differ by
    // the tilt's one unit of each sample only), and 1e-4 of it bounds that difference.
    const auto r = qze_test::numpy(R"(
import math
f32 = np.float32
def expf(v):
    return f32(math.exp(float(v)))
def exp2f(v):
    return f32(2.0 ** float(v))
rate = f32(24000)
src = np.stack([loadf('x'), loadf('y')]).astype(np.float32)
got = loadf('got').reshape(-1, 2, src.shape[1])
worst = 0.0
for k, (tilt, damp, age, fin, fout, rev, norm) in enumerate(loadf('p').reshape(-1, 7)):
    N = src.shape[1]
    T = max(f32(N) / rate, f32(0.001))
    out = []
    for ch in src:
        x = ch[::-1].copy() if rev else ch.copy()
        if age > 0:
            P, w = 0.0, np.zeros(N, np.float32)
            for j in range(N):
                i = int(P)
                w[j] = x[i] + (x[i + 1] - x[i]) * f32(P - i) if i + 1 < N else 0
                P += 1 + 0.004 * age * math.sin(4.39822971 * j / 24000.0) + 0.0015 * age * math.sin(32.04424503 * j / 24000.0)
                P = max(P, 0.0)
            x = w
        klo = f32(1) - expf(f32(-2 * np.pi) * (f32(18000) - f32(14000) * f32(age)) / rate)
        khi = f32(1) - expf(f32(-2 * np.pi) * (f32(20) + f32(160) * f32(age)) / rate)
        I, O = int(f32(fin) * rate), int(f32(fout) * rate)
        lp = H = L = f32(0)
        y = np.zeros(N, np.float32)
        for j in range(N):
            t = f32(j) / rate
            v = x[j]
            if tilt != 0:
                v = v * expf(f32(-4) * f32(tilt) * t / T)
            if damp > 0:
                c = max(f32(18000) * exp2f(f32(-8) * f32(damp) * t / T), f32(150))
                lp = lp + (f32(1) - expf(f32(-2 * np.pi) * c / rate)) * (v - lp)
                v = lp
            if age > 0:
                H = H + (v - H) * klo
                L = L + (H - L) * khi
                v = H - L
            if j < I:
                v = v * (f32(j) / f32(I))
            if O > 0 and j >= N - O:
                v = v * (f32(N - 1 - j) / f32(O))
            y[j] = v
        out.append(y)
    out = np.array(out, dtype=np.float64)
    if norm:
        E = np.sum(out ** 2) / 2
        if E > 1e-20:
            out *= 1 / np.sqrt(E)
    worst = max(worst, np.max(np.abs(got[k] - out)) / np.max(np.abs(out)))
    print('last%d %g' % (k, np.max(np.abs(got[k][:, -1]))))
print('worst', worst)
)",
                                   {}, {{"x", {x.begin(), x.end()}}, {"y", {y.begin(), y.end()}}, {"got", got}, {"p", params}});
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_LT(r.at("worst"), 1e-4);
    EXPECT_EQ(r.at("last0"), 0.0) << "the fade-out ends in an exact 0";
}

}  // namespace
