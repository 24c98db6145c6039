// Oscillators, the modulation oscillator and noise: pitch, mip levels, warp, modulation targets
// and noise colour, with spectra measured by numpy.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"
#include "qze_tables.h"

using qze_test::Engine;

namespace {

// One oscillator (BASIC frame 0, a sine) straight to the output at a steady level.
qze_patch_t sine_patch() {
    // Velocity sensitivity is off and the envelopes have no attack and full sustain, so the level
    // depends neither on the velocity a test plays nor on the time of measurement. OSC_RESET gives
    // the oscillator a fixed starting phase, which lets separate renders be compared sample by
    // sample.
    qze_patch_t p = qze_test::plain_patch();
    p.osc[0].table = QZE_TABLE_BASIC;
    p.osc[0].position = 0;
    p.osc[0].flags = OSC_ON | OSC_RESET;
    p.vel_sens = 0;
    for (qze_env_t &e : p.env) {
        e.attack = 0;
        e.sustain = 32767;
    }
    return p;
}

// Builds a fresh engine for each call, so no voice or phase carries over between renders. Only
// channel 0 is returned.
std::vector<int32_t> play_note(const qze_patch_t& p, int note, int blocks) {
    Engine e;
    e.patch(p);
    qze_note_on(e.get(), note, 127);
    e.render(4);  // past the onset
    return qze_test::channel(e.render(blocks), 0);
}

TEST(Oscillator, PitchFollowsTheNoteAcrossTheKeyboard) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    std::map<std::string, std::vector<int64_t>> arrays;
    const int notes[] = {24, 45, 60, 69, 81, 96, 108};
    // The names must begin with n, since the script finds its inputs by that pattern. The vector
    // from play_note is a temporary, but it lives to the end of the statement, long enough for the
    // span to be read.
    for (int n : notes)
        arrays["n" + std::to_string(n)] =
            qze_test::wide(std::span<const int32_t>(play_note(sine_patch(), n, 256)));
    // Padding to 2^20 points puts the bins 0.042 Hz apart. At note 24 (32.7 Hz) that is still a
    // step of 1.3e-3, coarser than the tolerance, so a parabola through the logarithms of the peak
    // bin and its neighbours finds the position between bins.
    const auto r = qze_test::numpy(R"PY(
import glob
for f in sorted(glob.glob('n*.i64')):
    x = load(f[:-4]).astype(float)
    n = 1 << 20
    s = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))
    k = int(s.argmax())
    a, b, c = np.log(s[k - 1:k + 2])
    k = k + 0.5 * (a - c) / (a - 2 * b + c)
    print(f[:-4], k * 44100 / n)
)PY",
                                   arrays);
    ASSERT_TRUE(r.ran) << r.error;
    for (int n : notes) {
        // Equal temperament from note 69 at 440 Hz: note 45 is two octaves lower, 110 Hz. The
        // tolerance of 2e-4 is about a third of a cent.
        const double want = 440 * std::pow(2.0, (n - 69) / 12.0);
        EXPECT_NEAR(r.at("n" + std::to_string(n)) / want, 1.0, 2e-4) << "note " << n;
    }
}

TEST(Oscillator, FineTuneAndSemitonesMoveTheIncrement) {
    struct Case {
        int16_t fine;
        int8_t semis;
        int32_t units;  // pitch units added
    };
    // A semitone is 256 units and fine tune is in hundredths of one. The division drops the
    // fraction towards zero: -1 gives -2.56 and so -2, where a right shift would give -3. Two
    // semitones and 1 fine give 512 + 2 = 514.
    for (const Case c : {Case{-1, 0, -2}, Case{-50, 0, -128}, Case{100, 0, 256}, Case{-100, 0, -256}, Case{0, -12, -3072},
                         Case{1, 2, 514}}) {
        Engine e;
        qze_patch_t p = sine_patch();
        p.osc[0].fine = c.fine;
        p.osc[0].semis = c.semis;
        e.patch(p);
        qze_note_on(e.get(), 60, 100);
        e.render(1);
        // Note 60 is 60 * 256 = 15360 pitch units.
        EXPECT_EQ(e->voice[0].inc[0], qze_pitch_to_inc(15360 + c.units)) << c.fine << " " << int(c.semis);
    }
}

TEST(Oscillator, LowRangeIgnoresTheNote) {
    Engine e;
    qze_patch_t p = sine_patch();
    p.osc[0].flags |= OSC_LO;
    p.osc[0].semis = 3;
    e.patch(p);
    qze_note_on(e.get(), 90, 100);
    e.render(1);
    // The base is fixed at -6144, 24 semitones below note 0. Note 90 adds nothing, while the
    // oscillator's own 3 semitones still count.
    EXPECT_EQ(e->voice[0].inc[0], qze_pitch_to_inc(-6144 + 3 * 256));
}

