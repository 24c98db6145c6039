// The BBD echo and the oil can: echo times measured by numpy, free and tempo-synced, their
// parameter numbers, and the oil can sub-block for sub-block against an integer model in python.

#include "qze.h"
#include "qze_signals.hpp"
#include "qze_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using qze_test::FxState;

namespace {

using qze_test::quiet;

// The wet signal (left channel) after a click at frame 0, over `frames` frames.
std::vector<int32_t> echo_of_click(const qze_fx_t &fx, uint32_t tempo, int frames) {
    // A new state for each call, so no echo of an earlier case is left in the lines.
    FxState st;
    qze_fx_set_tempo(st.get(), tempo);
    std::vector<int32_t> wet;
    // Rounds up to whole blocks: 45000 frames take 352 blocks and return 45056 values. `frames`
    // must exceed the expected delay, or the echo falls outside the result.
    for (int b = 0; b * 128 < frames; ++b) {
        std::vector<int32_t> buf(256, 0);
        if (b == 0) buf[0] = buf[1] = 20000;
        // The effect works in place and adds its echo to the input, so a copy of the input is
        // needed to subtract afterwards. The samples are interleaved, and the step of 2 below
        // picks the left ones.
        const auto dry = buf;
        qze_fx_process(st.get(), &fx, buf.data(), 128);
        for (int i = 0; i < 256; i += 2) wet.push_back(buf[i] - dry[i]);
    }
    return wet;
}

// The frame at which the echo's envelope peaks. The lowpasses on the way add a few frames; the
// oil can's warble never stops (its depth's floor is about 26 samples either way).
constexpr const char *kArrival = R"PY(
import glob
for f in sorted(glob.glob('*.i64')):
    y = np.abs(load(f[:-4]).astype(float))
    env = np.convolve(y, np.ones(9) / 9, mode='same')
    print(f[:-4], int(env.argmax()))
    print(f[:-4] + '_energy', (y ** 2).sum())
)PY";

TEST(DelayUnits, EchoTimesMeasured) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(qze_fx_t &);
        uint32_t tempo;
        int frames;
        double want;
        // In frames. The BBD runs with its modulation at 0 and gets 4 for the filters; the oil can
        // needs 40, because its remaining warble alone can move the peak by about 26.
        double tolerance;
    };
    // The tempo 30720 is 120 * 256, and a beat then lasts 22050 frames, half a second at 44100 Hz.
    // The high digit of fx_sync belongs to the BBD and the low digit to the oil can. The setting
    // 0xD0 comes out at 33075 frames, one and a half beats.
    const Case cases[] = {
        {"bbd_shortest", [](qze_fx_t &f) { f.bbd_mix = 32767; f.bbd_time = 0; f.bbd_feedback = 0; f.bbd_mod = 0; }, 30720, 2048, 440, 4},
        {"bbd_longest", [](qze_fx_t &f) { f.bbd_mix = 32767; f.bbd_time = 32767; f.bbd_feedback = 0; f.bbd_mod = 0; }, 30720, 45000, 43186, 4},
        {"bbd_beat_120", [](qze_fx_t &f) { f.bbd_mix = 32767; f.fx_sync = 0x90; f.bbd_feedback = 0; f.bbd_mod = 0; }, 30720, 24000, 22050, 4},
        {"bbd_stepped_down", [](qze_fx_t &f) { f.bbd_mix = 32767; f.fx_sync = 0xD0; f.bbd_feedback = 0; f.bbd_mod = 0; }, 30720, 35000, 33075, 4},
        {"oil_shortest", [](qze_fx_t &f) { f.oil_mix = 32767; f.oil_time = 0; f.oil_feedback = 0; f.oil_warble = 0; f.oil_smear = 0; }, 30720, 4096, 1764, 40},
        {"oil_longest", [](qze_fx_t &f) { f.oil_mix = 32767; f.oil_time = 32767; f.oil_feedback = 0; f.oil_warble = 0; f.oil_smear = 0; }, 30720, 20000, 17638, 40},
        {"oil_beat_120", [](qze_fx_t &f) { f.oil_mix = 32767; f.fx_sync = 0x09; f.oil_feedback = 0; f.oil_warble = 0; f.oil_smear = 0; }, 30720, 24000, 22050, 40},
    };
    std::map<std::string, std::vector<int64_t>> arrays;
    for (const Case &c : cases) {
        qze_fx_t fx = quiet();
        c.set(fx);
        // The vector returned by echo_of_click() lives until the end of this statement, so the
        // span over it is still valid while wide() copies the values.
        arrays[c.name] = qze_test::wide(std::span<const int32_t>(echo_of_click(fx, c.tempo, c.frames)));
    }
    // All cases go to python in one run. The script finds the arrays by their file names and
    // prints two numbers for each, the arrival and the energy.
    const auto r = qze_test::numpy(kArrival, arrays);
    ASSERT_TRUE(r.ran) << r.error;
    for (const Case &c : cases) {
        std::printf("%-17s echo after %6.0f frames (%6.0f expected)\n", c.name, r.at(c.name), c.want);
        EXPECT_NEAR(r.at(c.name), c.want, c.tolerance) << c.name;
        // The position of a maximum exists even in near silence. Asking for an energy above that
        // of one sample of 1000 makes sure the measured peak is a real echo.
        EXPECT_GT(r.at(std::string(c.name) + "_energy"), 1e6) << c.name;
    }
}

