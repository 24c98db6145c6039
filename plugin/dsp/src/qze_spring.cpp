// The spring reverbs: tanks of springs (a wobbling read of a 2048-sample line, a cascade of
// four-sample-delay allpasses for the chirp, damping and a DC blocker, fed back into the line) at
// half rate, in two models: TWIN TANK and the self-oscillating SPRING.

#include <cstring>

#include "qze.h"
#include "qze_fixed.h"
#include "qze_tables.h"

using namespace qze_fixed;

namespace {

// Handles 16 stereo frames per call, in place, with left in io[0..15] and right in io[16..31]. The
// input is summed to mono, shaped, decimated to 8 samples and sent through a low resonance into
// the tanks; their outputs are spread over two channels, interpolated back to 16 samples and added
// to the dry signal. Init has to succeed first because it hands the tanks their line memory. The
// set functions store targets, which the process functions approach gradually, and filter memories
// carry over between calls.
constexpr int16_t kInputDispersion[8] = {20316, 21627, 19988, 22282, 20972, 21954, 19661, 22610};
constexpr int16_t kSpringDispersion[16] = {21299, 20316, 22610, 19988, 21954, 20644, 22938, 20972,
                                           21627, 19661, 22282, 21299, 20644, 22610, 19988, 21627};
// A third of a turn of the 32-bit phase, used to start the springs' wobbles apart.
constexpr uint32_t kThird = 1431655765u;
constexpr uint32_t kTwoThirds = 2863311530u;

// Rounded Q15 product, ties to the even value.
int32_t round_q15(int64_t p) {
    int64_t r = (p + 16384) >> 15;
    // An exact half: 16384 first gives 1 and is cleared to 0, while 49152 gives 2 and stays.
    if ((p & 0x7FFF) == 16384) r &= ~int64_t{1};
    return static_cast<int32_t>(r);
}

// Truncating division by a power of two, toward zero.
int64_t tz_div(int64_t v, int64_t d) { return v / d; }

// Delays are in 1/256 sample, so 193792 is 757 samples; feedback gains are Q15, and inc is the
// wobble's phase step per half-rate sample. Entries beyond `springs` are not read.
struct TankSetup {
    int springs, stages;
    int32_t dly[3];
    int32_t fbg[3];
    uint32_t inc[3];
    uint32_t ph[3];
    int32_t damp, wob;
};

// Borrows `lines`, which must hold `springs` consecutive lines and outlive the tank. Line
// contents, filter states and the write position are left as they are.
void setup_tank(qze_tank_t &t, const TankSetup &s, int16_t *lines) {
    t.springs = s.springs;
    t.stages = s.stages;
    for (int i = 0; i < s.springs; ++i) {
        t.line[i] = lines + i * QZE_REV_LINE;
        // Delay, its target and the read position start equal, so there is no pitch sweep at the
        // start; the feedback gain and wobble depth do glide to their targets.
        t.dly_t[i] = t.dly[i] = t.rpos[i] = s.dly[i];
        t.fbg_t[i] = s.fbg[i];
        t.fbg[i] = 26000;
        t.lfo_inc[i] = s.inc[i];
        t.lfo_ph[i] = s.ph[i];
    }
    t.damp = s.damp;
    t.wob_t = s.wob;
    t.wob = 0;
}

// The twin tank's initial feedback gain of a spring of delay `dly` in a tank of size q.
int32_t twin_feedback(int32_t dly, int64_t q) {
    // The loss per pass grows with the delay, so springs of different lengths die away at similar
    // rates. For 193792 and q = 70560 it is 757 * 226099 / 70560 = 2425, giving 30343. The upper
    // limit keeps the gain below one.
    const int64_t g = 32768 - (int64_t{dly / 256} * 226099) / q;
    return static_cast<int32_t>(g < 0 ? 0 : (g > 32440 ? 32440 : g));
}

// The low resonance, the output filters and the rate doubling both models share.
struct Shared {
    // References into the model's own state, so updates outlast the call. The initialiser lists in
    // both process functions must follow this order; a swap would still compile, as the members
    // share one type.
    int32_t &res_low, &res_band, &in_dc, &in_lp;
    int32_t &pres_low_l, &pres_low_r, &pres_band_l, &pres_band_r;
    int32_t &mix1_l, &mix1_r, &mix2_l, &mix2_r, &out_l, &out_r, &last_l, &last_r;
};

// Input stage of a frame: mono, DC removed, lowpassed; the shaper follows in the model.
void input_stage(Shared &s, const int32_t io[32], int t) {
    // Clamps to 24 bits, drops to 16 and averages: full scale on the left alone gives 16383.
    const int32_t m = ((clamp32(io[t], -8388608, 8388607) >> 8) + (clamp32(io[16 + t], -8388608, 8388607) >> 8)) >> 1;
    const int32_t v = fx_dctrack(s.in_dc, m, 790);
    fx_onepole(s.in_lp, v, 16000);
}

void low_resonance(Shared &s, const int32_t h[8], int32_t r[8]) {
    for (int t = 0; t < 8; ++t) {
        // With silent input and a nearly settled state, snaps to exact zero so that the tail ends.
        if (h[t] == 0 && s.res_low >= -1024 && s.res_low <= 1023 && s.res_band >= -1024 && s.res_band <= 1023) {
            s.res_low = 0;
            s.res_band = 0;
            r[t] = 0;
            continue;
        }
        // A state-variable step: low moves first, the high part is taken against the new low, then
        // band follows. The states run at 64 times the signal's scale, so the final shift by 7
        // adds half the band.
        s.res_low = clamp32(s.res_low + tz_div(int64_t{s.res_band} * 472, 16384), -4000000, 4000000);
        const int64_t g = (h[t] - tz_div(int64_t{s.res_band >> 6} * 11703, 16384)) * 64 - s.res_low;
        s.res_band = clamp32(s.res_band + tz_div(int64_t{clamp32(g, -4000000, 4000000)} * 472, 16384), -4000000, 4000000);
        r[t] = h[t] + (s.res_band >> 7);
    }
}

int32_t presence(int32_t &low, int32_t &band, int32_t x) {
    if (x == 0 && low >= -4 && low <= 3 && band >= -4 && band <= 3) {
        low = 0;
        band = 0;
        return 0;
    }
    // The same kind of filter tuned much higher; about 0.35 of its band is added to the input.
    low = low32(low + ((int64_t{band} * 15788) >> 14));
    const int32_t q = clamp32(int64_t{x} - ((band >> 1) + int64_t{low}), -98304, 98303);
    band = clamp32(band + ((int64_t{q} * 15788) >> 14), -98304, 98303);
    return low32(x + ((int64_t{band} * 11469) >> 15));
}

// Output filters of one channel, then back to full rate: 16 values from 8.
void channel_out(int32_t &mix1, int32_t &mix2, int32_t &pres_low, int32_t &pres_band, int32_t &last,
                 const int32_t in[8], int32_t full[16]) {
    int32_t o[8];
    for (int t = 0; t < 8; ++t) {
        fx_onepole(mix1, in[t], 25000);
        fx_onepole(mix2, mix1, 25000);
        o[t] = presence(pres_low, pres_band, mix2);
    }
    // Even outputs are midpoints and odd ones the samples themselves: last = 100 and o[0] = 200
    // give 150, 200. `last` joins this block to the next.
    full[0] = low32((int64_t{last} + o[0]) >> 1);
    full[1] = o[0];
    for (int t = 1; t < 8; ++t) {
        full[2 * t] = low32((int64_t{o[t - 1]} + o[t]) >> 1);
        full[2 * t + 1] = o[t];
    }
    last = o[7];
}

void output_stage(int32_t &out, int32_t value, int32_t wet, bool twin, int32_t &sample) {
    fx_onepole(out, value, 20000);
    int64_t z = out;
    if (twin) z = (z * 21000) >> 15;
    // Above 24000 the slope falls to a quarter, so 32000 becomes 26000.
    if (z > 24000) z = 24000 + ((z - 24000) >> 2);
    else if (z < -24000) z = -24000 - ((-24000 - z) >> 2);
    // Leaves after the filter has moved, so its state stays current while the effect is silent.
    if (wet == 0) return;
    z = sat16(z);
    // Q15 wet and a scale-up by 256 combine into one shift by 7: z = 1000 at wet 16384 adds
    // 128000, which is 500 * 256.
    sample = clamp32(int64_t{sample} + (((z * wet) >> 7) & ~int64_t{255}), -8388608, 8388607);
}

void finish(Shared &s, const int32_t left[8], const int32_t right[8], int32_t wet, bool twin, int32_t io[32]) {
    int32_t fl[16];
    int32_t fr[16];
    channel_out(s.mix1_l, s.mix2_l, s.pres_low_l, s.pres_band_l, s.last_l, left, fl);
    channel_out(s.mix1_r, s.mix2_r, s.pres_low_r, s.pres_band_r, s.last_r, right, fr);
    for (int t = 0; t < 16; ++t) {
        output_stage(s.out_l, fl[t], wet, twin, io[t]);
        output_stage(s.out_r, fr[t], wet, twin, io[16 + t]);
    }
}

// (3w - w^3) / 2 in Q15: 16384 gives 22528. The curve flattens at full scale, and both callers
// keep w within it.
int32_t cubic_shape(int64_t w) {
    const int64_t sq = static_cast<int64_t>(static_cast<uint64_t>(w * w) >> 15);
    return sat16((3 * w - ((sq * w) >> 15)) >> 1);
}

}  // namespace

