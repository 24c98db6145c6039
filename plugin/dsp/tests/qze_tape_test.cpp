// Tape and ensemble: transparency at unity, the clip bias and its removal, compression, wow, and
// the ensemble's modes, rates and mix.

#include "qze.h"
#include "qze_signals.hpp"
#include "qze_support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using qze_test::FxState;

namespace {

using qze_test::quiet;

// Interleaved stereo with the same sample on both channels, 2 * frames values in all. Each call
// starts at phase zero, so two buffers made one after the other do not join smoothly unless the
// first ends on a whole cycle.
std::vector<int32_t> pcm_sine(double hz, double amplitude, int frames) {
    std::vector<int32_t> out(2 * frames);
    for (int i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] = static_cast<int32_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 44100)));
    return out;
}

// Processes the buffer in place, 128 frames at a time. Its length must be a multiple of 128
// frames, because each call passes a full block and a shorter last one would run past the end.
// State is kept in `st`, so successive runs continue one stream.
void run(FxState &st, const qze_fx_t &fx, std::vector<int32_t> &buf) {
    for (size_t f = 0; f < buf.size() / 2; f += 128) qze_fx_process(st.get(), &fx, buf.data() + 2 * f, 128);
}

TEST(Tape, TransparentAtUnity) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    qze_fx_t fx = quiet();
    fx.tape_drive = 1;
    fx.tape_tone = 32767;
    fx.tape_level = 16384;
    fx.tape_wow = 0;
    FxState st;
    const auto in = pcm_sine(1000, 3000, 128 * 200);
    auto out = in;
    run(st, fx, out);
    // The script drops the first 8000 frames to let the start settle. The derivative term takes up
    // a small delay, which would otherwise count as error: one frame at 1 kHz is 0.14 radians,
    // about -17 dB, far above the limit of -50.
    const auto r = qze_test::numpy(R"PY(
x = load('x')[0::2].astype(float)[8000:]
y = load('y')[0::2].astype(float)[8000:]
# Least-squares fit y = a x + b dx: gain and a phase that amounts to a fraction of a sample.
dx = np.gradient(x)
a, b = np.linalg.lstsq(np.stack([x, dx], 1), y, rcond=None)[0]
print('gain', a)
print('lag', -b)
print('residual_db', 10 * np.log10(((y - a * x - b * dx) ** 2).mean() / (y ** 2).mean()))
)PY",
                                   {{"x", qze_test::wide(std::span<const int32_t>(in))},
                                    {"y", qze_test::wide(std::span<const int32_t>(out))}});
    ASSERT_TRUE(r.ran) << r.error;
    std::printf("tape at unity: gain %.4f, lag %.3f frames, residual %.1f dB\n", r.at("gain"), r.at("lag"), r.at("residual_db"));
    EXPECT_NEAR(r.at("gain"), 1.0, 0.01);
    EXPECT_LT(std::abs(r.at("lag")), 1.0);
    EXPECT_LT(r.at("residual_db"), -50);
}

TEST(Tape, ClipBiasIsRemovedAndSilenceReturns) {
    qze_fx_t fx = quiet();
    fx.tape_drive = 8000;
    fx.tape_tone = 0;  // bias 1199
    FxState st;
    auto buf = pcm_sine(441, 20000, 128 * 100); // 100 frames a cycle
    run(st, fx, buf);
    int64_t sum = 0;
    // Averages the left channel over the last 50 blocks. These 6400 frames are 64 whole cycles, so
    // the sine itself sums to nearly nothing and what remains is the constant offset.
    for (size_t i = 2 * 128 * 50; i < buf.size(); i += 2) sum += buf[i];
    EXPECT_LT(std::abs(sum / static_cast<int64_t>(128 * 50)), 10);
    std::vector<int32_t> silence(2 * 128 * 200, 0);
    run(st, fx, silence);
    // Both channels must reach exact zero, so even a leftover of one unit in the state fails.
    for (size_t i = silence.size() - 2 * 128 * 50; i < silence.size(); ++i) ASSERT_EQ(silence[i], 0) << i;
}

TEST(Tape, LoudInputLowersTheCompressionGain) {
    qze_fx_t fx = quiet();
    fx.tape_drive = 100;
    FxState st;
    // A constant level far above 16-bit range holds the compressor at its limit. The target 16896
    // is about 0.52 of unity, 32768, and the smoothed gain must have nearly reached it after 100
    // blocks.
    std::vector<int32_t> buf(2 * 128 * 100, 1 << 22);
    run(st, fx, buf);
    EXPECT_EQ(st->tape.gain_t_l, 16896);
    EXPECT_EQ(st->tape.gain_t_r, 16896);
    EXPECT_LT(st->tape.gain_l, 17000);
    // Quiet again: the target returns to unity.
    std::vector<int32_t> quiet_buf(2 * 128 * 400, 100);
    run(st, fx, quiet_buf);
    EXPECT_EQ(st->tape.gain_t_l, 32768);
}