TEST(DelayUnits, BbdFreeTimeStaysOnTheFreeTimeWhenOnlyTheOilCanSyncs) {
    FxState st;
    qze_fx_t fx = quiet();
    fx.bbd_mix = 100;
    fx.oil_mix = 100;
    fx.bbd_time = 32767;
    fx.fx_sync = 0x09;
    // With no buffer and zero frames the call sets the parameters and processes no audio, so the
    // fields can be read before anything has moved.
    qze_fx_process(st.get(), &fx, nullptr, 0);
    // The BBD counts its delay in steps of two frames, times 256: 21593 is half of the 43186
    // frames measured for the same setting in EchoTimesMeasured.
    EXPECT_EQ(st->bbd.delay, 21593 * 256);
    // The oil can counts single frames. No tempo was set here, so this also shows that a new state
    // starts with a beat of 22050 frames.
    EXPECT_EQ(st->oil.delay_t, 22050 * 256);
}

TEST(DelayUnits, BbdRepeatsSaturateInsteadOfGrowing) {
    FxState st;
    qze_fx_t fx = quiet();
    fx.bbd_mix = 32767;
    fx.bbd_time = 0;
    fx.bbd_feedback = 32767;
    std::vector<int32_t> buf(256);
    for (int b = 0; b < 400; ++b) {
        // A square wave for 40 blocks, 5120 frames, then silence. The sign changes after 8
        // interleaved values, that is 4 frames, and is the same on both channels. The 360 silent
        // blocks hold over a hundred repeats of the shortest delay, 440 frames, enough for a
        // growing loop to show.
        for (int i = 0; i < 256; ++i) buf[i] = b < 40 ? ((i / 8) % 2 ? 30000 : -30000) : 0;
        qze_fx_process(st.get(), &fx, buf.data(), 128);
    }
    // Long after the input stopped, everything in the line is fed back: 0.8 tanh times 34814/32768.
    int largest = 0;
    for (int16_t v : st->bbd.line) largest = std::max(largest, std::abs(static_cast<int>(v)));
    // The line stores 16-bit values, so a runaway loop could not show more than 32768. The limit
    // has to lie below that to tell saturation from clipping.
    EXPECT_LE(largest, 27832);
    // Without this lower limit a line that had simply gone quiet would pass.
    EXPECT_GT(largest, 1000);
}

