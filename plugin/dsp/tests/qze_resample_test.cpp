// Windowed-sinc interpolation and resampling: the Kaiser window's I0 against scipy, the table's
// shape, the streaming resampler's push and read counts, whole-buffer resampling at the edges,
// and the bands measured with numpy on stepped sine sweeps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "qze.h"
#include "qze_dsp.h"
#include "qze_support.hpp"

namespace {

// Checks the sinc table first and then the two users of it: the streaming resampler, fed by push
// and emptied by read, and the whole-buffer qze_resample. The expected values come from direct
// sums over the table, from hand-counted buffer positions, or from numpy and scipy when python has
// them; otherwise those tests are skipped. Tables and whole-buffer results are released with free,
// which this deleter does for FilterTable, while Streaming hands its table to qze_resampler_free.
struct FreeDeleter {
    void operator()(float *p) const { std::free(p); }
};
using FilterTable = std::unique_ptr<float, FreeDeleter>;

// A streaming resampler that frees its table.
struct Streaming {
    qze_resampler_t rs{};
    // Uses EXPECT because a fatal gtest assertion returns from the function and cannot be used in
    // a constructor.
    Streaming(double src, double dst) { EXPECT_EQ(qze_resampler_init(&rs, src, dst), 1); }
    // Runs once per object, so a Streaming is to be kept in place: a copy would hold the same
    // table pointer.
    ~Streaming() { qze_resampler_free(&rs); }
};

// Resamples a whole signal through the streaming form: read, and when short, push 128 more.
std::vector<float> stream(const std::vector<float> &x, double src, double dst) {
    Streaming s(src, dst);
    std::vector<float> out;
    float buf[64];
    size_t pushed = 0;
    // A full read means more output may be waiting, and a short one means the filter lacks input.
    // The loop ends on a short read with the whole signal pushed. The samples still waiting for
    // later input are not flushed: at equal rates 24000 inputs give 23984 outputs.
    for (;;) {
        const int got = qze_resampler_read(&s.rs, buf, nullptr, 64);
        out.insert(out.end(), buf, buf + got);
        if (got == 64) continue;
        if (pushed >= x.size()) break;
        const int n = static_cast<int>(std::min<size_t>(128, x.size() - pushed));
        const int taken = qze_resampler_push(&s.rs, x.data() + pushed, nullptr, n);
        // Advances by what was taken, since a push may accept fewer samples than offered when the
        // buffer is nearly full.
        pushed += static_cast<size_t>(taken);
    }
    return out;
}

TEST(Sinc, BesselI0MatchesScipy) {
    if (!qze_test::have_scipy()) GTEST_SKIP() << "no python3 with scipy";
    std::vector<double> z;
    // Covers 0 to 8 in steps of 0.05, the range of arguments the window uses, as its centre is
    // I0(8).
    for (int i = 0; i <= 160; ++i) z.push_back(i * 0.05);
    const auto r = qze_test::numpy(R"(
import scipy.special
save('i0', scipy.special.i0(loadf('z')))
)",
                                   {}, {{"z", z}});
    ASSERT_TRUE(r.ran) << r.error;
    const auto &want = r.array("i0");
    ASSERT_EQ(want.size(), z.size());
    for (size_t i = 0; i < z.size(); ++i)
        EXPECT_NEAR(qze_dsp::kaiser_i0(z[i]), want[i], want[i] * 1e-14) << "z = " << z[i];
    EXPECT_NEAR(qze_dsp::kaiser_i0(8.0), 427.56411572180474, 1e-10);
}

TEST(Sinc, TableShape) {
    // The third cutoff works out to 0.23 and the fourth to about 0.2113, the values for halving
    // the rate and for 96 kHz down to 44.1 kHz.
    for (double cutoff : {0.46, 0.23, 0.46 * 22050.0 / 44100.0, 0.5 * 0.92 * 44100.0 / 96000.0}) {
        const FilterTable t(qze_sinc_table(cutoff));
        ASSERT_NE(t, nullptr);
        const float *row0 = t.get();
        // Tap 15 of row 0 lies at distance 0, where sinc and window are both 1, which leaves the
        // factor 2 x cutoff.
        EXPECT_FLOAT_EQ(row0[15], static_cast<float>(2 * cutoff));
        EXPECT_EQ(row0[31], 0.0f);  // distance 16
        const float *last = t.get() + 128 * QZE_SINC_TAPS;
        EXPECT_EQ(last[0], 0.0f);
        // Row i stands for a fraction of i/128 of a sample, so row 128 is a whole sample further
        // on: tap j is at distance 16 - j, the same as tap j - 1 in row 0.
        for (int j = 1; j < QZE_SINC_TAPS; ++j) EXPECT_EQ(last[j], row0[j - 1]) << "row 128 is row 0 moved by a tap";
        for (int i = 0; i <= 128; ++i) {
            double sum = 0;
            for (int j = 0; j < QZE_SINC_TAPS; ++j) sum += t.get()[i * QZE_SINC_TAPS + j];
            // A row's sum is its gain for a constant signal, so a steady level must pass unchanged
            // at any fraction.
            EXPECT_NEAR(sum, 1.0, 2e-4) << "cutoff " << cutoff << " row " << i;
        }
    }
}