// Harmonic 127 of a square just below 172 Hz is present at mip level 0 and gone at level 1.
TEST(Oscillator, MipLevelChangesAtAnIncrementOfTwoToThe24) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    qze_test::tables();
    // Searches upwards for the last pitch whose increment is under 2^24, which is 44100 / 256 =
    // 172.3 Hz. The two pitches are 1/256 of a semitone apart, so any large change in the spectrum
    // comes from the mip level and not from the frequency. Harmonic 127 lies near 21.9 kHz, just
    // under half the sample rate.
    int32_t below = 0;
    while (qze_pitch_to_inc(below + 1) < (1u << 24)) ++below;
    const int32_t above = below + 1;
    ASSERT_LT(qze_pitch_to_inc(below), 1u << 24);
    ASSERT_GE(qze_pitch_to_inc(above), 1u << 24);
    std::map<std::string, std::vector<int64_t>> arrays;
    for (auto [name, pitch] : {std::pair{"below", below}, std::pair{"above", above}}) {
        Engine e;
        qze_patch_t p = sine_patch();
        p.osc[0].table = QZE_TABLE_BASIC;
        p.osc[0].position = 32767;  // frame 7: a square, rich in odd harmonics
        e.patch(p);
        qze_note_on(e.get(), 0, 127);
        // Written after the note starts, in place of the pitch of note 0. Target and current pitch
        // are set together so that there is no glide between them.
        e->voice[0].target = pitch;  // an exact pitch between notes
        e->voice[0].pitch = pitch;
        e.render(4);
        arrays[name] = qze_test::wide(std::span<const int32_t>(qze_test::channel(e.render(256), 0)));
        // The script turns this increment back into hertz, so it looks for the harmonics of the
        // pitch actually played and not of a rounded note.
        arrays[std::string(name) + "_hz"] = {static_cast<int64_t>(qze_pitch_to_inc(pitch))};
    }
    const auto r = qze_test::numpy(R"PY(
for name in ['below', 'above']:
    x = load(name).astype(float)
    hz = load(name + '_hz')[0] * 44100 / 2.0 ** 32
    s = np.abs(np.fft.rfft(x * np.blackman(len(x)))) ** 2
    f = np.fft.rfftfreq(len(x), 1 / 44100)
    def at(v):
        return s[np.abs(f - v) < 4].sum()
    print(name, 10 * np.log10(at(127 * hz) / at(hz)))
)PY",
                                   arrays);
    ASSERT_TRUE(r.ran) << r.error;
    // A square's harmonic 127 lies 42.1 dB under its fundamental, and the table's linear
    // interpolation takes 7.7 dB more off it at half the table rate.
    std::printf("harmonic 127 at level 0: %.1f dB, at level 1: %.1f dB\n", r.at("below"), r.at("above"));
    EXPECT_NEAR(r.at("below"), -49.8, 2.0);
    EXPECT_LT(r.at("above"), -70.0);
}

TEST(Oscillator, WarpBreakpoints) {
    struct Case {
        int16_t warp;
        uint32_t bp;
    };
    // The breakpoint starts at half of the 32-bit cycle and moves down as warp grows; negative
    // warp counts as 0. For 16384 the product is 966361088, the mask keeps 0x39990000 and the
    // breakpoint is 0x46670000. Full warp leaves 0x0CCE0000, about 5% of the cycle.
    for (const Case c : {Case{0, 0x80000000u}, Case{-100, 0x80000000u}, Case{32767, 0x0CCE0000u},
                         Case{16384, 0x80000000u - ((16384u * 58982u) & 0x7FFF0000u)}}) {
        Engine e;
        qze_patch_t p = sine_patch();
        p.osc[0].warp = c.warp;
        e.patch(p);
        qze_note_on(e.get(), 60, 100);
        e.render(1);
        EXPECT_EQ(e->voice[0].warp_bp[0], c.bp) << c.warp;
    }
    // A warp destination above the range holds the narrowest breakpoint.
    Engine e;
    qze_patch_t p = sine_patch();
    p.osc[0].warp = 30000;
    // The base of 30000 plus a constant 10000 goes past 32767, so the result must equal that of
    // full warp.
    p.mod[0] = {QZE_SRC_ONE, QZE_DST_OSC1_WARP, 10000};
    e.patch(p);
    qze_note_on(e.get(), 60, 100);
    e.render(1);
    EXPECT_EQ(e->voice[0].warp_bp[0], 0x0CCE0000u);
}

