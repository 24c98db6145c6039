// Tape (drive into a compressing soft clip, DC removal, tone lowpass, wow and flutter) and the
// ensemble (three chorus modes on a triangle, a vibrato on a sine), both per frame.

#include <cstring>

#include "qze.h"
#include "qze_fixed.h"
#include "qze_fx_units.h"
#include "qze_tables.h"

using namespace qze_fixed;
using qze_fx_units::fx_sine;
using qze_fx_units::read_line;
using qze_fx_units::tpt_coef;

namespace {

// Compression gain for a level envelope: unity up to half scale, about 0.52 at the top.
int32_t compression_target(int32_t env) {
    // Both branches meet at 32768 when env is 16384. Above that the gain follows 16384 + 2^28 / e:
    // 24576 (0.75) at 32768 and 16896 at the 524288 cap.
    if (env <= 16384) return 32768;
    const uint32_t e = static_cast<uint32_t>(env < 524288 ? env : 524288);
    return static_cast<int32_t>((2048u * (e >> 1) + 16777216u) / (e >> 4));
}

// References into one channel's half of qze_tape_t, so tape_sample can serve both sides and its
// updates persist between calls.
struct TapeChannel {
    int32_t &env, &gain, &gain_t, &prev, &hp, &lp;
    int16_t *wow;
};

// Worked out once per tape_run call, so a changed setting takes effect at the next call.
struct TapeParams {
    int64_t drive;
    int32_t bias;
    int32_t tone;
    int64_t level;
    bool wow;
    int64_t wow_depth, flutter_depth, wow_mix;
};

int32_t tape_sample(TapeChannel c, const TapeParams &p, int64_t s, uint32_t wpos, int32_t wow_sine, int32_t flutter) {
    const int64_t x = low32((s * p.drive) >> 12);
    const int64_t ax = abs64(x);
    // The envelope rises by 1/64 of the difference per sample and falls by 1/8192. The arithmetic
    // shift rounds a falling step down to at least -1, so a release does not stall above the
    // input.
    if (ax > c.env)
        c.env = low32(c.env + ((ax - c.env) >> 6));
    else
        c.env = low32(c.env + ((ax - c.env) >> 13));
    c.gain = fx_approach(c.gain, c.gain_t, 5);
    // The bias makes the clip below asymmetric; the high-pass after it removes the resulting DC.
    const int64_t v = ((x * c.gain) >> 15) + p.bias;
    int64_t a = abs64(v);
    // Above half scale the curve continues through tanh with the same value and nearly the same
    // slope, so there is no corner. An input of 32768 gives about 28860, and the ceiling is about
    // 32755.
    if (a > 16384) a = 16384 + ((int64_t{qze_tables::tanh_q15(clamp32(2 * a - 32768, INT32_MIN, INT32_MAX))} * 16383) >> 15);
    const int32_t y = static_cast<int32_t>(v < 0 ? -a : a);
    // The high-pass's memory decays toward zero from either side; a floor shift would hold a
    // negative remainder (up to 200) for good and leave that much DC on the output.
    const int64_t hp = c.hp;
    const int64_t decayed = hp >= 0 ? (hp * 32604) >> 15 : -((-hp * 32604) >> 15);
    c.hp = low32(int64_t{y} - c.prev + decayed);
    // Must follow the high-pass update, which needs the previous sample's y.
    c.prev = y;
    int64_t o = fx_tpt(c.lp, c.hp, p.tone);
    if (p.wow) {
        c.wow[wpos] = static_cast<int16_t>(sat16(o));
        // With wow_sine within +-32767 the wow term is never negative, so it only lengthens the
        // 22528 base delay, while flutter swings to both sides.
        const int64_t d = (((int64_t{wow_sine >> 1} + 16384) * p.wow_depth) >> 15) + ((int64_t{flutter} * p.flutter_depth) >> 15) + 22528;
        const int32_t r = read_line(c.wow, 255, wpos, static_cast<int32_t>(d));
        o = o + (((r - o) * p.wow_mix) >> 15);
    }
    return low32((o * p.level) >> 14);
}

}  // namespace