TEST(Sinc, TableMatchesTheWindowedSincInNumpy) {
    if (!qze_test::have_scipy()) GTEST_SKIP() << "no python3 with scipy";
    const FilterTable t(qze_sinc_table(0.46));
    // The clip keeps the square root's argument from going negative: np.where evaluates both
    // branches, including distances outside the window.
    const auto r = qze_test::numpy(R"(
import scipy.special
x = 2 * 0.46
i = np.arange(129)[:, None]
j = np.arange(32)[None, :]
d = 15 + i / 128 - j
w = np.where(np.abs(d / 16) < 1, scipy.special.i0(8 * np.sqrt(np.clip(1 - (d / 16) ** 2, 0, None))) / scipy.special.i0(8), 0)
save('table', np.sinc(x * d) * x * w)
)",
                                   {}, {});
    ASSERT_TRUE(r.ran) << r.error;
    const auto &want = r.array("table");
    ASSERT_EQ(want.size(), 129u * 32u);
    double err = 0;
    for (size_t k = 0; k < want.size(); ++k) err = std::max(err, std::fabs(t.get()[k] - want[k]));
    // The table holds double values rounded to float: half a unit, at most 2^-25 for entries up
    // to 0.92; numpy's and scipy's double sinc and I0 are some 2^-52 from the C library's.
    EXPECT_LT(err, 1e-7);
}

TEST(Resampler, SetUpStepsAndCutoffs) {
    struct Case {
        double dst, step;
        float centre;  // row 0, tap 15 = 2 x cutoff
    };
    // The step is source rate over target rate, 44100 / 96000 = 0.459375. The cutoff stays at 0.46
    // when the rate rises and shrinks with the target when it falls: at 22050 it is 0.23, so the
    // centre tap is 0.46.
    for (const Case c : {Case{44100, 1.0, 0.92f}, Case{22050, 2.0, 0.46f}, Case{96000, 0.459375, 0.92f},
                         Case{48000, 0.91875, 0.92f}}) {
        Streaming s(44100, c.dst);
        EXPECT_DOUBLE_EQ(s.rs.step, c.step);
        // The buffer starts with 15 samples of history, which places the first output exactly on
        // the first sample pushed.
        EXPECT_EQ(s.rs.pos, 15.0);
        EXPECT_EQ(s.rs.count, 15);
        EXPECT_FLOAT_EQ(s.rs.table[15], c.centre) << c.dst;
    }
    qze_resampler_t bad{};
    EXPECT_EQ(qze_resampler_init(&bad, 44100, 0), 0);
    EXPECT_EQ(bad.table, nullptr);
}

