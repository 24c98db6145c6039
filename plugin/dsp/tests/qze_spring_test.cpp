// The spring reverbs: their memory needs, control curves, the allpass cascade, fade-in, HOLD,
// the small-value clean-ups, and both models sub-block for sub-block against an integer model in
// python.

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

// A delay line is 2048 samples of two bytes, 4096 bytes. The spring needs two lines, 8192 bytes,
// and the twin tank five, 20480. The rows stand on each limit and one byte below it.
TEST(SpringReverb, MemoryNeeds) {
    std::vector<int16_t> memory(5 * 2048);
    struct Case {
        size_t bytes;
        bool twin, spring;
    };
    for (const Case c : {Case{0, false, false}, Case{8191, false, false}, Case{8192, false, true}, Case{20479, false, true},
                         Case{20480, true, true}}) {
        qze_twin_t t;
        // Clears the padding too, which the byte comparison with a zeroed struct below depends on.
        std::memset(&t, 0, sizeof t);
        EXPECT_EQ(qze_twin_init(&t, memory.data(), c.bytes), c.twin ? 1 : 0) << c.bytes;
        if (!c.twin) {
            qze_twin_t zero;
            std::memset(&zero, 0, sizeof zero);
            EXPECT_EQ(std::memcmp(&t, &zero, sizeof t), 0) << "untouched on failure";
        }
        qze_spring_t s;
        std::memset(&s, 0, sizeof s);
        EXPECT_EQ(qze_spring_init(&s, memory.data(), c.bytes), c.spring ? 1 : 0) << c.bytes;
    }
    qze_twin_t t;
    std::memset(&t, 0, sizeof t);
    // The size given is ample, so the null pointer alone must cause the refusal.
    EXPECT_EQ(qze_twin_init(&t, nullptr, 1 << 20), 0);
}

TEST(SpringReverb, TwinTankSetUp) {
    std::vector<int16_t> memory(5 * 2048);
    qze_twin_t t;
    std::memset(&t, 0, sizeof t);
    ASSERT_EQ(qze_twin_init(&t, memory.data(), 20480), 1);
    // Each feedback gain falls with its line's delay, held in 1/256 samples. For the first spring
    // 193792 / 256 = 757, 757 * 226099 / 70560 = 2425 in whole numbers, and 32768 - 2425 = 30343.
    // The short tank divides by 35280 instead, so it loses more per sample of delay.
    const int32_t long_fbg[3] = {30343, 29926, 29510};
    const int32_t short_fbg[2] = {29462, 28603};
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(t.long_tank.fbg_t[s], long_fbg[s]) << s;
        // The gain starts at 26000 and glides to the target checked above it, so the two differ
        // right after set-up.
        EXPECT_EQ(t.long_tank.fbg[s], 26000);
        // Reading starts exactly at the target delay; a gap between the two would be closed by
        // moving the read position, which bends the pitch.
        EXPECT_EQ(t.long_tank.rpos[s], t.long_tank.dly_t[s]);
        // The five lines lie end to end in the caller's memory, the three long ones first and the
        // two short ones after them, without overlap.
        EXPECT_EQ(t.long_tank.line[s], memory.data() + 2048 * s);
    }
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(t.short_tank.fbg_t[s], short_fbg[s]) << s;
        EXPECT_EQ(t.short_tank.line[s], memory.data() + 2048 * (3 + s));
    }
    // Two thirds of a full turn of the 32-bit phase, so the three wobbles are spread evenly over
    // the cycle.
    EXPECT_EQ(t.long_tank.lfo_ph[2], 2863311530u);
    EXPECT_EQ(t.short_tank.stages, 12);
}