TEST(DelayUnits, OilCanParameterNumbers) {
    struct Case {
        int16_t time;
        int16_t warble;
        // For time 32767 the doubled control is 65534 and its square shifted by 16 is 65532; times
        // 1080 and shifted by 12 that is 17278, and 1920 more make 19198 samples at 48 kHz. Times
        // 147 / 160 this is 17638 at 44.1 kHz.
        int32_t delay_t;  // samples x 256
        // At full warble (32767 * 29491) >> 15 is 29490; times 147, plus 1083831, divided by 160
        // and rounded down, this gives 33867.
        int32_t depth;
        // Phase step per frame; a longer delay warbles more slowly. The index behind the 999 in
        // the table is (19198 * 3793 - 7282560) >> 16. A value of 0 marks a case in which the step
        // is not checked.
        uint32_t inc;
    };
    // The warble depth's floor is floor(1083831 / 160) = 6773.
    for (const Case c : {Case{0, 0, 1764 * 256, 6773, (85899360u) / 147}, Case{32767, 0, 17638 * 256, 6773, (85899360u - 71520u * 999) / 147},
                         Case{16384, 32767, 5733 * 256, 33867, 0},
                         Case{-100, -100, 1764 * 256, 6773, 85899360u / 147}}) {
        FxState st;
        qze_fx_t fx = quiet();
        // The smallest mix above zero, enough to switch the unit on so that its parameters are
        // computed.
        fx.oil_mix = 1;
        fx.oil_time = c.time;
        fx.oil_warble = c.warble;
        qze_fx_process(st.get(), &fx, nullptr, 0);
        EXPECT_EQ(st->oil.delay_t, c.delay_t) << c.time;
        // On switch-on the delay starts at its target. Starting from 0, the glide would sweep
        // through the whole line and be heard as a pitch slide.
        EXPECT_EQ(st->oil.delay, c.delay_t) << "no glide from zero on switch-on";
        EXPECT_EQ(st->oil.depth, c.depth) << c.warble;
        if (c.inc != 0) {
            EXPECT_EQ(st->oil.inc, c.inc) << c.time;
        }
    }
}

TEST(DelayUnits, OilCanWithoutWarbleNeverDriftsOrDropsOut) {
    FxState st;
    qze_fx_t fx = quiet();
    fx.oil_mix = 20000;
    // Warble scales the random drift target and sets the odds of a dropout, so at 0 both must stay
    // at zero however the random numbers fall, and the gain target stays at full.
    fx.oil_warble = 0;
    std::vector<int32_t> buf(256, 1000);
    for (int b = 0; b < 2000; ++b) {
        qze_fx_process(st.get(), &fx, buf.data(), 128);
        ASSERT_EQ(st->oil.drift, 0);
        ASSERT_EQ(st->oil.dropout, 0);
        ASSERT_EQ(st->oil.gain_t, 32767);
    }
    // With warble the drops and the drift come from one fixed sequence.
    FxState a;
    FxState b;
    fx.oil_warble = 32767;
    int dropouts = 0;
    for (int n = 0; n < 3000; ++n) {
        qze_fx_process(a.get(), &fx, buf.data(), 128);
        // The buffer is processed in place, so b receives what a has just put out. The generators
        // must agree all the same: the random sequence depends on the number of sub-blocks, not on
        // the audio.
        qze_fx_process(b.get(), &fx, buf.data(), 128);
        ASSERT_EQ(a->oil.rng, b->oil.rng);
        // A dropout starts at 90 or more and counts down by one per sub-block of 16 frames. The
        // state is seen here once in 8 sub-blocks, so the value 89 turns up for only some of the
        // dropouts. The test needs just one, and the fixed sequence gives the same count on every
        // run.
        dropouts += a->oil.dropout == 89;
    }
    EXPECT_GT(dropouts, 0);
}