extern "C" {

// Record j is stage j's input and j + 1 its output, so recs needs n + 1 entries. Each stage
// computes y[t] = x[t-4] + c * (x[t] - y[t-4]).
void qze_allpass4_cascade(qze_allpass4_t *recs, const int16_t *coefs, int n) {
    for (int j = 0; j < n; ++j) {
        const qze_allpass4_t &x = recs[j];
        qze_allpass4_t &y = recs[j + 1];
        const int64_t c = coefs[j];
        // The sample four steps back is in `prev` for the first four steps and in `cur` after.
        // Two loops rather than one with a choice of array: at -O2 GCC merges the two reads,
        // whose addresses are the same, into one of prev[t] past its end, and then holds the
        // loop's later steps undefined.
        const auto step = [&](int t, int32_t x4, int32_t y4) {
            y.cur[t] = static_cast<int16_t>(sat16(x4 + round_q15(c * sat16(int64_t{x.cur[t]} - y4))));
        };
        for (int t = 0; t < 4; ++t) step(t, x.prev[t], y.prev[t]);
        for (int t = 4; t < 8; ++t) step(t, x.cur[t - 4], y.cur[t - 4]);
    }
    // Saved after the last stage because a record's history serves two stages, as output of one
    // and input of the next.
    for (int j = 0; j <= n; ++j) std::memcpy(recs[j].prev, recs[j].cur + 4, sizeof recs[j].prev);
}

// Two state-variable lowpasses in series, with dampings of about 1.848 and 0.765, the pair of a
// fourth-order Butterworth filter. They run on the 16 inputs before pairs are averaged, which
// limits aliasing.
void qze_tank_decimate(int32_t dec[4], const int32_t in[16], int32_t out[8]) {
    int32_t &low1 = dec[0];
    int32_t &band1 = dec[1];
    int32_t &low2 = dec[2];
    int32_t &band2 = dec[3];
    int32_t previous = 0;
    for (int i = 0; i < 16; ++i) {
        low1 = low32(low1 + ((int64_t{band1 >> 1} * 21140) >> 14));
        const int32_t h1 = clamp32(int64_t{in[i]} - (low1 + ((int64_t{band1 >> 1} * 30277) >> 13)), -98304, 98303);
        band1 = low32(band1 + ((int64_t{h1 >> 1} * 21140) >> 14));
        low2 = low32(low2 + ((int64_t{band2 >> 1} * 21140) >> 14));
        const int32_t h2 = clamp32(int64_t{low1} - (low2 + ((int64_t{band2 >> 1} * 12534) >> 13)), -98304, 98303);
        band2 = low32(band2 + ((int64_t{h2 >> 1} * 21140) >> 14));
        if (i & 1)
            out[i >> 1] = low32((int64_t{previous} + low2) >> 1);
        else
            previous = low2;
    }
}

// Advances a tank by 8 half-rate samples. `extra` is an optional signal added at the line inputs,
// and the results are left in t->out.
void qze_tank_process(qze_tank_t *t, const int32_t x[8], const int32_t *extra) {
    for (int i = 0; i < 8; ++i) t->in_chain[0].cur[i] = static_cast<int16_t>(sat16(x[i]));
    qze_allpass4_cascade(t->in_chain, kInputDispersion, 8);
    const int16_t *d = t->in_chain[8].cur;
    t->wob = fx_glide(t->wob, t->wob_t, 4);
    // Keeps the indices within the 16 dispersion coefficients and the three springs.
    const int stages = t->stages < 0 ? 0 : (t->stages > 16 ? 16 : t->stages);
    const int springs = t->springs < 0 ? 0 : (t->springs > 3 ? 3 : t->springs);
    for (int s = 0; s < springs; ++s) {
        int16_t *line = t->line[s];
        t->lfo_ph[s] += 8 * t->lfo_inc[s];
        t->dly[s] = fx_glide(t->dly[s], t->dly_t[s], 7);
        t->fbg[s] = fx_glide(t->fbg[s], t->fbg_t[s], 5);
        const int64_t m = (int64_t{fx_psine(t->lfo_ph[s])} * t->wob) >> 14;
        // An eighth of the way to the wobbled delay, so the read point slides evenly across the
        // block instead of jumping.
        const int32_t step = low32((int64_t{t->dly[s]} - t->rpos[s] + m) >> 3);
        qze_allpass4_t *chain = t->spring_chain[s];
        for (int i = 0; i < 8; ++i) {
            const int32_t p = t->rpos[s] + i * step;
            // Whole samples and a fraction in 256ths: p = 193920 is 757 and 128, halfway between
            // the sample at `at` and the older one before it. The masks need a power-of-two line
            // length.
            const uint32_t k = static_cast<uint32_t>(p >> 8);
            const int32_t f = p & 255;
            const uint32_t at = t->wpos + static_cast<uint32_t>(i) - k;
            const int32_t p0 = line[at & (QZE_REV_LINE - 1)];
            const int32_t p1 = line[(at - 1) & (QZE_REV_LINE - 1)];
            chain[0].cur[i] = static_cast<int16_t>(p0 + (((p1 - p0) * f) >> 8));
        }
        t->rpos[s] += 8 * step;
        qze_allpass4_cascade(chain, kSpringDispersion, stages);
        for (int i = 0; i < 8; ++i) {
            const int32_t u = chain[stages].cur[i];
            fx_onepole(t->damp_s[s], u, t->damp);
            const int32_t o = fx_dctrack(t->dc_s[s], t->damp_s[s], 686);
            t->out[s][i] = o;
            // The output is tapped before the feedback gain. The 8 reads above precede these
            // writes, so delays must stay longer than a block; the set-ups here start at 516
            // samples or more.
            const int64_t v = (int64_t{o} * t->fbg[s]) / 32768 + d[i] + (extra ? extra[i] : 0);
            line[(t->wpos + i) & (QZE_REV_LINE - 1)] = static_cast<int16_t>(sat16(v));
        }
    }
    // Moved once, after the springs, because they share the write position.
    t->wpos += 8;
}

// Needs room for five lines, three for the long tank and two for the short. Returns 0 with the
// state untouched if memory is null or too small.
int qze_twin_init(qze_twin_t *t, int16_t *memory, size_t bytes) {
    if (memory == nullptr || bytes < 5 * QZE_REV_LINE * sizeof(int16_t)) return 0;
    TankSetup lt{3, 10, {193792, 227221, 260400}, {}, {174149, 241632, 309115}, {0, kThird, kTwoThirds}, 16000, 2737};
    for (int i = 0; i < 3; ++i) lt.fbg[i] = twin_feedback(lt.dly[i], 70560);
    TankSetup st{2, 12, {132148, 166554, 0}, {}, {223129, 273197, 0}, {0, kThird, 0}, 23000, 3192};
    for (int i = 0; i < 2; ++i) st.fbg[i] = twin_feedback(st.dly[i], 35280);
    setup_tank(t->long_tank, lt, memory);
    setup_tank(t->short_tank, st, memory + 3 * QZE_REV_LINE);
    // What the shaper gives for the offset added in processing: 87380000 >> 15 is 2666, which
    // shapes to 3990. Subtracting it makes silence come out as 0.
    t->bias = 3990;
    return 1;
}

void qze_twin_set(qze_twin_t *t, uint16_t amount) {
    const int64_t a = amount;
    // Q12 drive, from 0.7 at zero to about 6 at full amount.
    t->dwell_t = static_cast<int32_t>(((a * 21709) >> 16) + 2867);
    // A curve that rises fast and then flattens: half amount gives 18750, already over half of the
    // 29999 at full.
    t->wet_t = static_cast<int32_t>(((((98304 - (a >> 1)) * (a >> 1)) >> 16) * 30000) >> 15);
}

int qze_spring_init(qze_spring_t *s, int16_t *memory, size_t bytes) {
    if (memory == nullptr || bytes < 2 * QZE_REV_LINE * sizeof(int16_t)) return 0;
    const TankSetup ts{2, 16, {186112, 231424, 0}, {30284, 29679, 0}, {174149, 241632, 0}, {0, kThird, 0}, 19700, 2795};
    setup_tank(s->tank, ts, memory);
    return 1;
}

void qze_spring_set(qze_spring_t *s, uint16_t amount, uint16_t hold) {
    const int64_t a = amount;
    s->loop_p = static_cast<int32_t>((a * 7000) >> 16);
    s->wet_p = static_cast<int32_t>(((((98304 - (a >> 1)) * (a >> 1)) >> 16) * 27000) >> 15);
    s->hold = hold != 0;
}

void qze_twin_process(qze_twin_t *t, int32_t io[32]) {
    Shared s{t->res_low, t->res_band, t->in_dc, t->in_lp, t->pres_low_l, t->pres_low_r, t->pres_band_l,
             t->pres_band_r, t->mix1_l, t->mix1_r, t->mix2_l, t->mix2_r, t->out_l, t->out_r, t->last_l, t->last_r};
    t->wet = fx_glide(t->wet, t->wet_t, 5);
    int32_t u[16];
    for (int i = 0; i < 16; ++i) {
        input_stage(s, io, i);
        t->dwell = fx_approach(t->dwell, t->dwell_t, 8);
        // The limits are uneven to allow for the offset added next; after it, w spans -32768 to
        // 32767.
        const int64_t d = clamp32((int64_t{t->in_lp} * t->dwell) >> 12, -53152, 45152);
        const int64_t w = (d * 21845 + 87380000) >> 15;
        u[i] = (cubic_shape(w) - t->bias) >> 1;
    }
    int32_t h[8];
    int32_t r[8];
    qze_tank_decimate(t->long_tank.dec, u, h);
    low_resonance(s, h, r);
    qze_tank_process(&t->long_tank, r, nullptr);
    qze_tank_process(&t->short_tank, r, nullptr);
    int32_t left[8];
    int32_t right[8];
    for (int i = 0; i < 8; ++i) {
        const int64_t s3 = int64_t{t->long_tank.out[0][i]} + t->long_tank.out[1][i] + t->long_tank.out[2][i];
        const int64_t s2 = int64_t{t->short_tank.out[0][i]} + t->short_tank.out[1][i];
        const int32_t a = low32((low32(s3 * 6144) & ~int64_t{8191}) * 3);
        const int32_t b = low32(s2 * 24576);
        // The long tank leans left and the short one right, each reaching the other side at an
        // eighth.
        left[i] = (a >> 15) + (b >> 18);
        right[i] = (a >> 18) + (b >> 15);
    }
    finish(s, left, right, t->wet, true, io);
}

void qze_spring_process(qze_spring_t *sp, int32_t io[32]) {
    Shared s{sp->res_low, sp->res_band, sp->in_dc, sp->in_lp, sp->pres_low_l, sp->pres_low_r, sp->pres_band_l,
             sp->pres_band_r, sp->mix1_l, sp->mix1_r, sp->mix2_l, sp->mix2_r, sp->out_l, sp->out_r, sp->last_l,
             sp->last_r};
    sp->hold_s = fx_glide(sp->hold_s, sp->hold ? 32767 : 0, 8);
    // As hold fades in, feedback and wet level move from the amount's values to fixed ones, so a
    // held spring sounds the same whatever the amount.
    sp->loop = fx_glide(sp->loop, low32(sp->loop_p + ((int64_t{7600 - sp->loop_p} * sp->hold_s) >> 15)), 6);
    sp->wet = fx_glide(sp->wet, low32(sp->wet_p + ((int64_t{27000 - sp->wet_p} * sp->hold_s) >> 15)), 5);
    int32_t u[16];
    for (int i = 0; i < 16; ++i) {
        input_stage(s, io, i);
        const int64_t d = clamp32(sp->in_lp, -49152, 49152);
        const int64_t w = (d * 21845) >> 15;
        u[i] = cubic_shape(w) >> 1;
    }
    int32_t h[8];
    int32_t r[8];
    qze_tank_decimate(sp->tank.dec, u, h);
    low_resonance(s, h, r);
    // loop_fb was filled at the end of the previous call, so this feedback arrives one block late.
    qze_tank_process(&sp->tank, r, sp->loop_fb);

    int32_t peak_now = 0;
    for (int i = 0; i < 8; ++i) {
        const int32_t v = static_cast<int32_t>(abs64(int64_t{sp->tank.out[0][i]} + sp->tank.out[1][i]));
        if (v > peak_now) peak_now = v;
    }
    if (sp->peak < peak_now) {
        sp->peak = peak_now;
    } else {
        // Jumps up at once but falls by 1/512 per block; the extra 1 lets it reach zero.
        sp->peak = sp->peak - (sp->peak >> 9) - 1;
        if (sp->peak < 0) sp->peak = 0;
    }
    // 294912000 is 9000 * 32768, so a peak of 18000 yields 16384, half gain.
    const int32_t target = sp->peak <= 9000 ? 32767 : static_cast<int32_t>(294912000 / sp->peak);
    // Gain drops immediately and recovers by gliding. It is settled before the loop below, so the
    // block that raised the peak is already limited.
    sp->lim = target < sp->lim ? target : fx_glide(sp->lim, target, 5);

    int32_t left[8];
    int32_t right[8];
    for (int i = 0; i < 8; ++i) {
        const int64_t a = sp->tank.out[0][i];
        const int64_t b = sp->tank.out[1][i];
        const int64_t sum = sat16(a + b);
        const int64_t limited = sat16(sum * sp->lim / 32768);
        sp->loop_fb[i] = low32(limited * sp->loop / 32768);
        int64_t pa = a * sp->lim;
        int64_t pb = b * sp->lim;
        // Makes the shift by 15 round toward zero: -1 would otherwise become -1 and not 0.
        if (pa < 0) pa += 32767;
        if (pb < 0) pb += 32767;
        left[i] = low32((pa >> 15) + (pb >> 16));
        right[i] = low32((pa >> 16) + (pb >> 15));
    }
    finish(s, left, right, sp->wet, false, io);
}

}  // extern "C"