TEST(Resampler, PushAndReadCounts) {
    Streaming s(44100, 44100);
    float out[256];
    std::vector<float> in(300, 0.5f);
    EXPECT_EQ(qze_resampler_read(&s.rs, out, nullptr, 16), 0);
    EXPECT_EQ(s.rs.pos, 15.0);
    EXPECT_EQ(qze_resampler_push(&s.rs, in.data(), nullptr, 128), 128);
    EXPECT_EQ(s.rs.count, 143);
    // An output at position p needs samples up to p + 16. With 143 held, the last index is 142, so
    // positions 15 to 126 can be read, 112 in all. The read then drops 112 samples, which leaves
    // 31 and puts the position back at 15.
    EXPECT_EQ(qze_resampler_read(&s.rs, out, nullptr, 256), 112);
    EXPECT_EQ(s.rs.count, 31);
    EXPECT_EQ(s.rs.pos, 15.0);
    // Fill to 256; a further push takes nothing.
    EXPECT_EQ(qze_resampler_push(&s.rs, in.data(), nullptr, 300), 225);
    // 31 held plus 225 taken fills the buffer.
    EXPECT_EQ(s.rs.count, 256);
    EXPECT_EQ(qze_resampler_push(&s.rs, in.data(), nullptr, 10), 0);
    EXPECT_EQ(qze_resampler_push(&s.rs, in.data(), nullptr, -3), 0);
    // A read of nothing moves nothing while the position is 15.
    EXPECT_EQ(qze_resampler_read(&s.rs, out, nullptr, 0), 0);
    EXPECT_EQ(s.rs.count, 256);
    // Step 1 and phase 0: each output is the source through the 0.46 filter, left and right alike.
    Streaming st(44100, 44100);
    std::vector<float> l(128), r(128);
    for (int i = 0; i < 128; ++i) {
        l[i] = std::sin(0.1f * i);
        r[i] = std::cos(0.37f * i);
    }
    qze_resampler_push(&st.rs, l.data(), r.data(), 128);
    float ol[112], orr[112];
    ASSERT_EQ(qze_resampler_read(&st.rs, ol, orr, 112), 112);
    const float *taps = st.rs.table;
    for (int i = 0; i < 112; ++i) {
        double wl = 0, wr = 0;
        // A negative k falls in the initial silence and adds nothing. No upper check is needed, as
        // the last output reads k up to 111 + 16 = 127, the final sample pushed.
        for (int j = 0; j < 32; ++j) {
            const int k = i - 15 + j;  // source sample index
            if (k >= 0) {
                wl += l[k] * taps[j];
                wr += r[k] * taps[j];
            }
        }
        EXPECT_NEAR(ol[i], wl, 2e-6) << i;
        EXPECT_NEAR(orr[i], wr, 2e-6) << i;
    }
}

TEST(Resampler, WholeBufferLengthsAndEdges) {
    std::vector<float> x(1000);
    for (int i = 0; i < 1000; ++i) x[i] = std::sin(0.05f * i) + 0.25f;
    struct Case {
        int count;
        double ratio;
        int expected;
    };
    // The length is count x ratio rounded down: 1088.4 gives 1088, and both 1.5 and 1.9 give 1.
    for (const Case c : {Case{1000, 1.0, 1000}, Case{1000, 0.5, 500}, Case{1000, 48000.0 / 44100.0, 1088},
                         Case{1, 1.0, 1}, Case{3, 0.5, 1}, Case{1, 1.9, 1}, Case{1000, 0.0015, 1}, Case{1000, 0.002, 2}}) {
        int m = -1;
        float *y = qze_resample(x.data(), c.count, c.ratio, &m);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(m, c.expected) << c.count << " x " << c.ratio;
        std::free(y);
    }
    int m = -1;
    // A bad ratio, an empty buffer or a null input yields no buffer to free, and the first of
    // these cases also checks that the length is set to 0.
    EXPECT_EQ(qze_resample(x.data(), 1000, 0.0, &m), nullptr);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(qze_resample(x.data(), 0, 1.0, &m), nullptr);
    EXPECT_EQ(qze_resample(nullptr, 10, 1.0, &m), nullptr);
    EXPECT_EQ(qze_resample(x.data(), 1000, std::nan(""), &m), nullptr);
    // At ratio 1, outputs near either end see silence outside the buffer.
    float *y = qze_resample(x.data(), 1000, 1.0, &m);
    const FilterTable t(qze_sinc_table(0.46));
    // Output i reads samples i - 15 to i + 16. So 14 is the last output that reaches before the
    // buffer, 983 the last that fits at the end (983 + 16 = 999) and 984 the first that reaches
    // past it.
    for (int i : {0, 3, 14, 15, 500, 983, 984, 990, 999}) {
        double want = 0;
        for (int j = 0; j < 32; ++j) {
            const int k = i - 15 + j;
            if (k >= 0 && k < 1000) want += x[k] * t.get()[j];
        }
        EXPECT_NEAR(y[i], want, 2e-6) << i;
    }
    std::free(y);
}