TEST(DelayUnits, OilCanDelayGlidesToANewTime) {
    FxState st;
    qze_fx_t fx = quiet();
    fx.oil_mix = 20000;
    fx.oil_time = 0;
    // Switches the unit on at the shortest time, so the delay stands at 1764 * 256 before the
    // target is moved. Without this call the new time would be taken over at once and there would
    // be no glide to see.
    qze_fx_process(st.get(), &fx, nullptr, 0);
    fx.oil_time = 20000;
    std::vector<int32_t> buf(256, 0);
    qze_fx_process(st.get(), &fx, buf.data(), 128);
    const int32_t start = 1764 * 256;
    EXPECT_GT(st->oil.delay, start);
    EXPECT_LT(st->oil.delay, st->oil.delay_t);
    // 1/2048 of the remaining difference per frame.
    int32_t d = start;
    // The first step is ((7677 - 1764) * 256) >> 11 = 739, not quite three samples, and the steps
    // shrink as the target comes nearer. After 128 frames about 6 percent of the way is done.
    for (int i = 0; i < 128; ++i) d += (st->oil.delay_t - d) >> 11;
    // The tolerance of 128 is half a sample, as the delay is in 1/256 samples.
    EXPECT_NEAR(st->oil.delay, d, 128);
}

// The oil can written out again in python from its description: its parameters from the effects
// block (free time), the reset, and its sub-block, integer for integer. Each case is an input
// (32 values a sub-block, left then right) and a schedule of control sets (sub-block, time,
// warble, feedback, smear); the first set switches the unit on.
constexpr const char *kOilCanModel = R"PY(
U32 = (1 << 32) - 1
def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v
def lcg(r):
    return (r * 1664525 + 1013904223) & U32
sat = lambda v: clamp(v, -32768, 32767)