TEST(SpringReverb, ControlCurves) {
    struct Case {
        int16_t amount;
        int32_t twin_wet, twin_dwell, spring_wet, spring_loop;
    };
    // The wet curve at half amount: a = 32768 is halved to 16384, (98304 - 16384) * 16384 >> 16 =
    // 20480, and 20480 * 30000 >> 15 = 18750. At full amount the first step gives 32767, which the
    // second turns into 29999 for the twin tank and 26999 for the spring.
    for (const Case c : {Case{16384, 18750, ((32768 * 21709) >> 16) + 2867, (20480 * 27000) >> 15, (32768 * 7000) >> 16},
                         Case{32767, 29999, ((65534 * 21709) >> 16) + 2867, 26999, 6999}, Case{0, 0, 2867, 0, 0}}) {
        qze_twin_t t{};
        // The setters take the amount on a 16-bit scale, twice the value in the table: 32767
        // becomes 65534, which still fits the unsigned type.
        qze_twin_set(&t, static_cast<uint16_t>(2 * c.amount));
        EXPECT_EQ(t.wet_t, c.twin_wet) << c.amount;
        // The dwell does not reach zero: at amount 0 the base of 2867 remains while the wet level
        // is 0.
        EXPECT_EQ(t.dwell_t, c.twin_dwell) << c.amount;
        qze_spring_t s{};
        qze_spring_set(&s, static_cast<uint16_t>(2 * c.amount), 1);
        EXPECT_EQ(s.wet_p, c.spring_wet) << c.amount;
        EXPECT_EQ(s.loop_p, c.spring_loop) << c.amount;
        EXPECT_EQ(s.hold, 1);
    }
}

TEST(SpringReverb, AllpassCascadeStage) {
    // One stage of coefficient 0.5 on an impulse: y = x[t-4] + R(c (x[t] - y[t-4])).
    qze_allpass4_t recs[2];
    // A cascade of n stages needs n + 1 records: stage j reads record j and writes record j + 1.
    // The zeroed prev samples stand for silence before the block.
    std::memset(recs, 0, sizeof recs);
    recs[0].cur[0] = 10000;
    // Coefficients have 15 fraction bits, so 16384 is 0.5.
    const int16_t c[1] = {16384};
    // The call also moves each record's last four samples into prev, so a record must be checked,
    // or refilled, with that in mind.
    qze_allpass4_cascade(recs, c, 1);
    EXPECT_EQ(recs[1].cur[0], 5000);  // c x[0]
    EXPECT_EQ(recs[1].cur[4], 10000 - 2500);  // x[0] delayed, less c times y[0]
    EXPECT_EQ(recs[1].cur[1], 0);
    // The last four samples of every record are kept for the next block.
    EXPECT_EQ(recs[1].prev[0], recs[1].cur[4]);
    EXPECT_EQ(recs[0].prev[0], 0);
    // Ties round to the even value: 3 * 16384 / 32768 = 1.5 gives 2, 1 * 16384 / 32768 = 0.5 gives 0.
    std::memset(recs, 0, sizeof recs);
    recs[0].cur[0] = 3;
    recs[0].cur[1] = 1;
    qze_allpass4_cascade(recs, c, 1);
    EXPECT_EQ(recs[1].cur[0], 2);
    EXPECT_EQ(recs[1].cur[1], 0);
}

// The wet level starts at 0 and covers 1/32 of the remaining distance in each sub-block, so
// switching the reverb on makes no click. At full amount the first step is 29999 >> 5 = 937 and
// the second (29999 - 937) >> 5 = 908, which gives 1845.
TEST(SpringReverb, FadesInFromSilence) {
    FxState st;
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    fx.rev_amount = 32767;
    std::vector<int32_t> buf(256, 0);
    // Sixteen frames are one sub-block, so each call moves the glide by exactly one step.
    qze_fx_process(st.get(), &fx, buf.data(), 16);
    EXPECT_EQ(st->rev.twin.wet, 29999 >> 5);  // 1/32 of the way per sub-block
    qze_fx_process(st.get(), &fx, buf.data(), 16);
    EXPECT_EQ(st->rev.twin.wet, (29999 >> 5) + ((29999 - (29999 >> 5)) >> 5));
}