namespace qze_fx_units {

void tape_reset(qze_tape_t &t) {
    std::memset(&t, 0, sizeof t);
    // Unity gain. Left at zero, the tape would start out muted.
    t.gain_l = t.gain_t_l = t.gain_r = t.gain_t_r = 32768;
}

void tape_run(qze_tape_t &t, const qze_fx_t &fx, int32_t *buf, uint32_t frames) {
    TapeParams p;
    // Q12 drive: 0 is unity and 32767 gives nearly 8 times. A darker tone setting adds more bias
    // below.
    p.drive = 4096 + ((7 * fx.tape_drive) >> 3);
    const int32_t tone = fx.tape_tone < 0 ? 0 : fx.tape_tone;
    p.bias = ((32767 - tone) * 1200) >> 15;
    p.tone = tpt_coef(((tone * 5155) >> 15) + 28436);
    p.level = fx.tape_level < 0 ? 0 : fx.tape_level;
    const int32_t w = fx.tape_wow < 0 ? 0 : fx.tape_wow;
    p.wow = fx.tape_wow > 0;
    p.wow_depth = (int64_t{w} * 16896) >> 15;
    p.flutter_depth = w >> 5;
    p.wow_mix = w >> 1;

    TapeChannel left{t.env_l, t.gain_l, t.gain_t_l, t.prev_l, t.hp_l, t.lp_l, t.wow_l};
    TapeChannel right{t.env_r, t.gain_r, t.gain_t_r, t.prev_r, t.hp_r, t.lp_r, t.wow_r};
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t c = t.count;
        t.count = c + 1;
        // The counter lives in the state, so gain targets refresh every 32 frames whatever the
        // block size; a reset makes the first frame refresh them.
        if ((c & 31) == 0) {
            t.gain_t_l = compression_target(t.env_l);
            t.gain_t_r = compression_target(t.env_r);
        }
        if (p.wow) {
            // At 44100 frames per second these steps are 0.6 Hz and 6.5 Hz. The right channel
            // reads the wow half a cycle later, but both share the flutter.
            t.wow_ph += 58435;
            t.flutter_ph += 633045;
        }
        const int32_t flutter = p.wow ? fx_sine(t.flutter_ph) : 0;
        const int32_t wl = p.wow ? fx_sine(t.wow_ph) : 0;
        const int32_t wr = p.wow ? fx_sine(t.wow_ph + 0x80000000u) : 0;
        buf[2 * i] = tape_sample(left, p, buf[2 * i], t.wpos, wl, flutter);
        buf[2 * i + 1] = tape_sample(right, p, buf[2 * i + 1], t.wpos, wr, flutter);
        // Advances only after both channels have written and read at the same position.
        t.wpos = (t.wpos + 1) & 255;
    }
}

void ensemble_run(qze_ensemble_t &s, const qze_fx_t &fx, int32_t *buf, uint32_t frames) {
    const uint8_t mode = fx.ens_mode;
    // Defaults for any mode without a branch below, about 0.51 Hz at 44100 frames per second. The
    // branches give 0.86 Hz, 9.75 Hz, and 2 to 12 Hz for the vibrato.
    uint32_t inc = 49962;
    int32_t depth = 20886;
    int32_t centre = 39514;
    if (mode == QZE_ENS_II) {
        inc = 84049;
    } else if (mode == QZE_ENS_I_II) {
        inc = 949568;
        depth = 2822;
    } else if (mode == QZE_ENS_VIBRATO) {
        inc = fx.ens_rate < 0 ? 194783u : 194783u + static_cast<uint32_t>((int64_t{fx.ens_rate} * 973915) >> 15);
        depth = static_cast<int32_t>((int64_t{fx.ens_depth < 0 ? 0 : fx.ens_depth} * 33869) >> 15);
        // Keeps the shortest vibrato delay at 5645 whatever the depth.
        centre = depth + 5645;
    }
    // Halved, so a full mix setting is an even blend of dry and delayed sound.
    const int64_t wet = (fx.ens_mix < 0 ? 0 : fx.ens_mix) >> 1;
    const int32_t g = tpt_coef(29927);

    for (uint32_t i = 0; i < frames; ++i) {
        s.phase += inc;
        int32_t lfo;
        if (mode == QZE_ENS_VIBRATO) {
            lfo = fx_sine(s.phase);
        } else {
            // Folds the phase into an even ramp of 0..65534 and back, so lfo spans -32767..32767
            // and can be negated for the right channel.
            int32_t t = static_cast<int32_t>((s.phase >> 15) & ~1u);
            if (s.phase & 0x80000000u) t ^= 131070;
            lfo = t - 32767;
        }
        const int32_t d_left = centre + ((lfo * depth) >> 15);
        const int32_t d_right = mode == QZE_ENS_VIBRATO ? d_left : centre + ((-lfo * depth) >> 15);

        const int64_t sl = buf[2 * i];
        s.line_l[s.wpos] = static_cast<int16_t>(sat16(sl));
        const int32_t yl = fx_tpt(s.lp_l, read_line(s.line_l, 511, s.wpos, d_left), g);
        // Vibrato outputs the delayed signal alone, since mixing in the dry one would turn it into
        // a chorus.
        buf[2 * i] = mode == QZE_ENS_VIBRATO ? yl : low32(sl + (((yl - sl) * wet) >> 15));

        const int64_t sr = buf[2 * i + 1];
        s.line_r[s.wpos] = static_cast<int16_t>(sat16(sr));
        const int32_t yr = fx_tpt(s.lp_r, read_line(s.line_r, 511, s.wpos, d_right), g);
        buf[2 * i + 1] = mode == QZE_ENS_VIBRATO ? yr : low32(sr + (((yr - sr) * wet) >> 15));

        s.wpos = (s.wpos + 1) & 511;
    }
}

}  // namespace qze_fx_units