TEST(Oscillator, WarpZeroOrNegativeLeavesTheWaveAlone) {
    qze_patch_t a = sine_patch();
    qze_patch_t b = sine_patch();
    b.osc[0].warp = -3000;
    EXPECT_EQ(play_note(a, 60, 8), play_note(b, 60, 8));
    // A positive warp has to change the output, which shows that the equality above is not met by
    // warp being ignored altogether.
    qze_patch_t c = sine_patch();
    c.osc[0].warp = 20000;
    EXPECT_NE(play_note(a, 60, 8), play_note(c, 60, 8));
}

TEST(Oscillator, PositionBetweenFrames) {
    Engine e;
    qze_patch_t p = sine_patch();
    p.osc[0].position = 32767;  // 32761/32768 of the way from frame 6 to frame 7
    p.mod[0] = {QZE_SRC_ONE, QZE_DST_OSC1_POS, 32767};  // clamped to 32767
    e.patch(p);
    qze_note_on(e.get(), 60, 100);
    e.render(1);
    EXPECT_EQ(e->voice[0].pos[0], 32767);
    // The position times 7 is split into a frame number and a 15-bit fraction: 32767 * 7 = 229369
    // = 6 * 32768 + 32761.
    EXPECT_EQ((32767 * 7) >> 15, 6);
    EXPECT_EQ((32767 * 7) & 0x7FFF, 32761);
}

TEST(Oscillator, SilentOscillatorThreeStillFeedsItsSource) {
    Engine e;
    qze_patch_t p = sine_patch();
    p.osc[2].flags = OSC_RESET;  // off
    p.osc[2].table = QZE_TABLE_CLASSIC;
    p.osc[2].position = 0;
    e.patch(p);
    qze_note_on(e.get(), 60, 100);
    e.render(1);
    const qze_voice_t &v = e->voice[0];
    EXPECT_EQ(v.amp[2], 0);
    // From a reset phase of 0, one block advances the oscillator by 128 increments, modulo 2^32.
    EXPECT_EQ(v.phase[2], 4u * 32u * v.inc[2]);
    const int16_t *frame = qze_tables::wave_frame(QZE_TABLE_CLASSIC, 0);
    // The source value is read at the phase reached at the end of the block. The top three phase
    // bits choose one of the eight entries starting at 496.
    EXPECT_EQ(v.osc3_value, frame[496 + (v.phase[2] >> 29)]);
    // Oscillator 2, silent, stands still.
    const uint32_t phase1 = v.phase[1];
    // v refers to the live voice, so the earlier phase had to be copied before this render.
    e.render(2);
    EXPECT_EQ(e->voice[0].phase[1], phase1);
}

TEST(ModulationOscillator, RunsOnlyWithATarget) {
    struct Case {
        uint8_t rm_osc, pm_osc, pos_osc;
        int16_t rm, pm, pos;
        bool runs;
    };
    // A target counts only with a non-zero oscillator number and a non-zero depth. Depths without
    // a target leave it stopped, as does a target with depth 0, but the number 9, beyond the three
    // oscillators, still makes it run.
    const Case cases[] = {
        {0, 2, 0, 0, 0, 0, false},      {0, 2, 0, 0, 100, 0, true},    {1, 0, 0, 100, 0, 0, true},
        {0, 0, 3, 0, 0, 100, true},      {0, 0, 0, 100, 100, 100, false}, {9, 0, 0, 100, 0, 0, true},
    };
    for (const Case &c : cases) {
        Engine e;
        qze_patch_t p = sine_patch();
        p.modosc.rm_osc = c.rm_osc;
        p.modosc.pm_osc = c.pm_osc;
        p.modosc.pos_osc = c.pos_osc;
        p.modosc.rm = c.rm;
        p.modosc.pm = c.pm;
        p.modosc.pos = c.pos;
        e.patch(p);
        qze_note_on(e.get(), 60, 100);
        e.render(1);
        // The phase serves as the sign of running: it stays at 0 unless the oscillator has
        // advanced during the block.
        EXPECT_EQ(e->voice[0].mod_phase != 0, c.runs) << int(c.rm_osc) << int(c.pm_osc) << int(c.pos_osc);
    }
}