// With HOLD the spring keeps singing after its input stops, held by its limiter; the twin tank
// ignores HOLD.
TEST(SpringReverb, HoldKeepsTheSpringRinging) {
    for (uint8_t type : {uint8_t{QZE_REV_SPRING}, uint8_t{QZE_REV_TWIN_TANK}}) {
        FxState st;
        qze_fx_t fx;
        qze_fx_defaults(&fx);
        fx.rev_amount = 8000;
        fx.rev_type = type;
        fx.rev_hold = 1;
        std::vector<int32_t> buf(256);
        // The seed is set anew for each type, so both reverbs hear the same noise.
        uint32_t rng = 5;
        for (int b = 0; b < 40; ++b) {
            for (int32_t &v : buf) {
                rng = rng * 1664525u + 1013904223u;
                // The top 15 bits give 0 to 32767, shifted to -16384 to 16383: half of full scale.
                v = static_cast<int32_t>(rng >> 17) - 16384;
            }
            qze_fx_process(st.get(), &fx, buf.data(), 128);
        }
        int64_t late = 0;
        for (int b = 0; b < 2000; ++b) {
            // Processing is in place, so the buffer holds the last output. Without clearing it the
            // reverb would be fed its own sound and seem to ring for that reason.
            std::fill(buf.begin(), buf.end(), 0);
            qze_fx_process(st.get(), &fx, buf.data(), 128);
            // Only the last 100 of the 2000 calls count, after 1900 * 128 = 243200 samples of
            // silence.
            if (b >= 1900) {
                for (int32_t v : buf) late = std::max<int64_t>(late, std::abs(v));
            }
        }
        if (type == QZE_REV_SPRING) {
            EXPECT_GT(late, 100) << "still ringing after 5 s";
            // The limiter's gain aims at 9000 * 32768 / peak: a peak of 18000 gives 16384, or one
            // half, and so 9000 again. The extra 50 leaves room for the gain, which glides when it
            // rises.
            EXPECT_LE((int64_t{st->rev.spring.peak} * st->rev.spring.lim) >> 15, 9050) << "the loop held to a peak of 9000";
            // The raw peak must exceed 9000, or the limiter would have had nothing to do and the
            // check above would show nothing.
            EXPECT_GT(st->rev.spring.peak, 9000);
            // The amount alone takes the loop gain no higher than 6999; HOLD glides it towards
            // 7600, so a value above 7000 shows that HOLD is at work.
            EXPECT_GT(st->rev.spring.loop, 7000);
        } else {
            // One unit of rounding residue is allowed.
            EXPECT_LT(late, 2) << "the twin tank has died away";
        }
    }
}

TEST(SpringReverb, LoudSamplesKeepTheirRange) {
    FxState st;
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    fx.rev_amount = 32767;
    std::vector<int32_t> buf(256);
    for (int b = 0; b < 200; ++b) {
        // A square wave between the two extremes leaves no headroom, so any wet signal pushes
        // against the range limit. The buffer is filled again on each round because the call
        // overwrites it.
        for (int i = 0; i < 256; ++i) buf[i] = (i / 6) % 2 ? 32767 : -32768;
        qze_fx_process(st.get(), &fx, buf.data(), 128);
        // The reverb adds at most the way to full scale in its 24-bit domain.
        for (int i = 0; i < 256; ++i) {
            ASSERT_LE(buf[i], 32767) << b;
            ASSERT_GE(buf[i], -32768) << b;
        }
    }
}

// Both reverb models written out again in python from their description, integer for integer.
// Each case is an input (32 values a sub-block, left then right), the model (0 twin tank, 1
// spring) and a schedule of controls (sub-block, AMOUNT, HOLD).
constexpr const char *kReverbModel = R"PY(
def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v
def sat(v):
    return clamp(v, -32768, 32767)