// Stepped sine sweeps through the streaming resampler; numpy measures each tone's gain and the
// largest component elsewhere (images and aliases) with a Blackman-Harris window.
TEST(Resampler, BandsMeasuredOnSweptSines) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "no python3 with numpy";
    struct Pair {
        const char *name;
        double dst;
        double pass_hz;  // pass band edge to measure ripple over
        double stop_hz;  // tones at and above this should not come through (downsampling only)
    };
    // 32 taps leave a wide transition: the band up to about 0.38 of the lower rate is flat, tones
    // above about 0.64 of the output's Nyquist frequency are gone when downsampling.
    const Pair pairs[] = {{"44.1 to 48 kHz", 48000, 16900, 0}, {"44.1 to 22.05 kHz", 22050, 7100, 14000},
                          {"44.1 to 96 kHz", 96000, 16900, 0}};
    for (const Pair &pair : pairs) {
        std::vector<double> freqs;
        // Steps of 6 percent give 93 tones.
        for (double f = 100; f < 22000; f *= 1.06) freqs.push_back(f);
        std::vector<double> outputs;
        int length = 0;
        for (double f : freqs) {
            std::vector<float> tone(24000);
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] = static_cast<float>(0.5 * std::sin(2 * qze_dsp::kPi * f * static_cast<double>(i) / 44100.0));
            const std::vector<float> y = stream(tone, 44100, pair.dst);
            length = static_cast<int>(y.size());
            // Tones of equal length give outputs of equal length, which the script's reshape to
            // one row per tone depends on.
            outputs.insert(outputs.end(), y.begin(), y.end());
        }
        // The 8192 samples come from the middle of the output, away from the onset. For a tone
        // below the output's Nyquist frequency the fitted sine is subtracted, so the largest
        // remaining bin is an image or alias. For a tone above it nothing is subtracted, and what
        // comes through counts as spur.
        const auto r = qze_test::numpy(R"(
f = loadf('freqs')
y = loadf('y').reshape(len(f), -1)
rate = loadf('rate')[0]
L = 8192
start = y.shape[1] // 2 - L // 2
n = np.arange(L)
w = 0.35875 - 0.48829 * np.cos(2 * np.pi * n / L) + 0.14128 * np.cos(4 * np.pi * n / L) - 0.01168 * np.cos(6 * np.pi * n / L)
gains, spurs = [], []
for k in range(len(f)):
    seg = y[k, start:start + L]
    if f[k] < rate / 2 - 100:
        # The tone's own amplitude by a least-squares fit at its frequency, then what is left.
        ph = 2 * np.pi * f[k] / rate * (start + n)
        A = np.stack([np.sin(ph), np.cos(ph)], axis=1)
        coef, *_ = np.linalg.lstsq(A, seg, rcond=None)
        gains.append(np.hypot(coef[0], coef[1]) / 0.5)
        seg = seg - A @ coef
    else:
        gains.append(0.0)
    X = np.abs(np.fft.rfft(seg * w)) / (np.sum(w) / 2) / 0.5
    spurs.append(X.max())
save('gains', gains)
save('spurs', spurs)
)",
                                       {}, {{"freqs", freqs}, {"y", outputs}, {"rate", {pair.dst}}});
        ASSERT_TRUE(r.ran) << r.error;
        const auto &gains = r.array("gains");
        const auto &spurs = r.array("spurs");
        ASSERT_EQ(gains.size(), freqs.size());
        double lo = 1e9, hi = -1e9, worst_spur = -1e9, worst_stop = -1e9, edge3 = 0;
        for (size_t k = 0; k < freqs.size(); ++k) {
            // The floor of 1e-12 turns a gain of zero into -240 dB where the logarithm would give
            // minus infinity.
            const double g = 20 * std::log10(std::max(gains[k], 1e-12));
            const double s = 20 * std::log10(std::max(spurs[k], 1e-12));
            if (freqs[k] <= pair.pass_hz) {
                lo = std::min(lo, g);
                hi = std::max(hi, g);
                worst_spur = std::max(worst_spur, s);
            }
            // The tones at and above 14000 Hz lie beyond the 11025 Hz Nyquist frequency of the
            // 22.05 kHz output, so their spur figure measures the whole output.
            if (pair.stop_hz > 0 && freqs[k] >= pair.stop_hz) worst_stop = std::max(worst_stop, s);
            // The tones rise in frequency, so this ends as the highest one still above -3 dB.
            if (g > -3) edge3 = freqs[k];
            if (std::getenv("QZE_BANDS")) std::printf("  %8.1f Hz gain %9.4f dB spur %7.1f dB\n", freqs[k], g, s);
        }
        std::printf("%s: pass band to %.0f Hz %+.4f..%+.4f dB (ripple %.4f dB); images/aliases of pass-band tones "
                    "%.1f dB; last tone above -3 dB %.0f Hz",
                    pair.name, pair.pass_hz, lo, hi, hi - lo, worst_spur, edge3);
        if (pair.stop_hz > 0) std::printf("; tones from %.0f Hz come through at %.1f dB at most", pair.stop_hz, worst_stop);
        std::printf(" (%d output samples a tone)\n", length);
        EXPECT_LT(hi - lo, 0.03) << pair.name;
        EXPECT_LT(worst_spur, -85) << pair.name;
        if (pair.stop_hz > 0) {
            EXPECT_LT(worst_stop, -75) << pair.name;
        }
    }
}

}  // namespace
