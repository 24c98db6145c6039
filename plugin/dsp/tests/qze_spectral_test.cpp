// The spectral processor: accepted and refused sizes, the pass-through delay of two hops, the
// resynthesis that equals it when forced, the lifter, MOTION's delayed gain, PITCH's tuning of a
// modulator's partials onto a note's harmonics (measured with numpy), and a frame counter that
// runs past 2^31.

#include "qze.h"
#include "qze_signals.hpp"
#include "qze_support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using qze_test::lcg_noise;
using qze_test::rms;

// Lets the unique_ptr give the processor back through the library's own free function, also when
// an ASSERT leaves a test early.
struct SpectralDeleter {
    void operator()(qze_spectral_t *sp) const { qze_spectral_free(sp); }
};
using Spectral = std::unique_ptr<qze_spectral_t, SpectralDeleter>;

// The default hop of 128 gives a delay of 256 samples, the literal 256 used throughout the tests
// below. A different default hop would need those numbers changed with it.
Spectral make(float rate = 48000.0f, int size = 1024, int hop = 128) {
    Spectral sp(qze_spectral_create(rate, size, hop));
    EXPECT_NE(sp, nullptr);
    return sp;
}

// Each sample's phase is computed afresh in double from its index, so long signals gather no phase
// error. Every partial starts at phase zero at sample 0.
std::vector<float> tones(int n, float rate, std::initializer_list<std::pair<float, float>> partials) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (const auto &[f, a] : partials) s += a * std::sin(2.0 * M_PI * f * i / rate);
        v[static_cast<size_t>(i)] = static_cast<float>(s);
    }
    return v;
}

// Runs a processor over whole signals in calls of `block` samples (never across a hop), the
// controls given by the sample index at each call's start.
template <typename Controls>
qze_test::Stereo run(qze_spectral_t *sp, const std::vector<float> &left, const std::vector<float> &right,
                     const std::vector<float> *mod, int block, Controls controls) {
    const int n = static_cast<int>(left.size());
    qze_test::Stereo out;
    out.left.resize(left.size());
    out.right.resize(right.size());
    // Calls start at multiples of the block, so a block that divides the hop keeps each call
    // inside one hop. Signals that are no multiple of it end in a shorter call: 20000 samples in
    // blocks of 64 leave 32.
    for (int at = 0; at < n; at += block) {
        const int count = n - at < block ? n - at : block;
        // The controls are asked for once per call and hold for all of its samples, so a change
        // can only fall on a block boundary.
        const qze_spectral_controls_t ctl = controls(at);
        const float *const in[2] = {left.data() + at, right.data() + at};
        float *const o[2] = {out.left.data() + at, out.right.data() + at};
        // The modulator advances with the carrier. A null one stays null and is not offset, which
        // is how the tests run without a modulator.
        qze_spectral_process(sp, &ctl, in, mod != nullptr ? mod->data() + at : nullptr, o, count);
    }
    return out;
}

// Value initialisation sets every control to zero, the setting at which the processor passes its
// input through.
qze_spectral_controls_t none(int) { return {}; }

TEST(Spectral, SizesAcceptedAndRefused) {
    struct Case {
        int size, hop;
        bool accepted;
    };
    // Accepted rows have power-of-two sizes and hops, with the hop at most a quarter of the size:
    // 256/64 and 4096/1024 sit on that limit, and 256/128 is past it. The other refusals include
    // sizes that are no power of two (192, 1000), hops off the powers of two (96, 384) or too
    // short (32), and zero or negative values.
    const Case cases[] = {
        {1024, 128, true}, {256, 64, true},    {4096, 1024, true}, {192, 64, false}, {1000, 128, false},
        {32, 64, false},   {1024, 96, false},  {1024, 32, false},  {256, 128, false},       {64, 64, false},
        {0, 64, false},    {-1024, 128, false}, {1024, 0, false},  {1024, -128, false},     {1024, 384, false},
    };
    for (const Case &c : cases) {
        Spectral sp(qze_spectral_create(48000.0f, c.size, c.hop));
        EXPECT_EQ(sp != nullptr, c.accepted) << c.size << "/" << c.hop;
        if (sp) {
            EXPECT_EQ(qze_spectral_latency(sp.get()), 2 * c.hop);
            // A real transform of 1024 samples has 513 bins, from zero up to half the sample rate,
            // which makes 1028 harmonics on the next line.
            EXPECT_EQ(sp->bins, c.size / 2 + 1);
            EXPECT_EQ(sp->harmonics, 2 * sp->bins + 2);
            EXPECT_EQ(sp->frame_no, 1);
        }
    }
    EXPECT_EQ(qze_spectral_latency(nullptr), 0);
}

