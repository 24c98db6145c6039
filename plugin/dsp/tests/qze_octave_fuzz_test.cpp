// The octave fuzz: its controls from the effects block, the glide of its parameters, the
// flip-flop that makes the octave below, and the whole model sample for sample against an
// integer re-implementation in python.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::FxState;

namespace {

// Everything but the amount stays at its default. The tests lean on those defaults: the first one
// expects sens_t 0, an octave mix of 32768 and a tilt worked out from a tone control of 32768.
qze_fx_t fuzz(int16_t amount) {
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    fx.fuzz_amount = amount;
    return fx;
}

TEST(OctaveFuzz, ControlsFromTheEffectsBlock) {
    struct Case {
        int16_t amount;
        int32_t amount_t;
        int32_t level_t;
    };
    // The block's amount is doubled into a 16-bit control: 1 becomes 2, 32767 becomes 65534. In
    // the python model below, the control's top three bits pick a segment of the nine-entry level
    // table and the low 13 bits interpolate. 65534 gives segment 7 with 8190 left over: 687 +
    // ((8190 * -15) >> 13) = 687 - 15 = 672, because the shift rounds down. 16384 becomes 32768,
    // exactly entry 4 (782), with a drive of ((16384 * 1984) >> 12) + 1024 = 8960.
    for (const Case c : {Case{1, 1024, 3253 + ((2 * (2009 - 3253)) >> 13)}, Case{32767, 32766, 672 + ((8190 * (672 - 672)) >> 13)},
                         Case{16384, ((((32768u * 32768u) >> 16) * 1984) >> 12) + 1024, 782}}) {
        FxState st;
        const qze_fx_t fx = fuzz(c.amount);
        // With no buffer and zero frames, only the targets are taken from the effects block, so
        // they can be checked apart from any audio.
        qze_fx_process(st.get(), &fx, nullptr, 0);
        EXPECT_EQ(st->fuzz.amount_t, c.amount_t) << c.amount;
        EXPECT_EQ(st->fuzz.level_t, c.level_t) << c.amount;
        EXPECT_EQ(st->fuzz.sens_t, 0);
        EXPECT_EQ(st->fuzz.octave, 32768);
        EXPECT_EQ(st->fuzz.tilt_t, ((32768 * 15000) >> 16) + 7300);
    }
    FxState st;
    qze_fx_t fx = fuzz(100);
    // The lower ends: an octave mix of 0 is held at 1, and a negative tone counts as 0, which
    // leaves just the tilt's base of 7300.
    fx.fuzz_octave = 0;
    fx.fuzz_tone = -7;
    qze_fx_process(st.get(), &fx, nullptr, 0);
    EXPECT_EQ(st->fuzz.octave, 1);
    EXPECT_EQ(st->fuzz.tilt_t, 7300);
}

TEST(OctaveFuzz, ParametersGlideFromTheirStartValues) {
    FxState st;
    const qze_fx_t fx = fuzz(32767);
    std::vector<int32_t> buf(32, 0);
    qze_fx_process(st.get(), &fx, buf.data(), 16);
    int32_t amount = 2048;
    int32_t level = 4096;
    // Each frame closes 1/64 of the distance to the target, and the shift rounds down. The first
    // step takes amount from 2048 to 2048 + (30718 >> 6) = 2527 and level from 4096 to 4096 +
    // (-3424 >> 6) = 4042. A rising value therefore stops up to 63 short of its target, while a
    // falling one reaches it, so the check has to repeat the steps rather than use a closed
    // formula.
    for (int i = 0; i < 16; ++i) {
        amount += (32766 - amount) >> 6;
        level += (672 - level) >> 6;
    }
    EXPECT_EQ(st->fuzz.amount, amount);
    EXPECT_EQ(st->fuzz.level, level);
}

// Counts the toggles of the flip-flop over about one second of a 300 Hz sine. In the model it
// toggles only when the tracked signal crosses back above the positive threshold, so a full cycle
// gives one change and the octave signal repeats every two cycles.
TEST(OctaveFuzz, FlipFlopChangesOncePerCycle) {
    qze_test::tables();
    const double hz = 300;
    qze_fuzz_t f;
    // Zeroed first, so that the start state does not depend on which fields qze_fuzz_init writes.
    std::memset(&f, 0, sizeof f);
    qze_fuzz_init(&f);
    // The order is tilt, amount, sens, hold. The octave mix is not among them.
    const uint16_t controls[4] = {32768, 40000, 0, 0};
    qze_fuzz_set(&f, controls);
    int changes = 0;
    int32_t previous = f.flip;
    int32_t io[32];
    for (int n = 0; n < 44100; n += 16) {
        // A sub-block holds 16 left values followed by 16 right ones, here the same in both.
        // Samples are scaled by 256; the peak of 12000 * 256 = 3072000 stays inside the 24-bit
        // clamp.
        for (int i = 0; i < 16; ++i)
            io[i] = io[16 + i] = static_cast<int32_t>(12000 * std::sin(2 * M_PI * hz * (n + i) / 44100)) * 256;
        qze_fuzz_process(&f, io);
        if (f.flip != previous) ++changes;
        previous = f.flip;
    }
    // A sub-block of 16 frames is shorter than half a cycle, so each flip is seen: one a cycle.
    EXPECT_NEAR(changes, 300, 3);
}

// The shaper at its edges: the dead zone, the quadratic knee meeting the line at 6144, and the
// two limiting knees with their steps. With a drive of x1 (256) and the ring filled with one value,
// the first five frames shape that value as their on-sample value.
TEST(OctaveFuzz, ShaperKneesAndSteps) {
    struct Case {
        int32_t in;
        int32_t shaped;
    };
    // Below 6144 the curve is ((|v| - 2048) squared) >> 13, above it |v| - 4096: 6143 gives
    // 16769025 >> 13 = 2047 and 6144 gives 2048 either way. The positive side is straight up to an
    // output of 18000, the negative side only to 8000. Both knees end in a jump of 882: 30095
    // gives 25999 - 3905 - 976 = 21118, and the next input gives the ceiling of 22000.
    const Case cases[] = {
        {0, 0},           {2047, 0},         {2048, 0},         {-2048, 0},        {6143, 2047},
        {6144, 2048},     {-6144, -2048},    {22096, 18000},    {22097, 18001},    {30095, 21118},
        {30096, 22000},   {-12096, -8000},   {-12097, -8001},   {-20095, -11118},  {-20096, -12000},
    };
    for (const Case c : cases) {
        qze_fuzz_t f;
        std::memset(&f, 0, sizeof f);
        qze_fuzz_init(&f);
        // Value and target are set together, or the glide would move the drive away from x1 during
        // the block.
        f.amount = f.amount_t = 256;
        // The ring position is advanced before each write, so frame 1 overwrites entry 1. The
        // on-sample value is read five entries back, so frames 1 to 5 read entries 12 to 15 and 0,
        // which still hold this value; frame 6 would read the new entry 1.
        for (int32_t &x : f.x) x = c.in;
        int32_t io[32] = {};
        qze_fuzz_process(&f, io);
        // The block's 16 frames write each entry of b once, so entries 1 to 5 still hold the
        // results of frames 1 to 5 when the call returns.
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(f.b[k], c.shaped) << c.in << " at frame " << k;
    }
}

TEST(OctaveFuzz, LevelScalesTheOutput) {
    std::vector<int32_t> a(256);
    std::vector<int32_t> b(256);
    for (int i = 0; i < 256; ++i) a[i] = b[i] = static_cast<int32_t>(15000 * std::sin(i * 0.05));
    // The model carries filter and envelope state from frame to frame, so each level needs its own
    // state for the two runs to differ in level alone.
    FxState sa;
    FxState sb;
    qze_fx_t fx = fuzz(20000);
    fx.fuzz_level = 8192;  // unity
    qze_fx_process(sa.get(), &fx, a.data(), 128);
    fx.fuzz_level = 16384;
    qze_fx_process(sb.get(), &fx, b.data(), 128);
    // The tolerance of one unit leaves room for rounding when the level is applied.
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(b[i], 2 * a[i], 1) << i;
    // Unity level writes the model's output as it is, the same to both channels.
    for (int i = 0; i < 256; i += 2) EXPECT_EQ(a[i], a[i + 1]);
}

// The model written out again in python from its description, integer for integer: every state is
// a signed 32-bit word, every product exact. Each case is a list of sub-blocks (32 values, left
// then right) and a control schedule (sub-block, TILT, AMOUNT, SENS, HOLD, octave mix).
constexpr const char *kFuzzModel = R"PY(
M = [3253, 2009, 1155, 888, 782, 729, 705, 687, 672]
def w32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v
def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v
def approach(s, t, n):
    return w32(s + ((t - s) >> n))
def onepole(s, x, c):
    return w32(s + (((x - s) * c + 16384) >> 15))
def dctrack(s, x, c):
    s = w32(s + (((((x * 256) - s) >> 4) * c) >> 11))
    return s, x - (s >> 8)
def shape(v):
    d = abs(v)
    if d < 2048:
        return 0
    s = ((d - 2048) ** 2) >> 13 if d < 6144 else d - 4096
    if v > 0:
        if s <= 18000: return s
        if s > 25999: return 22000
        e = s - 18000
        return s - ((e * e) >> 14) - ((e * e) >> 16)
    if s <= 8000: return -s
    if s > 15999: return -12000
    e = s - 8000
    return -(s - ((e * e) >> 14) - ((e * e) >> 16))
assert shape(25999 + 4096) == 21118 and shape(26000 + 4096) == 22000
assert shape(-(15999 + 4096)) == -11118 and shape(-(16000 + 4096)) == -12000

class Fuzz:
    def __init__(f):
        f.x = [0] * 16; f.a = [0] * 16; f.b = [0] * 16; f.pos = 0
        f.in_dc = f.trk1 = f.trk2 = f.env = f.oct1 = f.oct2 = 0
        f.schmitt = 1; f.flip = 0; f.out_dc = 0
        f.amount_t = f.amount = 2048
        f.low1 = f.low2 = f.res_dc = f.res_lp = f.tone1 = f.tone2 = f.post_dc = 0
        f.tilt_t = f.tilt = 12000; f.sens_t = f.sens = 0
        f.level_t = f.level = 4096; f.octave = 32768
    def set(f, c):
        f.amount_t = ((((c[1] * c[1]) >> 16) * 1984) >> 12) + 1024
        f.tilt_t = ((c[0] * 15000) >> 16) + 7300
        f.sens_t = (c[2] * 32767) >> 16
        k = c[1] >> 13
        f.level_t = M[k] + (((c[1] & 8191) * (M[k + 1] - M[k])) >> 13)
    def process(f, io):
        for i in range(16):
            f.amount = approach(f.amount, f.amount_t, 6)
            f.tilt = approach(f.tilt, f.tilt_t, 6)
            f.sens = approach(f.sens, f.sens_t, 6)
            f.level = approach(f.level, f.level_t, 6)
            l = clamp(io[i], -8388608, 8388607) >> 8
            r = clamp(io[16 + i], -8388608, 8388607) >> 8
            total = l + r
            h = total >> 1
            f.in_dc, m0 = dctrack(f.in_dc, h, 300)
            f.trk1 = onepole(f.trk1, m0, 2077)
            f.trk2 = onepole(f.trk2, f.trk1, 2077)
            m = f.trk2
            if abs(m) > f.env:
                f.env = f.env + ((abs(m) - f.env) >> 3)
            elif f.env != 0:
                f.env = max(0, f.env - (f.env >> 10) - 1)
            e = f.env >> 2
            if f.schmitt > 0 and m < -24 - e:
                f.schmitt = -1
            elif f.schmitt < 0 and m > e + 24:
                f.schmitt = 1
                f.flip ^= 1
            f.oct1 = onepole(f.oct1, h, 6000)
            f.oct2 = onepole(f.oct2, f.oct1, 6000)
            o = f.oct2 if f.flip else -f.oct2
            term = o if f.octave >= 32768 else (o * f.octave) >> 15
            f.pos = (f.pos + 1) & 15
            f.x[f.pos] = clamp((total >> 2) + term, -32768, 32767)
            X = lambda k: f.x[(f.pos - k) & 15]
            H = clamp((20590 * (X(5) + X(6)) - 6173 * (X(4) + X(7)) + 2975 * (X(3) + X(8))
                       - 1496 * (X(2) + X(9)) + 692 * (X(1) + X(10)) - 281 * (X(0) + X(11))) >> 15, -32768, 32767)
            f.a[f.pos] = shape(clamp((H * f.amount) >> 8, -524287, 524287))
            f.b[f.pos] = shape(clamp((X(5) * f.amount) >> 8, -524287, 524287))
            A = lambda k: f.a[(f.pos - k) & 15]
            B = lambda j, k: (f.b[(f.pos - j) & 15] + f.b[(f.pos - k) & 15]) >> 1
            y = (A(5) * 16384 + 20590 * B(5, 6) - 6173 * B(4, 7) + 2975 * B(3, 8) - 1496 * B(2, 9)
                 + 692 * B(1, 10) - 281 * B(0, 11)) >> 15
            f.out_dc, U = dctrack(f.out_dc, y, 107)
            f.low1 = onepole(f.low1, U, 1070)
            f.low2 = onepole(f.low2, f.low1, 1070)
            V = f.low2
            W = clamp(V, -4500, 7000)
            f.res_dc, Yd = dctrack(f.res_dc, abs(V - W), 1600)
            f.res_lp = onepole(f.res_lp, Yd, 13600)
            f.tone1 = onepole(f.tone1, U - V + W + f.res_lp, f.tilt)
            f.tone2 = onepole(f.tone2, f.tone1, f.tilt)
            t = f.tone2
            f.post_dc = w32(f.post_dc + (((t * 4096) - (f.post_dc * 16)) >> 11))
            q = t - (f.post_dc >> 8)
            out = clamp(((q * f.level) >> 12) + ((h * f.sens) >> 15), -32768, 32767)
            io[i] = io[16 + i] = out * 256

case = 0
while True:
    try:
        signal = load('in%d' % case)
        ctl = load('ctl%d' % case).reshape(-1, 6)
    except FileNotFoundError:
        break
    f = Fuzz()
    out = []
    for n in range(len(signal) // 32):
        for row in ctl:
            if row[0] == n:
                f.set([int(v) for v in row[1:5]])
                f.octave = int(row[5])
        io = [int(v) for v in signal[32 * n:32 * n + 32]]
        f.process(io)
        out.extend(io)
    save('out%d' % case, out)
    case += 1
)PY";

// Runs the same input and control schedule through the C code here and through the script above,
// then compares the results value by value. Since both use exact integer arithmetic, no tolerance
// is needed, and a single different rounding shows up as a first difference.
TEST(OctaveFuzz, EveryFrameMatchesAnIntegerModelInPython) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    // One change of controls, applied before the sub-block with this number is processed. The
    // script receives hold but does not use it, so the case with hold 7 also checks that it has no
    // effect on the sound.
    struct Control {
        int32_t block;
        uint16_t tilt, amount, sens, hold;
        int32_t octave;
    };
    // The signals are plain function pointers, so the lambdas in the table cannot capture
    // anything.
    struct Case {
        const char *name;
        std::vector<Control> controls;
        // Left and right input of frame t (x 256), before the 24-bit clamp.
        double (*left)(int t);
        double (*right)(int t);
    };
    // 1200 sub-blocks of 16 frames are 19200 frames, about 0.44 s, which leaves room for the
    // control changes at 500 and 900.
    const int blocks = 1200;
    const Case cases[] = {
        {"silence at full drive", {{0, 0, 65534, 0, 0, 32768}}, [](int) { return 0.0; }, [](int) { return 0.0; }},
        // A loud sine at full drive crosses both knees of the shaper and their steps.
        {"loud sine, full drive, full octave",
         {{0, 0, 65534, 0, 0, 32768}},
         [](int t) { return 20000.0 * 256 * std::sin(2 * M_PI * 300 * t / 44100); },
         [](int t) { return 20000.0 * 256 * std::sin(2 * M_PI * 300 * t / 44100); }},
        // A swell from silence: the dead zone, the envelope's release and the clean blend.
        {"swelling low sine with clean blend, no octave",
         {{0, 40000, 30000, 50000, 0, 1}},
         [](int t) { return 256 * (t * 0.8) * std::sin(2 * M_PI * 110 * t / 44100); },
         [](int t) { return 256 * (t * 0.4) * std::sin(2 * M_PI * 110 * t / 44100 + 0.3); }},
        // Beyond the 24-bit range on both sides, different channels, controls changed midway.
        {"clipped uneven stereo, changing controls",
         {{0, 65535, 0, 65535, 7, 16000}, {500, 1000, 65535, 20000, 0, 32768}, {900, 30000, 8191, 0, 0, 40000}},
         [](int t) { return 12e6 * std::sin(2 * M_PI * 523 * t / 44100) + 3e6 * std::sin(0.37 * t); },
         [](int t) { return -9e6 * std::sin(2 * M_PI * 190 * t / 44100); }},
    };