def w32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v
def tz(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q
def R(p):
    r = (p + 16384) >> 15
    if (p & 0x7FFF) == 16384: r &= ~1
    return r

IN_DISP = [20316, 21627, 19988, 22282, 20972, 21954, 19661, 22610]
SP_DISP = [21299, 20316, 22610, 19988, 21954, 20644, 22938, 20972, 21627, 19661, 22282, 21299, 20644, 22610, 19988, 21627]

def records(n):
    return [{'prev': [0] * 4, 'cur': [0] * 8} for _ in range(n)]
def cascade(recs, coefs, n):
    for j in range(n):
        x = recs[j]; y = recs[j + 1]; c = coefs[j]
        for t in range(8):
            x4 = x['prev'][t] if t < 4 else x['cur'][t - 4]
            y4 = y['prev'][t] if t < 4 else y['cur'][t - 4]
            y['cur'][t] = sat(x4 + R(c * sat(x['cur'][t] - y4)))
    for j in range(n + 1):
        recs[j]['prev'] = recs[j]['cur'][4:8]

def decimate(dec, inp):
    low1, band1, low2, band2 = dec
    out = []
    for i, x in enumerate(inp):
        low1 = low1 + (((band1 >> 1) * 21140) >> 14)
        h1 = clamp(x - (low1 + (((band1 >> 1) * 30277) >> 13)), -98304, 98303)
        band1 = band1 + (((h1 >> 1) * 21140) >> 14)
        low2 = low2 + (((band2 >> 1) * 21140) >> 14)
        h2 = clamp(low1 - (low2 + (((band2 >> 1) * 12534) >> 13)), -98304, 98303)
        band2 = band2 + (((h2 >> 1) * 21140) >> 14)
        if i & 1: out.append((prev + low2) >> 1)
        else: prev = low2
    dec[:] = [low1, band1, low2, band2]
    return out

THIRD, TWO_THIRDS = 1431655765, 2863311530
class Tank:
    def __init__(t, springs, stages, dly, fbg, inc, ph, damp, wob):
        t.in_chain = records(9); t.chain = [records(17) for _ in range(3)]
        t.line = [[0] * 2048 for _ in range(3)]
        t.wpos = 0; t.springs = springs; t.stages = stages
        t.lfo_ph = list(ph); t.lfo_inc = list(inc)
        t.rpos = list(dly); t.dly = list(dly); t.dly_t = list(dly)
        t.fbg = [26000] * springs; t.fbg_t = list(fbg)
        t.damp = damp; t.damp_s = [0] * 3; t.dc_s = [0] * 3
        t.wob = 0; t.wob_t = wob
        t.out = [[0] * 8 for _ in range(3)]
        t.dec = [0, 0, 0, 0]
    def process(t, x, e):
        for i in range(8): t.in_chain[0]['cur'][i] = sat(x[i])
        cascade(t.in_chain, IN_DISP, 8)
        d = t.in_chain[8]['cur']
        t.wob = glide(t.wob, t.wob_t, 4)
        for s in range(t.springs):
            t.lfo_ph[s] = (t.lfo_ph[s] + 8 * t.lfo_inc[s]) & 0xFFFFFFFF
            t.dly[s] = glide(t.dly[s], t.dly_t[s], 7)
            t.fbg[s] = glide(t.fbg[s], t.fbg_t[s], 5)
            m = (psine(t.lfo_ph[s]) * t.wob) >> 14
            step = ((t.dly[s] - t.rpos[s]) + m) >> 3
            line = t.line[s]; chain = t.chain[s]
            for i in range(8):
                P = t.rpos[s] + i * step
                k = P >> 8; f = P & 255
                at = t.wpos + i - k
                p0 = line[at % 2048]; p1 = line[(at - 1) % 2048]
                chain[0]['cur'][i] = p0 + (((p1 - p0) * f) >> 8)
            t.rpos[s] += 8 * step
            cascade(chain, SP_DISP, t.stages)
            for i in range(8):
                u = chain[t.stages]['cur'][i]
                t.damp_s[s] = onepole(t.damp_s[s], u, t.damp)
                t.dc_s[s], o = dctrack(t.dc_s[s], t.damp_s[s], 686)
                t.out[s][i] = o
                v = tz(o * t.fbg[s], 32768) + d[i] + (e[i] if e is not None else 0)
                line[(t.wpos + i) % 2048] = sat(v)
        t.wpos += 8

class Shared:
    def __init__(m):
        m.res_low = m.res_band = m.in_dc = m.in_lp = 0
        m.pres_low = [0, 0]; m.pres_band = [0, 0]; m.mix1 = [0, 0]; m.mix2 = [0, 0]
        m.out = [0, 0]; m.last = [0, 0]; m.wet = 0
    def input(m, io, t):
        x = ((clamp(io[t], -8388608, 8388607) >> 8) + (clamp(io[16 + t], -8388608, 8388607) >> 8)) >> 1
        m.in_dc, v = dctrack(m.in_dc, x, 790)
        m.in_lp = onepole(m.in_lp, v, 16000)
    def resonance(m, h):
        r = []
        for x in h:
            if x == 0 and -1024 <= m.res_low <= 1023 and -1024 <= m.res_band <= 1023:
                m.res_low = m.res_band = 0
                r.append(0)
                continue
            m.res_low = clamp(m.res_low + tz(m.res_band * 472, 16384), -4000000, 4000000)
            g = (x - tz((m.res_band >> 6) * 11703, 16384)) * 64 - m.res_low
            m.res_band = clamp(m.res_band + tz(clamp(g, -4000000, 4000000) * 472, 16384), -4000000, 4000000)
            r.append(x + (m.res_band >> 7))
        return r
    def presence(m, c, x):
        if x == 0 and -4 <= m.pres_low[c] <= 3 and -4 <= m.pres_band[c] <= 3:
            m.pres_low[c] = m.pres_band[c] = 0
            return 0
        m.pres_low[c] += (m.pres_band[c] * 15788) >> 14
        q = clamp(x - ((m.pres_band[c] >> 1) + m.pres_low[c]), -98304, 98303)
        m.pres_band[c] = clamp(m.pres_band[c] + ((q * 15788) >> 14), -98304, 98303)
        return x + ((m.pres_band[c] * 11469) >> 15)
    def finish(m, pair, io, twin):
        full = []
        for c in range(2):
            o = []
            for x in pair[c]:
                m.mix1[c] = onepole(m.mix1[c], x, 25000)
                m.mix2[c] = onepole(m.mix2[c], m.mix1[c], 25000)
                o.append(m.presence(c, m.mix2[c]))
            f = []
            for t in range(8):
                f.append(((m.last[c] if t == 0 else o[t - 1]) + o[t]) >> 1)
                f.append(o[t])
            m.last[c] = o[7]
            full.append(f)
        for t in range(16):
            for c in range(2):
                m.out[c] = onepole(m.out[c], full[c][t], 20000)
                z = m.out[c]
                if twin: z = (z * 21000) >> 15
                if z > 24000: z = 24000 + ((z - 24000) >> 2)
                elif z < -24000: z = -24000 - ((-24000 - z) >> 2)
                if m.wet != 0:
                    z = sat(z)
                    io[16 * c + t] = clamp(io[16 * c + t] + (((z * m.wet) >> 7) & ~255), -8388608, 8388607)
def cubic(w):
    return sat((3 * w - ((((w * w) >> 15) * w) >> 15)) >> 1)

class Twin(Shared):
    def __init__(m):
        Shared.__init__(m)
        dl = [193792, 227221, 260400]; ds = [132148, 166554]
        fb = lambda d, q: clamp(32768 - (d // 256) * 226099 // q, 0, 32440)
        m.long = Tank(3, 10, dl, [fb(d, 70560) for d in dl], [174149, 241632, 309115], [0, THIRD, TWO_THIRDS], 16000, 2737)
        m.short = Tank(2, 12, ds, [fb(d, 35280) for d in ds], [223129, 273197], [0, THIRD], 23000, 3192)
        m.dwell = m.dwell_t = m.wet_t = 0; m.bias = 3990
    def set(m, a, h):
        m.dwell_t = ((a * 21709) >> 16) + 2867
        m.wet_t = (((((98304 - (a >> 1)) * (a >> 1)) >> 16) * 30000) >> 15)
    def process(m, io):
        m.wet = glide(m.wet, m.wet_t, 5)
        u = []
        for t in range(16):
            m.input(io, t)
            m.dwell = approach(m.dwell, m.dwell_t, 8)
            d = clamp((m.in_lp * m.dwell) >> 12, -53152, 45152)
            w = ((d * 21845) + 87380000) >> 15
            u.append((cubic(w) - m.bias) >> 1)
        r = m.resonance(decimate(m.long.dec, u))
        m.long.process(r, None)
        m.short.process(r, None)
        left = []; right = []
        for t in range(8):
            S3 = sum(m.long.out[s][t] for s in range(3)); S2 = sum(m.short.out[s][t] for s in range(2))
            A = w32((w32(S3 * 6144) & ~8191) * 3); B = w32(S2 * 24576)
            left.append((A >> 15) + (B >> 18)); right.append((A >> 18) + (B >> 15))
        m.finish([left, right], io, True)

class Spring(Shared):
    def __init__(m):
        Shared.__init__(m)
        m.tank = Tank(2, 16, [186112, 231424], [30284, 29679], [174149, 241632], [0, THIRD], 19700, 2795)
        m.loop = m.loop_p = m.peak = m.lim = m.hold_s = m.wet_p = 0; m.hold = False
        m.loop_fb = [0] * 8
    def set(m, a, h):
        m.loop_p = (a * 7000) >> 16
        m.wet_p = (((((98304 - (a >> 1)) * (a >> 1)) >> 16) * 27000) >> 15)
        m.hold = h != 0
    def process(m, io):
        m.hold_s = glide(m.hold_s, 32767 if m.hold else 0, 8)
        m.loop = glide(m.loop, m.loop_p + (((7600 - m.loop_p) * m.hold_s) >> 15), 6)
        m.wet = glide(m.wet, m.wet_p + (((27000 - m.wet_p) * m.hold_s) >> 15), 5)
        u = []
        for t in range(16):
            m.input(io, t)
            w = (clamp(m.in_lp, -49152, 49152) * 21845) >> 15
            u.append(cubic(w) >> 1)
        r = m.resonance(decimate(m.tank.dec, u))
        m.tank.process(r, m.loop_fb)
        M = max(abs(m.tank.out[0][t] + m.tank.out[1][t]) for t in range(8))
        m.peak = M if m.peak < M else max(0, m.peak - (m.peak >> 9) - 1)
        target = 32767 if m.peak <= 9000 else 294912000 // m.peak
        m.lim = target if target < m.lim else glide(m.lim, target, 5)
        left = []; right = []
        for t in range(8):
            a = m.tank.out[0][t]; b = m.tank.out[1][t]
            m.loop_fb[t] = tz(sat(tz(sat(a + b) * m.lim, 32768)) * m.loop, 32768)
            Pa = a * m.lim; Pb = b * m.lim
            if Pa < 0: Pa += 32767
            if Pb < 0: Pb += 32767
            left.append((Pa >> 15) + (Pb >> 16)); right.append((Pa >> 16) + (Pb >> 15))
        m.finish([left, right], io, False)

case = 0
while True:
    try:
        signal = load('in%d' % case)
        ctl = load('ctl%d' % case).reshape(-1, 3)
        model = int(load('model%d' % case)[0])
    except FileNotFoundError:
        break
    r = Twin() if model == 0 else Spring()
    out = []
    for n in range(len(signal) // 32):
        for row in ctl:
            if row[0] == n: controls = (int(row[1]), int(row[2]))
        r.set(*controls)
        io = [int(v) for v in signal[32 * n:32 * n + 32]]
        r.process(io)
        out.extend(io)
    save('out%d' % case, out)
    case += 1
)PY";

// Python holds its own copy of the filter coefficients, dispersion tables, delays and gains. A
// change to one of them on the C side must be made in the script as well, or the outputs part at
// the first affected value. Rounding must match too: >> rounds down, tz rounds towards zero, so -3
// halved is -2 with one and -1 with the other.
TEST(SpringReverb, BothModelsMatchAnIntegerModelInPython) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    // A row applies from the start of its sub-block until a later row replaces it. The amount is
    // on the setters' 16-bit scale.
    struct Controls {
        int32_t block;
        uint16_t amount, hold;
    };
    struct Case {
        const char *name;
        int model;  // 0 twin tank, 1 spring
        std::vector<Controls> controls;
    };
    // Every schedule must begin with a row for sub-block 0, because the script has no controls to
    // use before its first row.
    const Case cases[] = {
        {"twin tank at half amount", 0, {{0, 32768, 0}}},
        {"twin tank at full amount, HOLD ignored", 0, {{0, 65534, 1}}},
        {"spring near self-oscillation", 1, {{0, 60000, 0}}},
        // HOLD on after the burst keeps the tank singing under its limiter; then released.
        {"spring held, then released", 1, {{0, 40000, 0}, {200, 40000, 1}, {650, 40000, 0}}},
    };
    // 900 sub-blocks of 16 frames, 14400 frames in all, of which the burst fills the first 2400.
    // The held case switches HOLD on at 200, after the burst has ended, and off at 650, so it
    // covers the rise, the steady ringing and the release.
    const int blocks = 900;
    // A loud burst beyond the 24-bit range, then silence in which the tanks ring out.
    std::vector<int32_t> in(static_cast<size_t>(blocks) * 32, 0);
    for (int n = 0; n < 150; ++n)
        for (int i = 0; i < 16; ++i) {
            // Time runs on across sub-blocks, so the sines have no jumps at the block edges.
            const double t = 16.0 * n + i;
            // The left channel can reach 13 million, past the 24-bit limit of 8388607, so the
            // input clamp is exercised; the right stays inside at 6 million. Each sub-block holds
            // 16 left values followed by 16 right ones.
            in[32 * n + i] = static_cast<int32_t>(10e6 * std::sin(t * 0.045) + 3e6 * std::sin(t * 1.3));
            in[32 * n + 16 + i] = static_cast<int32_t>(-6e6 * std::sin(t * 0.021 + 1));
        }

    // The script looks for in0, ctl0 and model0, then the next number, and ends at the first one
    // it cannot load. The numbers must therefore run from 0 without gaps, or later cases would
    // have no output.
    std::map<std::string, std::vector<int64_t>> arrays;
    std::vector<std::vector<int32_t>> outputs;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case &c = cases[k];
        std::vector<int64_t> schedule;
        // Three numbers a row, in the order the script reads them back: sub-block, amount, HOLD.
        for (const Controls &ctl : c.controls) schedule.insert(schedule.end(), {ctl.block, ctl.amount, ctl.hold});
        arrays["in" + std::to_string(k)] = qze_test::wide(std::span<const int32_t>(in));
        arrays["ctl" + std::to_string(k)] = schedule;
        arrays["model" + std::to_string(k)] = {c.model};

        // Fresh, zeroed lines for each case, since the script also starts each model with empty
        // lines. The reverb writes into this memory, so it must live until the last sub-block is
        // done.
        std::vector<int16_t> memory(5 * 2048, 0);
        qze_twin_t twin;
        qze_spring_t spring;
        std::memset(&twin, 0, sizeof twin);
        std::memset(&spring, 0, sizeof spring);
        ASSERT_EQ(c.model == 0 ? qze_twin_init(&twin, memory.data(), 20480) : qze_spring_init(&spring, memory.data(), 8192), 1);
        // A copy, because processing is in place and the input is needed again for the next case.
        std::vector<int32_t> out = in;
        Controls now = c.controls.front();
        // The setter is called before every sub-block, changed or not, in the same order as in the
        // script. The glides advance once per processed sub-block, so calling in another rhythm
        // would shift them.
        for (int n = 0; n < blocks; ++n) {
            for (const Controls &ctl : c.controls)
                if (ctl.block == n) now = ctl;
            if (c.model == 0) {
                qze_twin_set(&twin, now.amount);
                qze_twin_process(&twin, out.data() + 32 * n);
            } else {
                qze_spring_set(&spring, now.amount, now.hold);
                qze_spring_process(&spring, out.data() + 32 * n);
            }
        }
        outputs.push_back(std::move(out));
    }

    // The script uses glide, approach, onepole, dctrack and psine without defining them, so it
    // cannot run on its own. For each sub-block it mixes 16 stereo frames to mono, shapes and
    // filters them down to 8 values, runs the tanks at that half rate, and doubles the rate again
    // by averaging neighbours before adding the wet signal to the input.
    const auto r = qze_test::numpy(qze_test::with_fixed_point_steps(kReverbModel), arrays);
    ASSERT_TRUE(r.ran) << r.error;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const std::vector<double> &theirs = r.array("out" + std::to_string(k));
        // The lengths must agree before the values are compared; a case the script did not finish
        // stops here.
        ASSERT_EQ(theirs.size(), outputs[k].size()) << cases[k].name;
        const size_t first = qze_test::first_difference(theirs, outputs[k]);
        // An index equal to the length means that no value differs. Otherwise the sub-block tells
        // which control row was in force: value 6437 lies in sub-block 201, just after HOLD goes
        // on at 200, and its remainder 5 is the sixth left sample.
        EXPECT_EQ(first, theirs.size()) << cases[k].name << ": first difference at value " << first << " (sub-block "
                                        << first / 32 << ")";
        // The tanks ring on in the silence after the burst.
        int32_t late = 0;
        // Starts at sub-block 300, 150 sub-blocks after the burst, where the dry input is zero and
        // what remains is the reverb's own sound.
        for (size_t i = 32 * 300; i < outputs[k].size(); ++i) late = std::max(late, std::abs(outputs[k][i]));
        // One 16-bit step is 256 in this 24-bit domain, so the tail must exceed 50 such steps.
        // This keeps the comparison from passing on two silent tails.
        EXPECT_GT(late, 50 * 256) << cases[k].name;
    }
}

}  // namespace