TEST(Spectral, Lifter) {
    struct Case {
        float rate;
        int size, lifter;
    };
    // The expected values fit 1.2 ms of samples, cut to a whole number and kept between 12 and a
    // quarter of the size. 48000 Hz gives 57.6, so 57; 8000 Hz gives 9.6, raised to 12; 96000 Hz
    // gives 115.2, held to 256 / 4 = 64.
    const Case cases[] = {{48000.0f, 1024, 57}, {44100.0f, 1024, 52}, {8000.0f, 1024, 12},
                          {10000.0f, 1024, 12}, {96000.0f, 256, 64},  {192000.0f, 512, 128}};
    for (const Case &c : cases) {
        auto sp = make(c.rate, c.size, 64);
        EXPECT_EQ(sp->lifter, c.lifter) << c.rate << " " << c.size;
        EXPECT_LE(sp->lifter, c.size / 4);
    }
}

TEST(Spectral, OffsetsAreCutToTheGrid) {
    struct Case {
        int hop, offset, stored;
    };
    // An offset inside the hop is rounded down to a multiple of 64: 100 gives 64, 200 gives 192.
    // One that is negative or not below the hop becomes 0 and is not wrapped: 1000 in a hop of 256
    // would wrap to 232 and store 192, yet 0 is expected.
    const Case cases[] = {{128, 64, 64}, {128, 100, 64}, {128, 128, 0}, {128, -10, 0}, {128, -63, 0},
                          {128, -64, 0}, {128, 63, 0},   {256, 200, 192}, {256, 1000, 0}};
    for (const Case &c : cases) {
        auto sp = make(48000.0f, 1024, c.hop);
        qze_spectral_set_offset(sp.get(), c.offset);
        EXPECT_EQ(sp->offset, c.stored) << c.hop << " " << c.offset;
        // The offset also becomes the starting fill, so a processor with an offset reaches its
        // first hop boundary sooner.
        EXPECT_EQ(sp->fill, c.stored);
    }
}

TEST(Spectral, PassThroughIsTheInputTwoHopsLate) {
    // The offset moves the hop boundaries but must leave the delay at 256 samples. With offset 64
    // the boundaries fall at 64, 192 and so on, still multiples of the block of 32.
    for (int offset : {0, 64}) {
        auto sp = make();
        qze_spectral_set_offset(sp.get(), offset);
        const auto x = lcg_noise(8000, 5, 0.3f), y = lcg_noise(8000, 6, 0.3f);
        const auto mod = lcg_noise(8000, 7, 0.3f);
        // Blocks of various lengths that never cross a hop: the processor's own rule.
        const auto out = run(sp.get(), x, y, &mod, 32, none);
        for (size_t i = 0; i < x.size(); ++i) {
            const float want_l = i >= 256 ? x[i - 256] : 0.0f;
            const float want_r = i >= 256 ? y[i - 256] : 0.0f;
            // Exact equality is meant: with all controls at zero the samples are delayed, not
            // transformed, so not even rounding may show, although a modulator is present.
            ASSERT_EQ(out.left[i], want_l) << i;
            ASSERT_EQ(out.right[i], want_r) << i;
        }
    }
}

TEST(Spectral, ForcedResynthesisEqualsTheDelayedInput) {
    auto sp = make();
    const auto x = lcg_noise(20000, 11, 0.3f), y = tones(20000, 48000.0f, {{440.0f, 0.5f}, {3000.0f, 0.2f}});
    const auto out = run(sp.get(), x, y, nullptr, 64, [](int) {
        qze_spectral_controls_t c{};
        // Forces the transform path while the other controls stay neutral, so any difference from
        // the delayed input comes from analysis and resynthesis alone.
        c.force = 1;
        return c;
    });
    double worst = 0.0;
    for (size_t i = 256; i < x.size(); ++i) {
        worst = std::fmax(worst, std::fabs(out.left[i] - x[i - 256]));
        worst = std::fmax(worst, std::fabs(out.right[i] - y[i - 256]));
    }
    // Unlike the pass-through, this path goes through float transforms, so it is held to a small
    // rounding error and not to equality.
    EXPECT_LT(worst, 2e-6);
    // The first hop passes the input through; the primed resynthesis follows without a fade-in.
    for (size_t i = 0; i < 256; ++i) EXPECT_NEAR(out.left[i], 0.0f, 1e-7f);
}

