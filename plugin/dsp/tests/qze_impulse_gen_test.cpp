// Generated impulses: names, repeatability per kind and seed, the 0.9 peak and the DC blocker
// (numpy), the damped-mode rule and phasor against numpy, partials left out at 22050 Hz, and
// spring tanks at rates too low for their delay lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

namespace {

std::vector<float> generate(uint32_t kind, int count, float rate, uint32_t seed) {
    std::vector<float> b(static_cast<size_t>(count), 5.0f);
    qze_generate_impulse(kind, b.data(), count, rate, seed);
    return b;
}

float peak(const std::vector<float> &b) {
    float p = 0;
    for (float v : b) p = std::max(p, std::fabs(v));
    return p;
}

TEST(ImpulseGen, Names) {
    const char *names[] = {"SPRING TANK", "PLATE", "WOOD BOX", "BOWED METAL", "TAPE HISS", "FORMANT VOX", "METAL HIT", "GLASS"};
    for (uint32_t k = 0; k < 8; ++k) EXPECT_STREQ(qze_impulse_gen_name(k), names[k]);
    for (uint32_t k : {8u, 100u, 0xFFFFFFFFu}) EXPECT_STREQ(qze_impulse_gen_name(k), "?");
}

TEST(ImpulseGen, EveryKindAndSeedIsRepeatableAndPeaksAtNineTenths) {
    for (uint32_t kind = 0; kind < 8; ++kind) {
        for (uint32_t seed : {1u, 2u, 987654321u}) {
            const std::vector<float> a = generate(kind, 24000, 48000.0f, seed);
            const std::vector<float> b = generate(kind, 24000, 48000.0f, seed);
            EXPECT_EQ(a, b) << qze_impulse_gen_name(kind) << " seed " << seed;
            EXPECT_NEAR(peak(a), 0.9f, 1e-6f) << qze_impulse_gen_name(kind) << " seed " << seed;
        }
        EXPECT_EQ(generate(kind, 4000, 44100.0f, 0), generate(kind, 4000, 44100.0f, 1)) << "seed 0 counts as 1";
        if (kind != 7) {  // GLASS draws only its phases
            EXPECT_NE(generate(kind, 4000, 44100.0f, 1), generate(kind, 4000, 44100.0f, 2)) << qze_impulse_gen_name(kind);
        }
    }
}

TEST(ImpulseGen, SilenceAndRefusals) {
    EXPECT_EQ(generate(8, 100, 48000.0f, 1), std::vector<float>(100, 0.0f));
    EXPECT_EQ(generate(0xFFFFFFFFu, 100, 48000.0f, 1), std::vector<float>(100, 0.0f));
    std::vector<float> b(10, 5.0f);
    qze_generate_impulse(1, b.data(), 0, 48000.0f, 1);
    qze_generate_impulse(1, b.data(), -5, 48000.0f, 1);
    qze_generate_impulse(1, nullptr, 10, 48000.0f, 1);
    EXPECT_EQ(b, std::vector<float>(10, 5.0f));
    for (float rate : {0.0f, -48000.0f, std::nanf(""), INFINITY})
        for (uint32_t kind = 0; kind < 8; ++kind) EXPECT_EQ(generate(kind, 50, rate, 1), std::vector<float>(50, 0.0f)) << rate;
}

// A delay line of trunc(0.0337 rate) samples is empty below about 30 Hz; each line keeps at least
// one sample, so such rates give a finite impulse rather than a division by zero.
TEST(ImpulseGen, SpringTankAtRatesTooLowForItsLines) {
    // (Below about 16 Hz the 5 Hz blocker itself is unstable; no caller asks for such rates.)
    for (float rate : {16.0f, 21.0f, 25.0f, 29.0f, 29.7f, 30.0f}) {
        const std::vector<float> b = generate(0, 200, rate, 3);
        for (float v : b) ASSERT_TRUE(std::isfinite(v)) << rate;
        EXPECT_NEAR(peak(b), 0.9f, 1e-6f) << rate;
    }
}

TEST(ImpulseGen, ModesAreLeftOutAtZeroAndFromHalfAlmostTheRate) {
    struct Case {
        double frequency;
        bool added;
    };
    for (const Case c : {Case{0.0, false}, Case{-10.0, false}, Case{0.49 * 22050.0, false}, Case{11000.0, false},
                         Case{0.489 * 22050.0, true}, Case{1.0, true}, Case{std::nan(""), false}}) {
        std::vector<float> b(64, 0.0f);
        qze_gen_add_mode(b.data(), 64, 22050.0f, c.frequency, 0.5, 1.0, 1.0, 0.0);
        EXPECT_EQ(b != std::vector<float>(64, 0.0f), c.added) << c.frequency;
    }
}

TEST(ImpulseGen, DampedModeAgainstNumpy) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "no python3 with numpy";
    struct Case {
        double f, amp, decay, phase, attack;
    };
    const Case cases[] = {{440.0, 0.5, 1.0, 0.3, 0.0}, {3000.0, 0.2, 0.05, 6.0, 0.01}, {100.0, 1.0, 2.0, 0.0, 0.2},
                          {15000.0, 0.3, 0.001, 1.0, 0.0}};
    std::vector<double> params;
    std::vector<double> got;
    const int n = 20000;
    for (const Case &c : cases) {
        std::vector<float> b(n, 0.0f);
        qze_gen_add_mode(b.data(), n, 44100.0f, c.f, c.amp, c.decay, c.phase, c.attack);
        got.insert(got.end(), b.begin(), b.end());
        params.insert(params.end(), {c.f, c.amp, c.decay, c.phase, c.attack});
    }
    const auto r = qze_test::numpy(R"(
p = loadf('p').reshape(-1, 5)
got = loadf('got').reshape(len(p), -1)
n = np.arange(got.shape[1])
worst = 0.0
for k, (f, amp, decay, phase, attack) in enumerate(p):
    rate = 44100.0
    r = np.exp(-6.907755 / (decay * rate))
    a = int(attack * rate)
    g = np.where(n < a, n / max(a, 1), 1.0)
    want = g * amp * r ** n * np.sin(phase + 2 * np.pi * f / rate * n)
    # Once the phasor has fallen below 1e-7 the mode stops: the rest stays 0.
    worst = max(worst, np.max(np.abs(got[k] - want)))
print('worst', worst)
)",
                                   {}, {{"p", params}, {"got", got}});
    ASSERT_TRUE(r.ran) << r.error;
    // The mode runs a double phasor (some 1e-12 of drift over 20000 steps) and rounds to float,
    // half a unit, at most 2^-25 below an amplitude of 1; where it stops, under 1e-7 of the
    // amplitude is left out. numpy's double exp, power and sin are within a few 2^-52.
    EXPECT_LT(r.at("worst"), 2e-7);
    // The fast-decaying mode stops early: its tail is exactly 0.
    std::vector<float> b(n, 0.0f);
    qze_gen_add_mode(b.data(), n, 44100.0f, 15000.0, 0.3, 0.001, 1.0, 0.0);
    EXPECT_EQ(b[n - 1], 0.0f);
    EXPECT_NE(b[3], 0.0f);
}

