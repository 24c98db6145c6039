// The octave fuzz: a flip-flop octave-down voice, a dead-zone shaper run at twice the rate, an
// asymmetric clip of the low band, a tilt lowpass and a make-up gain that falls as the drive rises.

#include "qze.h"
#include "qze_fixed.h"
#include "qze_fx_units.h"

using namespace qze_fixed;

namespace {

// Q12 gains at nine drive points 8192 apart. The ninth entry is needed because the interpolation
// in qze_fuzz_set reads k + 1 with k up to 7.
constexpr int32_t kMakeup[9] = {3253, 2009, 1155, 888, 782, 729, 705, 687, 672};

// Magnitudes below 2048 vanish, a square-law knee follows, and from 6144 the slope is one; both
// pieces give 2048 there. The negative side bends and limits much earlier, which makes the
// clipping uneven: 20000 gives 15904, but -20000 gives -11138.
int32_t shape(int32_t v) {
    const int64_t d = v < 0 ? -int64_t{v} : v;
    if (d < 2048) return 0;
    const int64_t s = d < 6144 ? ((d - 2048) * (d - 2048)) >> 13 : d - 4096;
    if (v > 0) {
        if (s <= 18000) return static_cast<int32_t>(s);
        if (s > 25999) return 22000;
        const int64_t e = s - 18000;
        return static_cast<int32_t>(s - ((e * e) >> 14) - ((e * e) >> 16));
    }
    if (s <= 8000) return static_cast<int32_t>(-s);
    if (s > 15999) return -12000;
    const int64_t e = s - 8000;
    return static_cast<int32_t>(-(s - ((e * e) >> 14) - ((e * e) >> 16)));
}

// Half-band interpolation taps around the centre of a 12-value window, newest first.
int64_t halfband(const int32_t *r, int32_t pos) {
    // The mask wraps reads around the 16-entry ring. The mirrored taps sum to 32614, so the
    // caller's shift by 15 brings the result back to nearly unit gain.
    auto at = [r, pos](int k) { return int64_t{r[(pos - k) & 15]}; };
    return 20590 * (at(5) + at(6)) - 6173 * (at(4) + at(7)) + 2975 * (at(3) + at(8)) - 1496 * (at(2) + at(9)) +
           692 * (at(1) + at(10)) - 281 * (at(0) + at(11));
}

int32_t fuzz_clamp(int64_t v) { return v < -32767 ? -32768 : (v > 32767 ? 32767 : static_cast<int32_t>(v)); }

}  // namespace

namespace qze_fx_units {

// Negative settings become 0 and the rest are doubled to fill the 16-bit control range. The third
// control is fixed at 0, so the direct signal scaled by sens fades out of the output on this
// route.
void fuzz_params(qze_fuzz_t &f, const qze_fx_t &fx) {
    const uint16_t c[4] = {
        static_cast<uint16_t>(2 * (fx.fuzz_tone < 0 ? 0 : fx.fuzz_tone)),
        static_cast<uint16_t>(2 * (fx.fuzz_amount < 0 ? 0 : fx.fuzz_amount)),
        0,
        0,
    };
    qze_fuzz_set(&f, c);
    // Adding 1 turns the top setting 32767 into 32768, which the process loop takes as full level
    // without a multiply.
    f.octave = (fx.fuzz_octave < 0 ? 0 : fx.fuzz_octave) + 1;
}

}  // namespace qze_fx_units

