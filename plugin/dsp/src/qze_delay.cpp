// The two delays: the BBD echo (a mono line at half rate with dark filters, a saturating
// feedback path and a two-sine time modulation) and the oil can (a stereo rotating-drum echo with
// warble, drift, dropouts, damping and two smearing allpasses per channel).

#include <cstring>

#include "qze.h"
#include "qze_fixed.h"
#include "qze_fx_units.h"
#include "qze_tables.h"

using namespace qze_fixed;
using qze_fx_units::fx_sine;
using qze_fx_units::tpt_coef;

namespace {

// The line holds 22050 entries at half rate, and bbd_run caps its delay target at 21593, which
// leaves 457 entries for the modulation to swing further back.
constexpr int32_t kBbdLine = 22050;
constexpr uint32_t kBbdLimit = 11055616;  // 43186 samples x 256
constexpr uint32_t kOilLimit = 8306432;   // 32447 samples x 256

// The BBD line at a position in entries x 256 behind the newest entry.
int32_t bbd_read(const qze_bbd_t &b, int32_t pos) {
    // Older entries sit at lower indices, so the second interpolation point is i - 1, which wraps
    // to the last entry at i = 0. A pos of 640 gives k = 2 and f = 128, halfway between two and
    // three entries behind wpos.
    const int32_t k = pos >> 8;
    const int32_t f = pos & 255;
    int32_t i = b.wpos - k;
    while (i < 0) i += kBbdLine;
    while (i >= kBbdLine) i -= kBbdLine;
    const int32_t p0 = b.line[i];
    const int32_t p1 = i == 0 ? b.line[kBbdLine - 1] : b.line[i - 1];
    return p0 + (((p1 - p0) * f) >> 8);
}

// Multiplication wraps modulo 2^32, which makes the low bits repeat quickly, so callers take the
// high bits or compare the whole value.
uint32_t lcg(uint32_t r) { return r * 1664525u + 1013904223u; }

// damp and dc are references so that oil_channel's filter updates land in the qze_oilcan_t and
// carry over to the next sample.
struct OilChannel {
    int16_t *line;
    int32_t &damp, &dc;
    int16_t *ap1, *ap2;
};

// A Schroeder allpass with coefficient 19661/32768, about 0.6. The slot is read before it is
// overwritten, so its delay equals the length at which the caller wraps pos.
int32_t allpass(int16_t *mem, uint32_t pos, int32_t w) {
    const int32_t z = mem[pos];
    const int32_t v = sat16(int64_t{w} - ((int64_t{z} * 19661) >> 15));
    const int32_t a = sat16(int64_t{z} + ((int64_t{v} * 19661) >> 15));
    mem[pos] = static_cast<int16_t>(v);
    return a;
}

int32_t oil_channel(qze_oilcan_t &o, OilChannel c, uint32_t phase, int32_t in) {
    int64_t d = int64_t{o.delay} + o.drift + ((int64_t{qze_fixed::fx_psine(phase)} * o.depth) >> 14);
    // The delay is kept to at least 512, two whole samples, whatever drift and warble subtract.
    if (d < 513) d = 512;
    const int32_t D = static_cast<int32_t>(d);
    const uint32_t k = static_cast<uint32_t>(D >> 8);
    const int32_t f = D & 255;
    const int32_t p0 = c.line[(o.wpos - k) & o.mask];
    const int32_t p1 = c.line[(o.wpos - k - 1) & o.mask];
    const int32_t r = p0 + (((p1 - p0) * f) >> 8);

    // Damping and DC tracking sit inside the feedback loop, so each repeat passes through them
    // again.
    fx_onepole(c.damp, r, 8192);
    const int32_t w = sat16(fx_dctrack(c.dc, c.damp, 511));
    const int32_t a1 = allpass(c.ap1, o.ap1_pos, w);
    const int32_t a2 = allpass(c.ap2, o.ap2_pos, a1);
    // Smear crossfades from w at 0 towards a2. Both allpasses run at any setting, so their
    // memories stay current when smear rises.
    int64_t e = (((int64_t{a2} - w) * o.smear) >> 15) + w;
    e = (e * o.gain) >> 15;

    int64_t u = ((int64_t{o.feedback} * e) >> 15) + (clamp32(in, -8388608, 8388607) >> 8);
    // Beyond 20000 the slope drops to a quarter: 28000 is stored as 22000, and -28000 as -22000.
    if (u > 20000) u = 20000 + ((u - 20000) >> 2);
    else if (u < -20000) u = -20000 - ((-20000 - u) >> 2);
    c.line[o.wpos & o.mask] = static_cast<int16_t>(sat16(u));
    return sat16(e) * 256;
}

}  // namespace