// Full ring modulation of a sine by a sine of the same pitch moves the energy to twice the pitch.
TEST(ModulationOscillator, RingModulationMakesSidebands) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    qze_patch_t p = sine_patch();
    p.modosc.rm_osc = 1;
    p.modosc.rm = 32767;
    // The modulator sits seven semitones above the 220 Hz carrier, at 329.6 Hz. The product of the
    // two sines has lines at their sum, 549.6 Hz, and their difference, 109.6 Hz, clear of the
    // carrier.
    p.modosc.semis = 7;
    const auto x = play_note(p, 57, 128);
    const auto r = qze_test::numpy(R"PY(
x = load('x').astype(float)
s = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
f = np.fft.rfftfreq(len(x), 1 / 44100)
def near(hz):
    return s[np.abs(f - hz) < 6].sum() / s.sum()
a = 220.0
m = a * 2 ** (7 / 12)
print('carrier', near(a))
print('sum', near(m + a))
print('difference', near(m - a))
)PY",
                                   {{"x", qze_test::wide(std::span<const int32_t>(x))}});
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_LT(r.at("carrier"), 1e-4);
    // The figures are shares of the total power. An ideal product puts half into each line, so 0.4
    // leaves room for the window and small distortions.
    EXPECT_GT(r.at("sum"), 0.4);
    EXPECT_GT(r.at("difference"), 0.4);
}

TEST(Noise, ColourCoefficient) {
    struct Case {
        int16_t color;
        int32_t coef;
    };
    // The coefficient is 32767 minus the colour, with the colour held between 0 and 32000. So 1000
    // gives 31767, and everything from 32000 up gives 767, which keeps the filter from closing
    // fully.
    for (const Case c : {Case{-1, 32767}, Case{0, 32767}, Case{1000, 31767}, Case{32000, 767}, Case{32001, 767},
                         Case{32767, 767}}) {
        Engine e;
        qze_patch_t p = sine_patch();
        p.osc[0].flags = 0;
        p.noise.amp = 20000;
        p.noise.color = c.color;
        e.patch(p);
        qze_note_on(e.get(), 60, 100);
        e.render(1);
        EXPECT_EQ(e->voice[0].noise_coef, c.coef) << c.color;
    }
}

// White noise is flat; the darkest colour falls away above about 85 Hz.
TEST(Noise, ColourDarkensTheSpectrum) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    std::map<std::string, std::vector<int64_t>> arrays;
    for (auto [name, color] : {std::pair{"white", int16_t{0}}, std::pair{"dark", int16_t{32767}}}) {
        qze_patch_t p = sine_patch();
        // The sine is switched off, so the recording holds noise alone.
        p.osc[0].flags = 0;
        p.noise.amp = 32767;
        p.noise.color = color;
        arrays[name] = qze_test::wide(std::span<const int32_t>(play_note(p, 60, 512)));
    }
    // Single bins of noise scatter widely, so each band is averaged over many of them. Taking the
    // ratio of two bands from one recording cancels its overall level.
    const auto r = qze_test::numpy(R"PY(
for name in ['white', 'dark']:
    x = load(name).astype(float)
    s = np.abs(np.fft.rfft(x)) ** 2
    f = np.fft.rfftfreq(len(x), 1 / 44100)
    lo = s[(f > 1000) & (f < 2000)].mean()
    hi = s[(f > 10000) & (f < 20000)].mean()
    print(name, 10 * np.log10(hi / lo))
)PY",
                                   arrays);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_NEAR(r.at("white"), 0.0, 1.0);
    EXPECT_LT(r.at("dark"), -12.0);  // a one-pole: 6 dB per octave over more than three octaves
}

TEST(Oscillator, DriftStaysWithinItsDepth) {
    Engine e;
    qze_patch_t p = sine_patch();
    p.osc[0].drift = 127;
    p.osc[1].drift = 40;
    e.patch(p);
    qze_note_on(e.get(), 60, 100);
    int moved = 0;
    for (int b = 0; b < 400; ++b) {
        e.render(1);
        const qze_voice_t &v = e->voice[0];
        // The limit scales with the depth, in steps of 64: depth 127 allows 31 steps, and depth 40
        // allows (40 * 31) / 127 = 9, a target of at most 576.
        EXPECT_LE(std::abs(v.drift_target[0]), 64 * 31);
        EXPECT_LE(std::abs(v.drift_target[1]), 64 * ((40 * 31) / 127));
        EXPECT_LE(std::abs(v.drift[0] >> 6), 31);
        moved += v.drift[0] != 0;
    }
    // A drift stuck at 0 would meet every limit above, so it must also be away from 0 in more than
    // a quarter of the blocks.
    EXPECT_GT(moved, 100);
    EXPECT_EQ(e->voice[0].drift[2], 0);
}

}  // namespace