extern "C" {

// Current values start equal to their targets, so nothing ramps at first. The trigger state must
// be nonzero, because neither Schmitt branch fires at 0. Filter memories, the ring and the
// envelope are not cleared here.
void qze_fuzz_init(qze_fuzz_t *f) {
    f->schmitt = 1;
    f->amount_t = f->amount = 2048;
    f->tilt_t = f->tilt = 12000;
    f->level_t = f->level = 4096;
    f->octave = 32768;
}

// This writes targets alone; qze_fuzz_process moves the working values toward them per sample,
// which avoids steps in the sound.
void qze_fuzz_set(qze_fuzz_t *f, const uint16_t c[4]) {
    const uint32_t amount = c[1];
    // The square gives finer control at low drive. The result runs from 1024 to 32767, which the
    // later shift by 8 turns into a gain of 4 to almost 128.
    f->amount_t = static_cast<int32_t>((((amount * amount) >> 16) * 1984 >> 12) + 1024);
    f->tilt_t = static_cast<int32_t>(((uint32_t{c[0]} * 15000) >> 16) + 7300);
    f->sens_t = static_cast<int32_t>((uint32_t{c[2]} * 32767) >> 16);
    const uint32_t k = amount >> 13;
    // The low 13 bits interpolate between table points: an amount of 4096 gives 3253 - 622 = 2631.
    f->level_t = kMakeup[k] + static_cast<int32_t>((int64_t{amount & 8191} * (kMakeup[k + 1] - kMakeup[k])) >> 13);
}

// The buffer is planar, 16 left samples and then 16 right. The sound is made from their sum, so
// both halves receive the same output.
void qze_fuzz_process(qze_fuzz_t *f, int32_t io[32]) {
    for (int i = 0; i < 16; ++i) {
        f->amount = fx_approach(f->amount, f->amount_t, 6);
        f->tilt = fx_approach(f->tilt, f->tilt_t, 6);
        f->sens = fx_approach(f->sens, f->sens_t, 6);
        f->level = fx_approach(f->level, f->level_t, 6);

        const int32_t l = clamp32(io[i], -8388608, 8388607) >> 8;
        const int32_t r = clamp32(io[16 + i], -8388608, 8388607) >> 8;
        const int32_t sum = l + r;
        const int32_t h = sum >> 1;

        // Trigger path, its envelope and the Schmitt trigger that flips the octave.
        const int32_t m0 = fx_dctrack(f->in_dc, h, 300);
        fx_onepole(f->trk1, m0, 2077);
        const int32_t m = fx_onepole(f->trk2, f->trk1, 2077);
        const int32_t am = m < 0 ? -m : m;
        if (am > f->env) {
            f->env += (am - f->env) >> 3;
        } else if (f->env != 0) {
            // The extra -1 takes the envelope down to zero, where the shifted term alone would
            // stall below 1024.
            f->env = f->env - (f->env >> 10) - 1;
            if (f->env < 0) f->env = 0;
        }
        // The threshold follows a quarter of the envelope plus 24, so ripples and faint noise do
        // not trigger. The signal must swing below and then above it, and flip changes on the
        // upward crossing, once per input cycle. Two input cycles thus make one output cycle, an
        // octave down.
        const int32_t e = f->env >> 2;
        if (f->schmitt > 0 && m < -24 - e) {
            f->schmitt = -1;
        } else if (f->schmitt < 0 && m > e + 24) {
            f->schmitt = 1;
            f->flip ^= 1;
        }

        // Octave path.
        fx_onepole(f->oct1, h, 6000);
        const int32_t b = fx_onepole(f->oct2, f->oct1, 6000);
        const int64_t o = f->flip ? b : -int64_t{b};
        const int64_t octave = f->octave >= 32768 ? o : (o * f->octave) >> 15;

        const int32_t d = fuzz_clamp((sum >> 2) + octave);
        f->pos = (f->pos + 1) & 15;
        f->x[f->pos] = d;
        const int32_t x5 = f->x[(f->pos - 5) & 15];

        // Shaper at twice the rate: the half-sample value and the on-sample value.
        const int32_t half = fuzz_clamp(halfband(f->x, f->pos) >> 15);
        // Array a holds the shaped value midway between samples and b the on-sample one, so the
        // two together form the doubled rate.
        f->a[f->pos] = shape(clamp32((int64_t{half} * f->amount) >> 8, -524287, 524287));
        f->b[f->pos] = shape(clamp32((int64_t{x5} * f->amount) >> 8, -524287, 524287));

        // Half-band decimation back to one rate.
        auto bp = [f](int k, int j) {
            return (int64_t{f->b[(f->pos - k) & 15]} + f->b[(f->pos - j) & 15]) >> 1;
        };
        // The centre tap falls on a, and the b pairs lie symmetrically around the same instant.
        // Changing one delay without the others would break that alignment.
        const int64_t y = (int64_t{f->a[(f->pos - 5) & 15]} * 16384 + 20590 * bp(5, 6) - 6173 * bp(4, 7) +
                           2975 * bp(3, 8) - 1496 * bp(2, 9) + 692 * bp(1, 10) - 281 * bp(0, 11)) >>
                          15;
        const int32_t u = fx_dctrack(f->out_dc, y, 107);

        // Low band clipped asymmetrically; the clipped-off residue comes back lowpassed.
        fx_onepole(f->low1, u, 1070);
        const int32_t v = fx_onepole(f->low2, f->low1, 1070);
        // The sum below swaps the low band v for its clipped form w. At v = 9000, w is 7000 and
        // the residue 2000; between -4500 and 7000 the swap changes nothing.
        const int32_t w = clamp32(v, -4500, 7000);
        const int32_t res = v - w < 0 ? w - v : v - w;
        const int32_t z = fx_onepole(f->res_lp, fx_dctrack(f->res_dc, res, 1600), 13600);

        fx_onepole(f->tone1, int64_t{u} - v + w + z, f->tilt);
        const int32_t t = fx_onepole(f->tone2, f->tone1, f->tilt);
        // The tracker holds 256 times the slow average of t and closes 1/128 of the gap per
        // sample, hence the shift by 8 when it is subtracted.
        f->post_dc = low32(f->post_dc + ((int64_t{t} * 4096 - int64_t{f->post_dc} * 16) >> 11));
        const int64_t q = int64_t{t} - (f->post_dc >> 8);

        const int32_t out = fuzz_clamp(((q * f->level) >> 12) + ((int64_t{h} * f->sens) >> 15));
        io[i] = out * 256;
        io[16 + i] = out * 256;
    }
}

}  // extern "C"