TEST(Spectral, AControlSwitchesToResynthesisAtTheNextHop) {
    const auto x = lcg_noise(6000, 21, 0.3f), mod = tones(6000, 48000.0f, {{700.0f, 0.4f}});
    // Sample 1320, inside the hop that covers 1280 to 1407. It is a multiple of the block of 8, so
    // the control changes exactly there.
    constexpr int on_at = 10 * 128 + 40;  // mid-hop
    auto passive = make();
    auto active = make();
    const auto a = run(passive.get(), x, x, &mod, 8, none);
    const auto b = run(active.get(), x, x, &mod, 8, [](int at) {
        qze_spectral_controls_t c{};
        c.tone = at >= on_at ? 1.0f : 0.0f;
        return c;
    });
    // Up to sample 1408, the next hop boundary, both outputs must agree bit for bit: a control
    // changed in mid-hop may not touch the hop already under way.
    for (int i = 0; i < 11 * 128; ++i) ASSERT_EQ(a.left[static_cast<size_t>(i)], b.left[static_cast<size_t>(i)]) << i;
    double diff = 0.0;
    for (int i = 11 * 128; i < 12 * 128; ++i)
        diff += std::fabs(a.left[static_cast<size_t>(i)] - b.left[static_cast<size_t>(i)]);
    // A sum over 128 samples, so the outputs must differ by more than about 0.008 a sample on
    // average, far beyond rounding.
    EXPECT_GT(diff, 1.0);
}

TEST(Spectral, MotionFollowsTheModulatorTwoHopsLate) {
    const int n = 48000;
    const int stop = 24000;
    const auto carrier = tones(n, 48000.0f, {{220.0f, 0.5f}});
    auto mod = tones(n, 48000.0f, {{110.0f, 0.8f}});
    for (int i = stop; i < n; ++i) mod[static_cast<size_t>(i)] = 0.0f;
    auto sp = make();
    const auto out = run(sp.get(), carrier, carrier, &mod, 64, [](int) {
        qze_spectral_controls_t c{};
        c.motion = 1.0f;
        return c;
    });
    // While the modulator sounds the carrier passes nearly whole; the gains written just before it
    // stops still reach the output for the 256 samples of the delay; then it falls silent.
    const double carrier_rms = 0.5 / std::sqrt(2.0);
    EXPECT_GT(rms(out.left, 4000, stop), 0.7 * carrier_rms);
    // The window of 200 samples stays within the 256 of the delay, so it holds only output that
    // belongs to the time before the stop.
    EXPECT_GT(rms(out.left, stop, stop + 200), 0.7 * carrier_rms);
    // The delay plus 4800 samples, 100 ms at 48 kHz, gives the gains time to fall before silence
    // is demanded.
    EXPECT_LT(rms(out.left, stop + 256 + 4800, n), 1e-3);

    // No modulator at all: silent from the start; MOTION 0 leaves the carrier alone.
    auto quiet = make();
    const auto silent = run(quiet.get(), carrier, carrier, nullptr, 64, [](int) {
        qze_spectral_controls_t c{};
        c.motion = 1.0f;
        return c;
    });
    EXPECT_LT(rms(silent.left, 0, n), 1e-6);
    auto plain = make();
    const auto kept = run(plain.get(), carrier, carrier, nullptr, 64, none);
    EXPECT_NEAR(rms(kept.left, 4000, n), carrier_rms, 1e-3);
}

// The frequencies of the output's strongest peaks, measured by numpy on the last 32768 samples.
std::vector<double> peaks(const std::vector<float> &signal, int count) {
    // Bins are 48000 / 32768 = 1.46 Hz apart, and a parabola through the logarithms of three bins
    // places the peak between them. Clearing 40 bins on each side, about 59 Hz, keeps the next
    // search off the same peak's slopes. The 1e-30 keeps the logarithm finite on empty bins.
    // Results come out in ascending order, so expected lists must be ascending too.
    const std::string script =
        "x = loadf('x')[-32768:]\n"
        "w = np.hanning(len(x))\n"
        "s = np.abs(np.fft.rfft(x * w))\n"
        "f = np.fft.rfftfreq(len(x), 1 / 48000.0)\n"
        "found = []\n"
        "for _ in range(" + std::to_string(count) + "):\n"
        "    k = int(np.argmax(s))\n"
        "    a, b, c = np.log(s[k - 1] + 1e-30), np.log(s[k] + 1e-30), np.log(s[k + 1] + 1e-30)\n"
        "    d = 0.5 * (a - c) / (a - 2 * b + c)\n"
        "    found.append((k + d) * f[1])\n"
        "    s[max(k - 40, 0):k + 41] = 0\n"
        "save('peaks', sorted(found))\n";
    const auto r = qze_test::numpy(script, {}, {{"x", qze_test::doubles(signal)}});
    EXPECT_TRUE(r.ran) << r.error;
    return r.array("peaks");
}