TEST(ImpulseGen, PeakAndNoDcMeasuredWithNumpy) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "no python3 with numpy";
    std::vector<double> all;
    const int n = 48000;
    for (uint32_t kind = 0; kind < 8; ++kind) {
        const std::vector<float> b = generate(kind, n, 48000.0f, 77);
        all.insert(all.end(), b.begin(), b.end());
    }
    const auto r = qze_test::numpy(R"(
x = loadf('x').reshape(8, -1)
for k in range(8):
    print('peak%d %.9f' % (k, np.max(np.abs(x[k]))))
    # What the 5 Hz blocker leaves at 0 Hz: the mean against the RMS.
    print('dc%d %.4g' % (k, abs(np.mean(x[k])) / np.sqrt(np.mean(x[k] ** 2))))
)",
                                   {}, {{"x", all}});
    ASSERT_TRUE(r.ran) << r.error;
    for (int k = 0; k < 8; ++k) {
        const std::string i = std::to_string(k);
        EXPECT_NEAR(r.at("peak" + i), 0.9, 1e-6) << qze_impulse_gen_name(static_cast<uint32_t>(k));
        EXPECT_LT(r.at("dc" + i), 1e-3) << qze_impulse_gen_name(static_cast<uint32_t>(k));
    }
}

// At 22050 Hz "METAL HIT" keeps only the partials below 0.49 of the rate; "WOOD BOX" keeps all 18
// modes. The partial frequencies follow from the first draws of the generator, replayed here.
TEST(ImpulseGen, PartialsLeftOutAt22050Hz) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "no python3 with numpy";
    const float rate = 22050.0f;
    const int n = 22050;
    uint32_t x = 5;
    auto draw = [&x] {
        x = 1664525u * x + 1013904223u;
        return static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
    };
    std::vector<double> kept, dropped;
    for (int k = 1; k <= 40; ++k) {
        const float u = draw();
        draw();
        const double f = std::pow(static_cast<double>(k), 1.45) * 220.0 * (1.0 + 0.05 * u);
        (f < 0.49 * rate ? kept : dropped).push_back(f);
    }
    ASSERT_EQ(kept.size() + dropped.size(), 40u);
    const double body[18] = {118, 196, 243, 310, 377, 455, 520, 610, 702, 815, 930, 1080, 1240, 1420, 1650, 1900, 2300, 2800};
    std::vector<double> modes;
    x = 5;
    for (double f : body) {
        modes.push_back(f * (1.0 + 0.03 * draw()));
        draw();
    }
    ASSERT_GT(kept.size(), 10u);
    const std::vector<float> hit = generate(6, n, rate, 5);
    const std::vector<float> box = generate(2, n, rate, 5);
    const auto r = qze_test::numpy(R"(
rate = 22050.0
def level(x, f, start):
    seg = x[start:]
    X = np.abs(np.fft.rfft(seg * np.hanning(len(seg))))
    b = int(round(f / rate * len(seg)))
    return 20 * np.log10(X[max(b - 3, 0):b + 4].max() / X.max() + 1e-30)
hit = loadf('hit')
box = loadf('box')
print('kept', min(level(hit, f, 441) for f in loadf('kept')))
# A partial added at or above half the rate would show where it folds back.
kept = loadf('kept')
folded = [abs(f - rate * round(f / rate)) for f in loadf('dropped')]
folded = [f for f in folded if min(abs(f - kept)) > 30]
print('dropped', max(level(hit, f, 441) for f in folded))
print('box', min(level(box, f, 0) for f in loadf('modes')))
)",
                                   {}, {{"hit", {hit.begin(), hit.end()}}, {"box", {box.begin(), box.end()}},
                                        {"kept", kept}, {"dropped", dropped}, {"modes", modes}});
    ASSERT_TRUE(r.ran) << r.error;
    std::printf("METAL HIT at 22050 Hz: %zu partials kept (weakest %.1f dB), %zu left out (strongest trace %.1f dB); "
                "WOOD BOX weakest mode %.1f dB\n",
                kept.size(), r.at("kept"), dropped.size(), r.at("dropped"), r.at("box"));
    EXPECT_GT(r.at("kept"), -60);
    EXPECT_LT(r.at("dropped"), r.at("kept") - 20);
    EXPECT_GT(r.at("box"), -60);
}

}  // namespace