TEST(Tape, WowOnlyWhileItsDepthIsAboveZero) {
    qze_fx_t fx = quiet();
    fx.tape_drive = 3000;
    FxState st;
    auto buf = pcm_sine(440, 10000, 128 * 4);
    run(st, fx, buf);
    EXPECT_EQ(st->tape.wow_ph, 0u);
    EXPECT_EQ(st->tape.flutter_ph, 0u);
    for (int16_t v : st->tape.wow_l) ASSERT_EQ(v, 0);
    fx.tape_wow = 16384;
    buf = pcm_sine(440, 10000, 128 * 4);
    run(st, fx, buf);
    // Only the 512 frames of the second run count; had the phases moved during the first, they
    // would hold twice as much. With 2^32 as a cycle, the steps are 0.6 Hz for wow and 6.5 Hz for
    // flutter.
    EXPECT_EQ(st->tape.wow_ph, 512u * 58435u);
    EXPECT_EQ(st->tape.flutter_ph, 512u * 633045u);
    EXPECT_EQ(st->tape.wpos, (1024u) & 255u);
}

TEST(Ensemble, ModeRates) {
    struct Case {
        uint8_t mode;
        int16_t rate;
        uint32_t inc;
    };
    // Mode 4 adds a share of 973915 that grows with the rate, and a negative rate counts as 0: at
    // 32767 the step is 194783 + 973885 = 1168668, or 2 Hz rising to 12 Hz. The product exceeds 32
    // bits, hence the LL.
    for (const Case c : {Case{1, 0, 49962}, Case{2, 999, 84049}, Case{3, -5, 949568}, Case{4, -5, 194783},
                         Case{4, 0, 194783}, Case{4, 32767, 194783 + ((32767 * 973915LL) >> 15)}}) {
        // A fresh state for each case starts the phase at zero, so after one block it is exactly
        // 128 steps.
        FxState st;
        qze_fx_t fx = quiet();
        fx.ens_mode = c.mode;
        fx.ens_rate = c.rate;
        std::vector<int32_t> buf(2 * 128, 0);
        qze_fx_process(st.get(), &fx, buf.data(), 128);
        EXPECT_EQ(st->ens.phase, 128u * c.inc) << int(c.mode) << " " << c.rate;
    }
}

TEST(Ensemble, ChorusMixGivesTheWetNearlyHalf) {
    qze_fx_t fx = quiet();
    fx.ens_mode = QZE_ENS_II;
    fx.ens_mix = 32767;
    FxState st;
    std::vector<int32_t> buf(2 * 128, 0);
    buf[0] = 32000;
    buf[1] = -32000;
    qze_fx_process(st.get(), &fx, buf.data(), 128);
    // The delayed line is still empty at frame 0: only the dry part, less the wet share 16383/32768.
    EXPECT_EQ(buf[0], 32000 + ((-32000 * 16383) >> 15));
    // The shift rounds down, so the channels are not mirror images: 32000 * 16383 / 32768 is
    // 15999.02, which gives 16000 on the left and -16001 here.
    EXPECT_EQ(buf[1], -32000 + ((32000 * 16383) >> 15));
}

TEST(Ensemble, VibratoAtDepthZeroIsAFixedDelay) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    qze_fx_t fx = quiet();
    fx.ens_mode = QZE_ENS_VIBRATO;
    fx.ens_depth = 0;
    FxState st;
    std::vector<int32_t> in(2 * 128 * 64);
    uint32_t rng = 99;
    // Repeatable noise: the top 14 bits less 8192 give -8192 to 8191. It has energy across the
    // whole band, which the phase measurement needs at each frequency.
    for (size_t i = 0; i < in.size(); i += 2) {
        rng = rng * 1664525u + 1013904223u;
        in[i] = in[i + 1] = static_cast<int32_t>(rng >> 18) - 8192;
    }
    auto out = in;
    run(st, fx, out);
    // A fixed delay of D frames turns the phase by -D times the angular frequency, so the fitted
    // slope gives D. Padding 8192 frames to 65536 puts the bins close together, which keeps the
    // phase steps far below pi for the unwrapping.
    const auto r = qze_test::numpy(R"PY(
x = load('x')[0::2].astype(float)
y = load('y')[0::2].astype(float)
n = 1 << 16
X = np.fft.rfft(x, n)
Y = np.fft.rfft(y, n)
f = np.fft.rfftfreq(n, 1 / 44100)
band = (f > 50) & (f < 1500)
phase = np.unwrap(np.angle(Y[band] / X[band]))
slope = np.polyfit(2 * np.pi * f[band] / 44100, phase, 1)[0]
print('delay', -slope)
)PY",
                                   {{"x", qze_test::wide(std::span<const int32_t>(in))},
                                    {"y", qze_test::wide(std::span<const int32_t>(out))}});
    ASSERT_TRUE(r.ran) << r.error;
    // 5645/256 = 22.05 frames, and about one more through the 7 kHz lowpass.
    std::printf("vibrato at depth 0 delays by %.2f frames\n", r.at("delay"));
    EXPECT_NEAR(r.at("delay"), 22.05 + 1.0, 0.5);
}

}  // namespace