namespace qze_fx_units {

void bbd_run(qze_bbd_t &b, const qze_fx_t &fx, uint32_t tempo, bool switched_on, int32_t *buf, uint32_t frames) {
    const unsigned nibble = fx.fx_sync >> 4;
    int32_t target;
    if (nibble == 0) {
        // Half travel, 16384, gives 11025 entries. The cap equals the synced limit, since
        // kBbdLimit / 2 is also 21593 x 256.
        const int32_t t = fx.bbd_time < 0 ? 0 : fx.bbd_time;
        const int32_t entries = (t * 22051) >> 15;
        target = (entries < 21593 ? entries : 21593) * 256;
    } else {
        // The synced length counts full-rate samples and one entry spans two of them, hence the
        // halving.
        target = static_cast<int32_t>(qze_fx_sync_len(tempo, nibble, kBbdLimit) >> 1);
    }
    if (target < 56320) target = 56320;
    const int64_t depth = ((fx.bbd_mod < 0 ? 0 : int64_t{fx.bbd_mod}) * (target / 100 + 1690)) >> 15;
    const int32_t tone = fx.bbd_tone < 0 ? 0 : fx.bbd_tone;
    const int32_t g_io = tpt_coef(((tone * 4563) >> 15) + 25364);
    const int32_t g_fb = tpt_coef(((tone * 4347) >> 15) + 26172);
    const int32_t fb = fx.bbd_feedback < 0 ? 0 : fx.bbd_feedback;
    // Full feedback becomes 32767 + 2047 = 34814, slightly above unity, so the saturation in the
    // loop is what bounds a growing echo.
    const int64_t feedback = fb + (fb >> 4);
    const int64_t mix = fx.bbd_mix < 0 ? 0 : fx.bbd_mix;
    if (switched_on) b.delay = target;

    for (uint32_t i = 0; i < frames; ++i) {
        const int32_t x = low32((int64_t{buf[2 * i]} + buf[2 * i + 1]) >> 1);
        // The input filter runs on every sample although only every second result is stored,
        // because it must remove high content before the rate is halved.
        const int32_t xi = fx_tpt(b.lp_in, x, g_io);
        b.delay = fx_approach(b.delay, target, 11);
        b.lfo1 += 51618;
        b.lfo2 += 282435;
        const int32_t m = (3 * fx_sine(b.lfo1) + fx_sine(b.lfo2)) >> 2;
        const int32_t d = low32(b.delay + ((m * depth) >> 15));
        int32_t out_pos;
        if (b.tick) {
            // This read happens before wpos advances, so d - 256 here is the entry that will lie d
            // behind once the new one is written.
            const int32_t r = bbd_read(b, d - 256);
            const int32_t rf = fx_tpt(b.lp_fb, r, g_fb);
            const int64_t s = (int64_t{qze_tables::tanh_q15(rf + (rf >> 2))} * 26214) >> 15;
            // Advancing before the write keeps wpos on the newest entry, which bbd_read takes as
            // its origin.
            b.wpos = b.wpos >= kBbdLine - 1 ? 0 : b.wpos + 1;
            b.line[b.wpos] = static_cast<int16_t>(sat16(xi + ((s * feedback) >> 15)));
            b.tick = 0;
            out_pos = d;
        } else {
            b.tick = 1;
            // Between writes the newest entry is already half an entry old, so the read moves 128
            // closer to it. Without this the delay would jitter at the sample rate.
            out_pos = d - 128;
        }
        const int32_t y = fx_tpt(b.lp_out, bbd_read(b, out_pos), g_io);
        const int32_t wet = low32((y * mix) >> 15);
        buf[2 * i] = low32(int64_t{buf[2 * i]} + wet);
        buf[2 * i + 1] = low32(int64_t{buf[2 * i + 1]} + wet);
    }
}

void oil_reset(qze_oilcan_t &o) {
    std::memset(&o, 0, sizeof o);
    // These pointers refer to arrays inside the same struct, so a byte copy of the state would
    // still point into the original.
    o.line_l = o.mem_l;
    o.line_r = o.mem_r;
    o.mask = 32767;
    o.rng = 0xc0ffee1u;
    o.gain = o.gain_t = 32767;
}

void oil_params(qze_oilcan_t &o, const qze_fx_t &fx, uint32_t tempo, bool switched_on) {
    const unsigned nibble = fx.fx_sync & 15;
    int64_t d48;
    if (nibble == 0) {
        // Squaring tapers the control: oil_time 16384 gives k = 32768, then 16384 after the shift,
        // then 4320 + 1920 = 6240, which is 5733 samples below.
        const uint32_t k = static_cast<uint32_t>(2 * (fx.oil_time < 0 ? 0 : fx.oil_time)) & 0xFFFF;
        const int64_t c = ((((k * k) >> 16) * 1080) >> 12) + 1920;
        d48 = c < 1920 ? 1920 : (c > 19200 ? 19200 : c);
    } else {
        const uint32_t m = qze_fx_sync_len(tempo, nibble, kOilLimit);
        const int64_t c = (int64_t{m / 16} * 10) / 147;
        d48 = c < 1920 ? 1920 : (c > 35317 ? 35317 : c);
    }
    o.delay_t = static_cast<int32_t>((d48 * 147) / 160 * 256);
    uint32_t j = static_cast<uint32_t>(d48 * 3793 - 7282560) >> 16;
    // j runs from 0 at d48 = 1920 to 1000 at 19200, so longer delays turn the drum more slowly.
    // Synced times reach 35317, and without the clamp the unsigned subtraction for inc would wrap.
    if (j > 1000) j = 1000;
    o.inc = (85899360u - 71520u * j) / 147u;
    const int32_t w = fx.oil_warble < 0 ? 0 : fx.oil_warble;
    o.depth = static_cast<int32_t>(((((int64_t{w} * 29491) >> 15) * 147) + 1083831) / 160);
    o.warble = w;
    // Full feedback ends at 30146 of 32768, so the loop gain stays below one.
    o.feedback = static_cast<int32_t>(((fx.oil_feedback < 0 ? 0 : int64_t{fx.oil_feedback}) * 30147) >> 15);
    o.smear_t = fx.oil_smear < 0 ? 0 : fx.oil_smear;
    if (switched_on) o.delay = o.delay_t;
}

}  // namespace qze_fx_units