class Oil:
    def __init__(o):
        o.line = [[0] * 32768, [0] * 32768]
        o.mask = 32767; o.wpos = 0; o.phase = 0; o.inc = 0; o.dropout = 0; o.rng = 0xc0ffee1
        o.delay = o.delay_t = o.depth = o.drift = o.drift_t = o.feedback = 0
        o.smear = o.smear_t = 0; o.gain = o.gain_t = 32767; o.warble = 0
        o.damp = [0, 0]; o.dc = [0, 0]; o.ap1_pos = o.ap2_pos = 0
        o.ap1 = [[0] * 113, [0] * 113]; o.ap2 = [[0] * 337, [0] * 337]
    def params(o, time, warble, feedback, smear, switched_on):
        k = (2 * max(0, time)) % 65536
        d48 = clamp(((((k * k) >> 16) * 1080) >> 12) + 1920, 1920, 19200)
        o.delay_t = (d48 * 147 // 160) * 256
        j = min(((d48 * 3793 - 7282560) % (1 << 32)) >> 16, 1000)
        o.inc = (85899360 - 71520 * j) // 147
        w = max(0, warble)
        o.depth = ((((w * 29491) >> 15) * 147) + 1083831) // 160
        o.warble = w
        o.feedback = (max(0, feedback) * 30147) >> 15
        o.smear_t = max(0, smear)
        if switched_on: o.delay = o.delay_t
    def channel(o, c, phase, x):
        D = o.delay + o.drift + ((psine(phase) * o.depth) >> 14)
        if D < 513: D = 512
        k = D >> 8; f = D & 255
        line = o.line[c]
        p0 = line[(o.wpos - k) & o.mask]; p1 = line[(o.wpos - k - 1) & o.mask]
        r = p0 + (((p1 - p0) * f) >> 8)
        o.damp[c] = onepole(o.damp[c], r, 8192)
        o.dc[c], w = dctrack(o.dc[c], o.damp[c], 511)
        w = sat(w)
        z = o.ap1[c][o.ap1_pos]; v = sat(w - ((z * 19661) >> 15)); a = sat(z + ((v * 19661) >> 15)); o.ap1[c][o.ap1_pos] = v
        z = o.ap2[c][o.ap2_pos]; v = sat(a - ((z * 19661) >> 15)); a2 = sat(z + ((v * 19661) >> 15)); o.ap2[c][o.ap2_pos] = v
        e = (((a2 - w) * o.smear) >> 15) + w
        e = (e * o.gain) >> 15
        u = ((o.feedback * e) >> 15) + (clamp(x, -8388608, 8388607) >> 8)
        if u > 20000: u = 20000 + ((u - 20000) >> 2)
        elif u < -20000: u = -20000 - ((-20000 - u) >> 2)
        line[o.wpos & o.mask] = sat(u)
        return sat(e) * 256
    def process(o, inp, out):
        o.rng = lcg(o.rng)
        if o.rng <= 100663295:
            o.rng = lcg(o.rng)
            o.drift_t = (((o.rng >> 16) - 32768) * ((o.warble * 18432) >> 15)) >> 15
        if o.dropout > 0:
            o.dropout -= 1
            o.gain_t = 9830
        else:
            o.gain_t = 32767
            o.rng = lcg(o.rng)
            if (o.rng >> 16) < (o.warble >> 10):
                o.rng = lcg(o.rng)
                o.dropout = (((o.rng >> 24) * 180) >> 8) + 90
        o.drift = approach(o.drift, o.drift_t, 6)
        o.smear = approach(o.smear, o.smear_t, 5)
        for i in range(16):
            o.delay = glide(o.delay, o.delay_t, 11)
            o.gain = approach(o.gain, o.gain_t, 7)
            out[i] = o.channel(0, o.phase, inp[i])
            out[16 + i] = o.channel(1, (o.phase + (1 << 30)) & U32, inp[16 + i])
            o.wpos = (o.wpos + 1) & U32
            o.phase = (o.phase + o.inc) & U32
            o.ap1_pos = (o.ap1_pos + 1) % 113
            o.ap2_pos = (o.ap2_pos + 1) % 337

case = 0
while True:
    try:
        signal = load('in%d' % case)
        ctl = load('ctl%d' % case).reshape(-1, 5)
    except FileNotFoundError:
        break
    o = Oil()
    out = []
    params = []
    for n in range(len(signal) // 32):
        for row in ctl:
            if row[0] == n:
                o.params(*[int(v) for v in row[1:]], switched_on=(n == ctl[0][0]))
                params.extend([o.delay_t, o.inc, o.depth, o.feedback, o.smear_t, o.warble, o.delay])
        block = [0] * 32
        o.process([int(v) for v in signal[32 * n:32 * n + 32]], block)
        out.extend(block)
    save('out%d' % case, out)
    save('params%d' % case, params)
    case += 1
)PY";

// The C++ side calls the oil can directly and uses the effects chain only to set parameters, so
// mix and dry signal play no part in the comparison. Parameters are compared as well as audio, so
// a mismatch shows whether the settings or the sub-block went wrong.
TEST(DelayUnits, OilCanMatchesAnIntegerModelInPython) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    struct Controls {
        // The set takes effect before this sub-block is processed. The first set of a case is the
        // one that switches the unit on, in the model as here.
        int32_t block;
        int16_t time, warble, feedback, smear;
    };
    struct Case {
        const char *name;
        std::vector<Controls> controls;
    };
    const Case cases[] = {
        // Full warble: drift and dropouts come into play; the repeats pass the allpass pair.
        {"shortest time, full warble and smear", {{0, 0, 32767, 30000, 32767}}},
        {"longest time, no warble, full feedback", {{0, 32767, 0, 32767, 0}}},
        // A new time midway glides there; the smear follows its new target.
        {"time and smear changed midway", {{0, 16384, 20000, 10000, 16000}, {1500, 5000, 20000, 20000, 0}}},
    };
    // 48000 frames, a little over a second.
    const int blocks = 3000;
    // A loud burst beyond the 24-bit range, then silence in which the repeats ring.
    std::vector<int32_t> in(static_cast<size_t>(blocks) * 32, 0);
    for (int n = 0; n < 300; ++n)
        for (int i = 0; i < 16; ++i) {
            const double t = 16.0 * n + i;
            // The left peaks approach 16e6, beyond the 24-bit limit of 8388607, and so reach the
            // input clamp; the right stays within 7e6. A clamped peak enters as 32767, and the
            // bend above 20000 turns it into 20000 + (12767 >> 2) = 23191 when there is no
            // feedback yet.
            in[32 * n + i] = static_cast<int32_t>(12e6 * std::sin(t * 0.031) + 4e6 * std::sin(t * 0.7));
            // A different signal on the right, so that swapped channels would be noticed. A
            // sub-block is 16 left values followed by 16 right ones, not interleaved.
            in[32 * n + 16 + i] = static_cast<int32_t>(-7e6 * std::sin(t * 0.013));
        }

    std::map<std::string, std::vector<int64_t>> arrays;
    std::vector<std::vector<int32_t>> outputs;
    std::vector<std::vector<int64_t>> parameters;
    for (size_t k = 0; k < std::size(cases); ++k) {
        std::vector<int64_t> schedule;
        // Five numbers per set, in the order the model unpacks them after reshaping to rows of
        // five.
        for (const Controls &c : cases[k].controls)
            schedule.insert(schedule.end(), {c.block, c.time, c.warble, c.feedback, c.smear});
        arrays["in" + std::to_string(k)] = qze_test::wide(std::span<const int32_t>(in));
        // The model counts up from case 0 and stops at the first number it cannot load, so the
        // cases must be numbered without gaps.
        arrays["ctl" + std::to_string(k)] = schedule;

        // The model builds a new Oil for each case, with empty lines and the starting random seed,
        // so the state here has to be new as well.
        FxState st;
        std::vector<int32_t> out(in.size());
        std::vector<int64_t> params;
        for (int n = 0; n < blocks; ++n) {
            for (const Controls &c : cases[k].controls) {
                if (c.block != n) continue;
                qze_fx_t fx = quiet();
                fx.oil_mix = 1;
                fx.oil_time = c.time;
                fx.oil_warble = c.warble;
                fx.oil_feedback = c.feedback;
                fx.oil_smear = c.smear;
                qze_fx_process(st.get(), &fx, nullptr, 0);  // the chain sets the parameters
                const qze_oilcan_t &o = st->oil;
                // Same fields in the same order as the model's list. The current delay comes last:
                // at sub-block 1500 of the third case it is still 5733 * 256 while the target is
                // already 2133 * 256, so a jump on a later set would show.
                params.insert(params.end(), {o.delay_t, o.inc, o.depth, o.feedback, o.smear_t, o.warble, o.delay});
            }
            qze_oilcan_process(&st->oil, in.data() + 32 * n, out.data() + 32 * n);
        }
        outputs.push_back(std::move(out));
        parameters.push_back(std::move(params));
    }

    // The model uses psine, onepole, dctrack, approach and glide without defining them;
    // with_fixed_point_steps() supplies them.
    const auto r = qze_test::numpy(qze_test::with_fixed_point_steps(kOilCanModel), arrays);
    ASSERT_TRUE(r.ran) << r.error;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const std::vector<double> &their_params = r.array("params" + std::to_string(k));
        // Ends the test on a different count, as the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(their_params.size(), parameters[k].size()) << cases[k].name;
        for (size_t i = 0; i < their_params.size(); ++i)
            EXPECT_EQ(their_params[i], static_cast<double>(parameters[k][i])) << cases[k].name << ", parameter " << i;
        const std::vector<double> &theirs = r.array("out" + std::to_string(k));
        ASSERT_EQ(theirs.size(), outputs[k].size()) << cases[k].name;
        // Returns the length when nothing differs. Reporting the first place alone is useful
        // because feedback carries one wrong value into all the later repeats.
        const size_t first = qze_test::first_difference(theirs, outputs[k]);
        EXPECT_EQ(first, theirs.size()) << cases[k].name << ": first difference at value " << first << " (sub-block "
                                        << first / 32 << ")";
        // The repeats are heard in the silence after the burst.
        int32_t late = 0;
        // Starts 900 sub-blocks after the burst has ended, so what is found here comes out of the
        // delay line.
        for (size_t i = 32 * 1200; i < outputs[k].size(); ++i) late = std::max(late, std::abs(outputs[k][i]));
        // Outputs are 16-bit values times 256, so this asks for a level above 100 in 16-bit terms.
        // Two silent outputs would match as well, and this rules them out.
        EXPECT_GT(late, 100 * 256) << cases[k].name;
    }
}

}  // namespace