TEST(Spectral, PitchMovesPartialsOntoTheNotesHarmonics) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy not found";
    struct Case {
        float note_hz;
        std::vector<float> partials;
        std::vector<double> expected;
    };
    // 20 Hz lies below the bin spacing of 46.875 Hz and is taken two octaves up, as 80 Hz: 980 Hz
    // lands on 960 Hz (12 x 80), not on 980 Hz (49 x 20).
    const Case cases[] = {
        {440.0f, {1000.0f, 2330.0f}, {880.0, 2200.0}},
        {300.0f, {1000.0f, 1650.0f}, {900.0, 1800.0}},
        {20.0f, {980.0f}, {960.0}},
    };
    for (const Case &c : cases) {
        const int n = 96000;
        std::vector<float> mod(static_cast<size_t>(n), 0.0f);
        for (float f : c.partials) {
            const auto t = tones(n, 48000.0f, {{f, 0.3f}});
            for (size_t i = 0; i < mod.size(); ++i) mod[i] += t[i];
        }
        // Noise has energy at all frequencies, so the strong peaks in the output come from the
        // modulator's tuned partials and not from the carrier.
        const auto carrier = lcg_noise(n, 99, 0.3f);
        auto sp = make();
        const auto out = run(sp.get(), carrier, carrier, &mod, 64, [&c](int) {
            qze_spectral_controls_t ctl{};
            ctl.pitch = 1.0f;
            ctl.note_hz = c.note_hz;
            return ctl;
        });
        const auto found = peaks(out.left, static_cast<int>(c.expected.size()));
        ASSERT_EQ(found.size(), c.expected.size());
        // The tolerance is wider than one bin of the measurement but far below the 20 Hz or more
        // that separates each original partial from its target, so an untuned partial fails.
        for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], c.expected[i], 2.0) << c.note_hz;
    }
}

TEST(Spectral, FrameCounterRunsPastTwoToTheThirtyOne) {
    // A processor whose counter starts just below 2^31, its stamps one behind as after a reset,
    // plays exactly what a fresh one plays.
    const auto carrier = lcg_noise(40 * 128, 3, 0.3f);
    // Forty hops, enough for a counter that starts five below 2^31 to cross it early and go on for
    // many frames.
    const auto mod = tones(40 * 128, 48000.0f, {{523.0f, 0.3f}, {1700.0f, 0.2f}});
    auto fresh = make();
    auto late = make();
    late->frame_no = (int64_t{1} << 31) - 5;
    // The stamps must move with the counter. Left at their initial values they would lie some 2^31
    // frames behind, and the two processors would no longer start from the same state.
    for (int i = 0; i < late->harmonics; ++i) late->stamp[i] = late->frame_no - 1;
    auto controls = [](int) {
        qze_spectral_controls_t c{};
        // PITCH is on so that the per-harmonic stamps matter to the result.
        c.pitch = 0.7f;
        c.grain = 0.3f;
        c.note_hz = 261.6f;
        return c;
    };
    const auto a = run(fresh.get(), carrier, carrier, &mod, 64, controls);
    const auto b = run(late.get(), carrier, carrier, &mod, 64, controls);
    // Proves that the run really crossed the boundary; without it the equality below could pass
    // untested.
    EXPECT_GT(late->frame_no, int64_t{1} << 31);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(Spectral, ToneAndGrainStayFiniteAndBounded) {
    const auto carrier = lcg_noise(30000, 8, 0.3f);
    auto mod = tones(30000, 48000.0f, {{200.0f, 0.5f}, {1234.0f, 0.3f}});
    for (size_t i = 10000; i < 14000; ++i) mod[i] = 0.0f;  // a gap: the gate closes and opens
    // All nine pairs of the extremes and the middle, each on a fresh processor so that no state
    // carries over. PITCH stays at one half throughout.
    for (float tone : {0.0f, 0.5f, 1.0f}) {
        for (float grain : {0.0f, 0.5f, 1.0f}) {
            auto sp = make();
            const auto out = run(sp.get(), carrier, carrier, &mod, 64, [=](int) {
                qze_spectral_controls_t c{};
                c.tone = tone;
                c.grain = grain;
                c.pitch = 0.5f;
                c.note_hz = 110.0f;
                return c;
            });
            // The bound is loose on purpose: it catches a runaway or a NaN, not a level that is
            // slightly off.
            for (float v : out.left) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 20.0f) << tone << " " << grain;
        }
    }
}

}  // namespace