extern "C" {

void qze_oilcan_process(qze_oilcan_t *o, const int32_t in[32], int32_t out[32]) {
    o->rng = lcg(o->rng);
    // The test passes for 6 in 256 values, so a new drift target is drawn in about one block of
    // 43. Warble scales its reach, and at warble 0 the target is 0.
    if (o->rng <= 100663295u) {
        o->rng = lcg(o->rng);
        const int64_t a = (int64_t{o->warble} * 18432) >> 15;
        o->drift_t = low32(((static_cast<int64_t>(o->rng >> 16) - 32768) * a) >> 15);
    }
    if (o->dropout > 0) {
        o->dropout -= 1;
        o->gain_t = 9830;
    } else {
        o->gain_t = 32767;
        o->rng = lcg(o->rng);
        // The chance per block is at most 31 in 65536, and a warble below 1024 gives none. A
        // dropout then lasts 90 to 269 blocks.
        if (static_cast<int32_t>(o->rng >> 16) < (o->warble >> 10)) {
            o->rng = lcg(o->rng);
            o->dropout = static_cast<int32_t>((((o->rng >> 24) * 180) >> 8) + 90);
        }
    }
    o->drift = fx_approach(o->drift, o->drift_t, 6);
    o->smear = fx_approach(o->smear, o->smear_t, 5);

    OilChannel left{o->line_l, o->damp_l, o->dc_l, o->ap1_l, o->ap2_l};
    OilChannel right{o->line_r, o->damp_r, o->dc_r, o->ap1_r, o->ap2_r};
    for (int i = 0; i < 16; ++i) {
        o->delay = fx_glide(o->delay, o->delay_t, 11);
        o->gain = fx_approach(o->gain, o->gain_t, 7);
        out[i] = oil_channel(*o, left, o->phase, in[i]);
        // The right channel reads the warble a quarter turn ahead. Positions and phase advance
        // only after both channels have run, so both use the same slots.
        out[16 + i] = oil_channel(*o, right, o->phase + 0x40000000u, in[16 + i]);
        o->wpos += 1;
        o->phase += o->inc;
        o->ap1_pos = (o->ap1_pos + 1) % 113;
        o->ap2_pos = (o->ap2_pos + 1) % 337;
    }
}

}  // extern "C"