    std::map<std::string, std::vector<int64_t>> arrays;
    std::vector<std::vector<int32_t>> ours;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        std::vector<int32_t> in(static_cast<size_t>(blocks) * 32);
        for (int n = 0; n < blocks; ++n)
            for (int i = 0; i < 16; ++i) {
                // Frame 16 * n + i goes to entry i of sub-block n for the left channel and to
                // entry 16 + i for the right.
                in[32 * n + i] = static_cast<int32_t>(c.left(16 * n + i));
                in[32 * n + 16 + i] = static_cast<int32_t>(c.right(16 * n + i));
            }
        // Flattened to six values per change. The order must match the script, which reshapes to
        // rows of six, passes columns 1 to 4 to set and takes column 5 as the octave mix.
        std::vector<int64_t> schedule;
        for (const Control &ctl : c.controls)
            schedule.insert(schedule.end(), {ctl.block, ctl.tilt, ctl.amount, ctl.sens, ctl.hold, ctl.octave});
        // The script counts up from in0 and stops at the first name it cannot load, so the
        // numbering must start at 0 and have no gaps.
        arrays["in" + std::to_string(k)] = qze_test::wide(std::span<const int32_t>(in));
        arrays["ctl" + std::to_string(k)] = schedule;

        qze_fuzz_t f;
        std::memset(&f, 0, sizeof f);
        qze_fuzz_init(&f);
        // qze_fuzz_process works in place, so it gets a copy.
        std::vector<int32_t> out = in;
        for (int n = 0; n < blocks; ++n) {
            for (const Control &ctl : c.controls) {
                if (ctl.block != n) continue;
                const uint16_t controls[4] = {ctl.tilt, ctl.amount, ctl.sens, ctl.hold};
                qze_fuzz_set(&f, controls);
                // The octave mix is written straight into the state, as the script does. From
                // 32768 up the octave is added unscaled, so 40000 sounds the same as 32768.
                f.octave = ctl.octave;
            }
            qze_fuzz_process(&f, out.data() + 32 * n);
        }
        ours.push_back(std::move(out));
    }

    const auto r = qze_test::numpy(kFuzzModel, arrays);
    ASSERT_TRUE(r.ran) << r.error;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const std::vector<double> &theirs = r.array("out" + std::to_string(k));
        // Fatal, because the comparison and its index mean nothing for lists of different lengths.
        ASSERT_EQ(theirs.size(), ours[k].size()) << cases[k].name;
        const size_t first = qze_test::first_difference(theirs, ours[k]);
        // An index equal to the length means no difference. Otherwise the frame is worked out from
        // the sub-block layout: value 50 is in sub-block 1, right channel, entry 2, so frame 16 +
        // 2 = 18.
        EXPECT_EQ(first, theirs.size()) << cases[k].name << ": first difference at value " << first << " (frame "
                                        << (first / 32) * 16 + first % 16 << ")";
        if (k == 0) {
            for (const int32_t v : ours[k]) ASSERT_EQ(v, 0) << "silence in gives silence out";
        } else {
            // Two silent outputs would also match, so the other cases must reach a real level.
            // Output samples carry the same factor of 256 as the input.
            int32_t peak = 0;
            for (const int32_t v : ours[k]) peak = std::max(peak, std::abs(v));
            EXPECT_GT(peak, 1000 * 256) << cases[k].name << " makes sound";
        }
    }
}

}  // namespace
