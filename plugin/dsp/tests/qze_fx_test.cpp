// The effects chain: when units are on, resets on switch-on, the sub-block rule, tempo-synced
// lengths, silence, and the three per-frame units (tape, ensemble, BBD echo) against an integer
// model in python.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"
#include "qze_tables.h"

using qze_test::FxState;

namespace {

// Baseline for the tests here: each one starts from these defaults and switches on only what it
// needs. It also serves as the switch-off setting, so it relies on qze_fx_defaults leaving each
// unit off.
qze_fx_t all_off() {
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    return fx;
}

// Returns interleaved stereo, so 2 * frames values, each from -level to level inclusive. With
// level 20000 the modulus is 40001, giving 0..40000 before the shift. The level must not be
// negative, since it is multiplied as unsigned. std::mt19937 yields the same sequence on every
// platform, so a seed names one fixed signal.
std::vector<int32_t> pcm_noise(size_t frames, int32_t level, uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::vector<int32_t> out(2 * frames);
    for (int32_t &v : out) v = static_cast<int32_t>(random() % (2u * level + 1)) - level;
    return out;
}

// One effect unit switched on by its level.
struct Unit {
    const char *name;
    // Changes only this unit's fields, so the others stay off when it is applied to all_off(). A
    // plain function pointer is enough because the lambdas in the table capture nothing.
    void (*on)(qze_fx_t &);
    // Pointer to the member in the state that tells whether the unit is running; it lets one loop
    // read a different flag for each unit.
    uint8_t qze_fx_state_t::*flag;
    // True for a unit that works only on complete blocks of 16 frames and leaves the remainder of
    // a call alone; false for one that handles each frame by itself.
    bool whole_sub_blocks;
};

// The order matters: the twenty-frame test picks entries by index, 0 to 2 as units that replace
// samples and 3 to 5 as units that add a delayed signal. Insert or reorder entries only together
// with that test.
const Unit kUnits[] = {
    {"fuzz", [](qze_fx_t &f) { f.fuzz_amount = 20000; }, &qze_fx_state_t::fuzz_on, true},
    {"tape", [](qze_fx_t &f) { f.tape_drive = 20000; }, &qze_fx_state_t::tape_on, false},
    {"ensemble", [](qze_fx_t &f) { f.ens_mode = QZE_ENS_I; }, &qze_fx_state_t::ens_on, false},
    {"bbd", [](qze_fx_t &f) { f.bbd_mix = 20000; f.bbd_time = 0; }, &qze_fx_state_t::bbd_on, false},
    {"oil", [](qze_fx_t &f) { f.oil_mix = 20000; f.oil_time = 0; }, &qze_fx_state_t::oil_on, true},
    {"reverb", [](qze_fx_t &f) { f.rev_amount = 20000; }, &qze_fx_state_t::rev_on, true},
};

TEST(FxChain, AllOffPassesEverySampleUnchanged) {
    FxState st;
    const qze_fx_t fx = all_off();
    std::vector<int32_t> buf = pcm_noise(128, 32767);
    // Far outside 16 bits on purpose: a clamp or a trip through int16_t anywhere in the idle chain
    // would alter these two values, while the noise alone would pass it.
    buf[0] = 5000000;
    buf[3] = -7000000;
    const auto before = buf;
    qze_fx_process(st.get(), &fx, buf.data(), 128);
    EXPECT_EQ(buf, before);
}

// Switching is decided on each call before any audio is needed, so a call with zero frames must
// still set or clear the flag. Other tests here use such calls to look at the switching rules
// alone.
TEST(FxChain, ZeroFramesSwitchesUnitsWithoutTouchingSamples) {
    for (const Unit &u : kUnits) {
        FxState st;
        qze_fx_t fx = all_off();
        u.on(fx);
        int32_t sample[2] = {1234, -4321};
        qze_fx_process(st.get(), &fx, sample, 0);
        EXPECT_EQ((*st.get()).*u.flag, 1) << u.name;
        EXPECT_EQ(sample[0], 1234);
        EXPECT_EQ(sample[1], -4321);
        const qze_fx_t off = all_off();
        qze_fx_process(st.get(), &off, sample, 0);
        EXPECT_EQ((*st.get()).*u.flag, 0) << u.name;
    }
}

// Twenty frames are one full sub-block of 16 plus 4 left over, the smallest kind of call that
// shows whether a unit handles the remainder.
TEST(FxChain, TwentyFramesAndTheSixteenFrameSubBlocks) {
    // The units that replace samples: the fuzz leaves frames 16..19 alone, tape and ensemble not.
    for (const Unit &u : {kUnits[0], kUnits[1], kUnits[2]}) {
        FxState st;
        qze_fx_t fx = all_off();
        u.on(fx);
        std::vector<int32_t> buf = pcm_noise(20, 20000, 3);
        const auto before = buf;
        qze_fx_process(st.get(), &fx, buf.data(), 20);
        bool head_changed = false;
        bool tail_changed = false;
        // Two values per frame: indices 0..31 are frames 0..15, and 32..39 are the four left-over
        // frames.
        for (int i = 0; i < 32; ++i) head_changed |= buf[i] != before[i];
        for (int i = 32; i < 40; ++i) tail_changed |= buf[i] != before[i];
        EXPECT_TRUE(head_changed) << u.name;
        // Checked in both directions: a sub-block unit must leave the tail as it was, and a
        // per-frame unit must change it.
        EXPECT_EQ(tail_changed, !u.whole_sub_blocks) << u.name;
    }
    // The units that add what comes back later: count the frames their lines took in.
    FxState st;
    // These three run together in one state. Their output would not show the rule in so short a
    // call, as the delayed signal has not come back yet, so the write positions are read instead.
    qze_fx_t fx = all_off();
    kUnits[3].on(fx);
    kUnits[4].on(fx);
    kUnits[5].on(fx);
    std::vector<int32_t> buf = pcm_noise(20, 20000, 3);
    qze_fx_process(st.get(), &fx, buf.data(), 20);
    EXPECT_EQ(st->bbd.wpos, 10);               // every second frame of 20
    EXPECT_EQ(st->oil.wpos, 16u);              // one sub-block
    EXPECT_EQ(st->rev.twin.long_tank.wpos, 8u);  // one sub-block at half rate
}

// Mode 4 is on whatever the mix, even at 0 or below. Modes 1 to 3 need a mix above 0, and any
// other mode number is off even with a high mix.
TEST(FxChain, EnsembleOnRules) {
    struct Case {
        uint8_t mode;
        int16_t mix;
        bool on;
    };
    for (const Case c : {Case{4, 0, true}, Case{4, -5, true}, Case{2, 0, false}, Case{2, 1, true}, Case{1, 100, true},
                         Case{3, -1, false}, Case{0, 16384, false}, Case{5, 16384, false}, Case{255, 16384, false}}) {
        FxState st;
        qze_fx_t fx = all_off();
        fx.ens_mode = c.mode;
        fx.ens_mix = c.mix;
        // With zero frames the buffer is not read, so a null pointer is accepted here.
        qze_fx_process(st.get(), &fx, nullptr, 0);
        EXPECT_EQ(st->ens_on, c.on) << int(c.mode) << " " << c.mix;
    }
}

TEST(FxChain, ReverbTypeAboveOnePlaysTheTwinTank) {
    FxState st;
    qze_fx_t fx = all_off();
    fx.rev_amount = 16384;
    fx.rev_type = 7;
    qze_fx_process(st.get(), &fx, nullptr, 0);
    EXPECT_EQ(st->rev_on, 1);
    EXPECT_EQ(st->rev_kind, QZE_REV_TWIN_TANK);
    // Looks at the tank itself as well as rev_kind, so an out-of-range type must also end up with
    // the tank set up for playing.
    EXPECT_EQ(st->rev.twin.long_tank.springs, 3);
}

TEST(FxChain, ChangingTheReverbTypeCutsTheTail) {
    FxState st;
    qze_fx_t fx = all_off();
    fx.rev_amount = 30000;
    std::vector<int32_t> buf = pcm_noise(128, 20000);
    // 40 calls of 128 frames, 5120 in all, each with its own seed, so that the tank is well filled
    // and has a tail to lose.
    for (int b = 0; b < 40; ++b) {
        buf = pcm_noise(128, 20000, static_cast<uint32_t>(b));
        qze_fx_process(st.get(), &fx, buf.data(), 128);
    }
    // The amount stays at 30000, so the reverb never passes through off. The change of type alone
    // has to trigger the reset.
    fx.rev_type = QZE_REV_SPRING;
    std::vector<int32_t> silence(256, 0);
    qze_fx_process(st.get(), &fx, silence.data(), 128);
    EXPECT_EQ(st->rev_kind, QZE_REV_SPRING);
    // The spring starts from silence: nothing of the twin tank's tail comes out.
    for (int32_t v : silence) EXPECT_EQ(v, 0);
    // The spring was fed only silence, so a value other than zero in this range would be left over
    // from the tank that played before.
    for (int i = 2 * 2048; i < 5 * 2048; ++i) ASSERT_EQ(st->rev_memory[i], 0);
}

// The noise lasts 128 frames but the delay is 440, so it is still inside the line when the unit
// goes off. The 440 comes from the shortest delay, 220 line cells, with one cell written every
// second frame.
TEST(FxChain, SwitchingTheBbdOffAndOnClearsItsLine) {
    FxState st;
    qze_fx_t fx = all_off();
    fx.bbd_mix = 32767;
    fx.bbd_time = 0;  // 440 frames
    std::vector<int32_t> buf = pcm_noise(128, 20000);
    qze_fx_process(st.get(), &fx, buf.data(), 128);
    const qze_fx_t off = all_off();
    std::vector<int32_t> none(256, 0);
    qze_fx_process(st.get(), &off, none.data(), 128);
    // 2048 values are 1024 frames, more than twice the delay, so old noise would have time to come
    // out if the switch-on did not clear the line.
    std::vector<int32_t> later(256 * 8, 0);
    qze_fx_process(st.get(), &fx, later.data(), 1024);
    for (int32_t v : later) ASSERT_EQ(v, 0);
}

// A unit switched off keeps its state untouched until it is switched on again (with a reset).
TEST(FxChain, UnitsOffKeepTheirStateFrozen) {
    FxState st;
    qze_fx_t fx = all_off();
    fx.oil_mix = 20000;
    std::vector<int32_t> buf = pcm_noise(128, 20000);
    qze_fx_process(st.get(), &fx, buf.data(), 128);
    // A full copy of the unit's state, taken while its line holds signal; comparing it as bytes
    // later covers all fields without listing them.
    const qze_oilcan_t before = st->oil;
    const qze_fx_t off = all_off();
    // Noise from another seed rather than silence, so that a unit still taking in input while off
    // would visibly change its line.
    buf = pcm_noise(128, 20000, 9);
    qze_fx_process(st.get(), &off, buf.data(), 128);
    EXPECT_EQ(std::memcmp(&before, &st->oil, sizeof before), 0);
}

TEST(FxChain, SilenceFromAResetStaysSilent) {
    for (const Unit &u : kUnits) {
        FxState st;
        qze_fx_t fx = all_off();
        u.on(fx);
        // Set for all units, but it matters only to the tape. At a lower tone the clip gets an
        // offset, for example 32767 * 1200 >> 15 = 1199 at tone 0. The high-pass starts from 0 and
        // would pass that as a step, so even silent input would give output.
        fx.tape_tone = 32767;  // no clip bias
        std::vector<int32_t> buf(256 * 40, 0);
        qze_fx_process(st.get(), &fx, buf.data(), 128 * 40);
        for (int32_t v : buf) ASSERT_EQ(v, 0) << u.name;
    }
}

// Lengths that exceed the limit are replaced by the next shorter division until one fits, so an
// echo stays on a musical division rather than being cut at the limit.
TEST(FxChain, SyncLengths) {
    struct Case {
        // The tempo is BPM times 256, so 120 BPM is 30720. The limit and the length are frames
        // times 256, at 44100 frames a second. The nibble picks the division, from short to long.
        uint32_t tempo, nibble, limit, len;
    };
    const uint32_t beat = 22050 * 256;  // at 120 BPM
    // The limit 11055616 is 43186 frames. At 120 BPM two beats take 44100 and miss it, while 3/2
    // beats take 33075 and fit. The oil can's 8306432 is 32447 frames, so there 3/2 beats miss as
    // well and one beat, 22050, is used.
    const Case cases[] = {
        {30720, 9, 11055616, beat},               // division 8: one beat
        {30720, 13, 11055616, beat * 3 / 2},      // 8 beats do not fit: down to 3/2
        {30720, 15, 11055616, beat * 3 / 2},      // above 13 acts as the last division
        {30720, 1, 11055616, beat / 8},
        {30720, 12, 8306432, beat},               // oil can limit: 4 and 2 beats step down to 1
        {5120, 1, 11055616, 132300 * 256 / 8},
        {5120, 9, 11055616, 132300 * 256 / 4},    // 3 s a beat at 20 BPM: down to a quarter beat
        {102400, 13, 11055616, 6615 * 256 * 4},   // 8 beats at 400 BPM do not fit: 4 do
    };
    for (const Case &c : cases) EXPECT_EQ(qze_fx_sync_len(c.tempo, c.nibble, c.limit), c.len) << c.tempo << " " << c.nibble;
}

// The range is 20 to 400 BPM in 1/256 steps, 5120 to 102400, and a new state starts at 120 BPM.
// Zero has to be raised to the minimum because a beat's length is inversely proportional to the
// tempo.
TEST(FxChain, TempoIsClamped) {
    FxState st;
    EXPECT_EQ(st->tempo, 30720u);
    qze_fx_set_tempo(st.get(), 0);
    EXPECT_EQ(st->tempo, 5120u);
    qze_fx_set_tempo(st.get(), 1 << 30);
    EXPECT_EQ(st->tempo, 102400u);
}

// The tape, the ensemble and the BBD echo written out again in python from their description,
// over the engine's own sine, saturation and cutoff tables (checked by the table tests). One
// deliberate difference from the text is followed: the tape's DC high-pass decays toward zero
// from either side (a floor shift would keep a negative remainder, and DC, for good). Each case
// is a unit (0 tape, 1 ensemble, 2 BBD), an input of 128-frame calls (interleaved) and a schedule
// of field sets (call, then five fields of the unit).
constexpr const char *kPerFrameModel = R"PY(
S = [int(v) for v in load('sine')]
SAT = [int(v) for v in load('sat')]
CUT = [int(v) for v in load('cutoff')]
U32 = 0xFFFFFFFF
def w32(v):
    v &= U32
    return v - (1 << 32) if v & 0x80000000 else v
def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v
def sat16(v):
    return clamp(v, -32768, 32767)
def approach(s, t, n):
    return s + ((t - s) >> n)
def sine(ph):
    k = ph >> 22; f = (ph >> 7) & 32767
    return S[k] + (((S[k + 1] - S[k]) * f) >> 15)
def tanh(x):
    if x < -131072: return SAT[0]
    if x >= 131072: return SAT[-1]
    i = (x >> 8) + 512
    return SAT[i] + (((SAT[i + 1] - SAT[i]) * (x & 255)) >> 8)
def cutoff_coef(p):
    p = clamp(p, 0, 34815); i = p >> 6
    return CUT[i] + (((p & 63) * (CUT[i + 1] - CUT[i])) >> 6)
def tpt_coef(p):
    return min(32768 - (2 ** 31) // (cutoff_coef(p) + 65536), 32767)
class Tpt:
    def __init__(t): t.s = 0
    def __call__(t, x, g):
        v = ((x - t.s) * g) >> 15
        y = t.s + v
        t.s = y + v
        return y
def read(line, mask, wpos, D):
    k = D >> 8; f = D & 255
    p0 = line[(wpos - k) & mask]; p1 = line[(wpos - k - 1) & mask]
    return p0 + (((p1 - p0) * f) >> 8)

class Tape:
    def __init__(u):
        u.env = [0, 0]; u.gain = [32768, 32768]; u.gain_t = [32768, 32768]; u.prev = [0, 0]; u.hp = [0, 0]
        u.lp = [Tpt(), Tpt()]; u.wow = [[0] * 256, [0] * 256]
        u.wpos = 0; u.wow_ph = 0; u.flutter_ph = 0; u.count = 0
    def run(u, f, buf, first):
        drive, tone, level, wow = f[0], f[1], f[2], f[3]
        Gd = 4096 + ((7 * drive) >> 3)
        t = max(0, tone)
        bias = ((32767 - t) * 1200) >> 15
        Gt = tpt_coef(((t * 5155) >> 15) + 28436)
        L = max(0, level)
        w = max(0, wow); active = wow > 0
        Dw = (w * 16896) >> 15; Df = w >> 5; Mw = w >> 1
        def comp(env):
            if env <= 16384: return 32768
            e = min(env, 524288)
            return (2048 * (e >> 1) + 16777216) // (e >> 4)
        for i in range(len(buf) // 2):
            c = u.count; u.count = (c + 1) & U32
            if c & 31 == 0:
                u.gain_t = [comp(u.env[0]), comp(u.env[1])]
            if active:
                u.wow_ph = (u.wow_ph + 58435) & U32
                u.flutter_ph = (u.flutter_ph + 633045) & U32
            for ch in range(2):
                s = buf[2 * i + ch]
                x = w32((s * Gd) >> 12)
                if abs(x) > u.env[ch]: u.env[ch] += (abs(x) - u.env[ch]) >> 6
                else: u.env[ch] += (abs(x) - u.env[ch]) >> 13
                u.gain[ch] = approach(u.gain[ch], u.gain_t[ch], 5)
                v = ((x * u.gain[ch]) >> 15) + bias
                a = abs(v)
                if a > 16384: a = 16384 + ((tanh(2 * a - 32768) * 16383) >> 15)
                y = -a if v < 0 else a
                h = u.hp[ch]
                decayed = (h * 32604) >> 15 if h >= 0 else -((-h * 32604) >> 15)
                u.hp[ch] = y - u.prev[ch] + decayed
                u.prev[ch] = y
                o = u.lp[ch](u.hp[ch], Gt)
                if active:
                    u.wow[ch][u.wpos] = sat16(o)
                    W = sine(u.wow_ph if ch == 0 else (u.wow_ph + (1 << 31)) & U32)
                    F = sine(u.flutter_ph)
                    D = ((((W >> 1) + 16384) * Dw) >> 15) + ((F * Df) >> 15) + 22528
                    r = read(u.wow[ch], 255, u.wpos, D)
                    o = o + (((r - o) * Mw) >> 15)
                buf[2 * i + ch] = w32((o * L) >> 14)
            u.wpos = (u.wpos + 1) & 255

class Ensemble:
    def __init__(u):
        u.line = [[0] * 512, [0] * 512]; u.wpos = 0; u.phase = 0; u.lp = [Tpt(), Tpt()]
    def run(u, f, buf, first):
        mode, mix, rate, depth = f[0], f[1], f[2], f[3]
        inc, dep, centre = {1: (49962, 20886, 39514), 2: (84049, 20886, 39514), 3: (949568, 2822, 39514)}.get(mode, (0, 0, 0))
        if mode == 4:
            inc = 194783 if rate < 0 else 194783 + ((rate * 973915) >> 15)
            dep = (max(0, depth) * 33869) >> 15
            centre = dep + 5645
        Me = max(0, mix) >> 1
        Ge = tpt_coef(29927)
        for i in range(len(buf) // 2):
            u.phase = (u.phase + inc) & U32
            if mode == 4:
                lfo = sine(u.phase)
            else:
                t = (u.phase >> 15) & ~1
                if u.phase & 0x80000000: t ^= 131070
                lfo = t - 32767
            for ch in range(2):
                s = buf[2 * i + ch]
                u.line[ch][u.wpos] = sat16(s)
                D = centre + ((lfo * dep) >> 15) if (mode == 4 or ch == 0) else centre + ((-lfo * dep) >> 15)
                y = u.lp[ch](read(u.line[ch], 511, u.wpos, D), Ge)
                buf[2 * i + ch] = y if mode == 4 else s + (((y - s) * Me) >> 15)
            u.wpos = (u.wpos + 1) & 511

class Bbd:
    def __init__(u):
        u.line = [0] * 22050; u.wpos = 0; u.delay = 0
        u.lp_in = Tpt(); u.lp_fb = Tpt(); u.lp_out = Tpt(); u.lfo1 = 0; u.lfo2 = 0; u.tick = 0
    def at(u, P):
        k = P >> 8; f = P & 255
        i = u.wpos - k
        if i < 0: i += 22050
        p0 = u.line[i]; p1 = u.line[i - 1] if i > 0 else u.line[22049]
        return p0 + (((p1 - p0) * f) >> 8)
    def run(u, f, buf, first):
        mix, time, feedback, mod, tone = f
        Dt = min((max(0, time) * 22051) >> 15, 21593) * 256
        Dt = max(Dt, 56320)
        Dm = (max(0, mod) * (Dt // 100 + 1690)) >> 15
        tb = max(0, tone)
        Gio = tpt_coef(((tb * 4563) >> 15) + 25364)
        Gfb = tpt_coef(((tb * 4347) >> 15) + 26172)
        fb = max(0, feedback); F = fb + (fb >> 4)
        Mb = max(0, mix)
        if first: u.delay = Dt
        for i in range(len(buf) // 2):
            x = (buf[2 * i] + buf[2 * i + 1]) >> 1
            xi = u.lp_in(x, Gio)
            u.delay = approach(u.delay, Dt, 11)
            u.lfo1 = (u.lfo1 + 51618) & U32; u.lfo2 = (u.lfo2 + 282435) & U32
            m = (3 * sine(u.lfo1) + sine(u.lfo2)) >> 2
            D = u.delay + ((m * Dm) >> 15)
            if u.tick == 1:
                r = u.at(D - 256)
                rf = u.lp_fb(r, Gfb)
                sv = (tanh(rf + (rf >> 2)) * 26214) >> 15
                u.wpos = 0 if u.wpos >= 22049 else u.wpos + 1
                u.line[u.wpos] = sat16(xi + ((sv * F) >> 15))
                u.tick = 0
                pos = D
            else:
                u.tick = 1
                pos = D - 128
            y = u.lp_out(u.at(pos), Gio)
            wet = (y * Mb) >> 15
            buf[2 * i] += wet; buf[2 * i + 1] += wet

case = 0
while True:
    try:
        signal = load('in%d' % case)
        ctl = load('ctl%d' % case).reshape(-1, 6)
        unit = int(load('unit%d' % case)[0])
    except FileNotFoundError:
        break
    u = [Tape, Ensemble, Bbd][unit]()
    out = []
    fields = None
    for n in range(len(signal) // 256):
        for row in ctl:
            if row[0] == n: fields = [int(v) for v in row[1:]]
        buf = [int(v) for v in signal[256 * n:256 * n + 256]]
        u.run(fields, buf, n == 0)
        out.extend(buf)
    save('out%d' % case, out)
    case += 1
)PY";

// Runs each case through the engine first, then hands the inputs and schedules to a single python
// run and compares the results value by value. There is no tolerance: the model repeats the
// integer shifts and clamps, so a change in rounding fails here and must be made on both sides.
TEST(FxChain, PerFrameUnitsMatchAnIntegerModelInPython) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    // Comes before the engine runs and before the tables are copied for the model.
    qze_test::tables();
    // The values are sent to python as numbers and index its list [Tape, Ensemble, Bbd], so the
    // order here must match that list. Inside this test the name hides the struct Unit above.
    enum Unit { tape, ensemble, bbd };
    // One change of settings. It takes effect just before the given call and holds until the next
    // entry.
    struct Fields {
        int32_t call;
        // All five are sent even where a unit uses four, because the script reads the schedule in
        // rows of six numbers.
        int16_t f[5];  // tape: drive, tone, level, wow; ensemble: mode, mix, rate, depth; BBD: mix, time, feedback, mod, tone
    };
    struct Case {
        const char *name;
        Unit unit;
        std::vector<Fields> fields;
    };
    // Each case needs an entry for call 0, since the model has no settings before its first row.
    // No entry may switch its unit off, because the model has no reset. Drive 1 is the smallest
    // that turns the tape on, and its gain is still exact unity: 4096 + ((7 * 1) >> 3) = 4096. The
    // rate of -5 checks that negative settings are held at zero.
    const Case cases[] = {
        {"tape driven hard, dark, with wow", tape, {{0, {32767, 0, 20000, 32767, 0}}}},
        {"tape at unity, bright, wow switched on later", tape, {{0, {1, 32767, 16384, 0, 0}}, {40, {9000, 20000, 30000, 12000, 0}}}},
        {"ensemble I", ensemble, {{0, {1, 32767, 0, 0, 0}}}},
        {"ensemble I+II, then II", ensemble, {{0, {3, 20000, 0, 0, 0}}, {50, {2, 9000, 0, 0, 0}}}},
        {"ensemble vibrato", ensemble, {{0, {4, 0, 12000, 30000, 0}}, {60, {4, 0, -5, 32767, 0}}}},
        {"BBD, long and dark, loud repeats", bbd, {{0, {30000, 8000, 32767, 20000, 0}}}},
        {"BBD, short and bright, time changed", bbd, {{0, {16384, 0, 16000, 32767, 32767}}, {30, {20000, 12000, 20000, 0, 9000}}}},
    };
    // 120 calls of 128 frames make 15360 frames, so 3360 remain after the burst ends at frame
    // 12000. They let the tape's slow gain recovery and the echo's repeats be compared on a quiet
    // signal. They also leave room for the changes at calls 30 to 60.
    const int calls = 120;
    // A loud burst that drives the units into their clips, then quiet noise and silence.
    std::vector<int32_t> in(static_cast<size_t>(calls) * 256, 0);
    uint32_t rng = 7;
    for (size_t i = 0; i < in.size() / 2; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the noise is the same on every
        // machine.
        rng = rng * 1664525u + 1013904223u;
        const double t = static_cast<double>(i);
        // The two sines can add up to 39000, above the 16-bit maximum of 32767, so the clamp on
        // writing to the delay lines is exercised too.
        const double burst = i < 12000 ? 30000 * std::sin(t * 0.05) + 9000 * std::sin(t * 0.9) : 0;
        // The top 12 bits give 0..4095, shifted to -2048..2047.
        const double hiss = i < 20000 ? static_cast<double>(static_cast<int32_t>(rng >> 20) - 2048) : 0;
        in[2 * i] = static_cast<int32_t>(burst + hiss);
        // The right channel carries the burst inverted and weaker, so swapped channels show up as
        // a difference. It does not cancel in the echo's mono sum: (1 - 0.6) / 2 leaves 0.2 of the
        // burst.
        in[2 * i + 1] = static_cast<int32_t>(-0.6 * burst + hiss);
    }

    // The keys are the names the script loads, so renaming one here means renaming it in the
    // model. Everything is widened to 64 bits on the way.
    std::map<std::string, std::vector<int64_t>> arrays;
    arrays["sine"] = qze_test::wide(std::span<const int16_t>(qze_tables::sine));
    arrays["sat"] = qze_test::wide(std::span<const int16_t>(qze_tables::saturation));
    arrays["cutoff"] = qze_test::wide(std::span<const int32_t>(qze_tables::cutoff));
    std::vector<std::vector<int32_t>> outputs;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        std::vector<int64_t> schedule;
        // One row: the call number, then the five fields. The script reshapes the flat list back
        // into rows of six.
        for (const Fields &f : c.fields) schedule.insert(schedule.end(), {f.call, f.f[0], f.f[1], f.f[2], f.f[3], f.f[4]});
        // The same signal is stored under a new name for each case, because the script counts
        // cases upward and stops at the first name it cannot load.
        arrays["in" + std::to_string(k)] = qze_test::wide(std::span<const int32_t>(in));
        arrays["ctl" + std::to_string(k)] = schedule;
        arrays["unit" + std::to_string(k)] = {c.unit};

        // A new state per case, so the first call switches the unit on with a reset. That matches
        // the fresh python object and its special first call, where the echo's delay starts at its
        // target instead of gliding there.
        FxState st;
        qze_fx_t fx = all_off();
        std::vector<int32_t> out = in;
        for (int n = 0; n < calls; ++n) {
            // Settings are applied before the call is processed, as in the model; applying them
            // after it would shift each change by 128 frames.
            for (const Fields &f : c.fields) {
                if (f.call != n) continue;
                // Only the fields of the case's own unit are written. The others keep their
                // defaults and stay off, so the output is that of a single unit.
                if (c.unit == tape) {
                    fx.tape_drive = f.f[0];
                    fx.tape_tone = f.f[1];
                    fx.tape_level = f.f[2];
                    fx.tape_wow = f.f[3];
                } else if (c.unit == ensemble) {
                    fx.ens_mode = static_cast<uint8_t>(f.f[0]);
                    fx.ens_mix = f.f[1];
                    fx.ens_rate = f.f[2];
                    fx.ens_depth = f.f[3];
                } else {
                    fx.bbd_mix = f.f[0];
                    fx.bbd_time = f.f[1];
                    fx.bbd_feedback = f.f[2];
                    fx.bbd_mod = f.f[3];
                    fx.bbd_tone = f.f[4];
                }
            }
            // Processes in place, 128 stereo frames or 256 values at a time, with the state
            // carried over from call to call.
            qze_fx_process(st.get(), &fx, out.data() + 256 * n, 128);
        }
        outputs.push_back(std::move(out));
    }

    const auto r = qze_test::numpy(kPerFrameModel, arrays);
    ASSERT_TRUE(r.ran) << r.error;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const std::vector<double> &theirs = r.array("out" + std::to_string(k));
        // Must hold before the values are compared. It also fails if the script stopped early and
        // returned too little for a case.
        ASSERT_EQ(theirs.size(), outputs[k].size()) << cases[k].name;
        // Equal to the size when nothing differs. The values come back as doubles, which hold any
        // 32-bit integer exactly, so the comparison loses nothing.
        const size_t first = qze_test::first_difference(theirs, outputs[k]);
        EXPECT_EQ(first, theirs.size()) << cases[k].name << ": first difference at value " << first << " (frame "
                                        << first / 2 << ")";
        // Guards against an empty success: an engine and a model that both passed the input
        // through unchanged would agree with each other.
        EXPECT_NE(outputs[k], in) << cases[k].name << " changes the signal";
    }
}

}  // namespace
