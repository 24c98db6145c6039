// The block render: per 32-frame tick each sounding voice steps its modulators, sums the
// modulation matrix and sets up its oscillators, noise and filters; per frame it reads the
// oscillators, filters the two inputs and pans the voice into the bus. Then master gain, the
// effects chain and the soft limiter. Integer arithmetic only, no allocation, no library calls.

#include <cstring>

#include "qze.h"
#include "qze_filter.h"
#include "qze_fixed.h"
#include "qze_limit.h"
#include "qze_tables.h"

using namespace qze_fixed;
namespace tables = qze_tables;

namespace {

// A breakpoint at half a cycle maps the phase onto itself, so read_osc can skip the warp
// arithmetic.
constexpr uint32_t kNoWarp = 0x80000000u;
// Oscillator indexes run from 0 to 2, so -1 fails each comparison in the frame loop.
constexpr int kNoTarget = -1;

// What the frame loop needs of one oscillator for the current tick.
struct OscPlan {
    bool on;
    uint32_t inc;
    int32_t amp;
    int32_t route;
    // Table size level chosen from the increment; it fixes shift, mask and the offset of both
    // frame pointers, so these must change together.
    int level;
    int shift;      // 32 - log2 of the level's size
    uint32_t mask;  // level size - 1
    unsigned table;
    const int16_t *lower;  // frame k at the level
    const int16_t *upper;  // frame k + 1 at the level
    int32_t pf;            // position fraction between the two frames
    // The phase at which the first half of the wave ends; u1 and u2 are the Q16 slopes on either
    // side of it.
    uint32_t bp;
    uint32_t u1, u2;
};

// Built by voice_tick and read by voice_frames within the same tick. Nothing in it survives, so
// lasting state belongs in the voice.
struct VoicePlan {
    OscPlan osc[3];
    bool mod_runs;
    int ring_target;
    int pm_target;
    int pos_target;
    int32_t f1_mix_scaled;  // (f1_mix * (32767 - serial)) >> 15
};

// Each doubling of the increment from 2^24 up moves one level on, to at most 7. A 440 Hz tone at
// 44100 Hz has an increment of about 42.9 million, between 2^25 and 2^26, and gets level 2.
int mip_level(uint32_t inc) {
    int level = 0;
    while (level < 7 && inc >= (uint32_t{1} << (24 + level))) ++level;
    return level;
}

// The level must be set first, as it gives the offset. Positions 0 to 32767 spread over seven gaps
// between eight frames, so k is at most 6 and k + 1 stays in range. Position 14043 gives 98301,
// which is k = 2 with fraction 32765, almost exactly frame 3.
void set_frames(OscPlan &o, int32_t pos) {
    const int32_t scaled = pos * 7;
    const unsigned k = static_cast<unsigned>(scaled >> 15);
    o.pf = scaled & 0x7FFF;
    const int offset = tables::kLevelOffset[o.level];
    o.lower = tables::wave_frame(o.table, k) + offset;
    o.upper = tables::wave_frame(o.table, k + 1) + offset;
}

// The patch counts oscillators from 1 with 0 for none. A zero depth also counts as none, which
// saves running the modulation oscillator for nothing.
int target_of(uint8_t osc, int16_t depth) { return (osc != 0 && depth != 0) ? osc - 1 : kNoTarget; }

int32_t pan_gain(uint32_t phase) { return tables::sine_at(phase); }

// The voice tick: modulators, matrix, glide, oscillator, noise and filter set-up, gain and pan.
void voice_tick(qze_engine_t *e, qze_voice_t &v, VoicePlan &plan) {
    const qze_patch_t &p = e->patch;
    // Sources and destinations are numbered from 1 to 24, so slot 0 goes unused and stands for no
    // connection.
    int32_t S[25] = {};
    int32_t D[25] = {};

    for (int k = 0; k < 4; ++k) S[1 + k] = qze_env_tick(&v.env[k], &p.env[k]);
    for (int k = 0; k < 4; ++k) {
        const uint32_t sync = (p.lfo[k].flags & LFO_SYNC) ? qze_lfo_sync_inc(p.lfo[k].sync_div, e->tempo) : 0;
        // LFO 1 and 2 take the rate destinations the matrix summed in the voice's previous tick.
        const int32_t rate_offset = k < 2 ? v.lfo_rate_mod[k] : 0;
        S[5 + k] = qze_lfo_tick(&v.lfo[k], &p.lfo[k], rate_offset, sync);
    }
    S[9] = v.velocity * 258;
    S[10] = (v.note - 60) * 512;
    S[11] = e->mod_wheel;
    S[12] = e->bend;
    S[13] = e->aftertouch;
    for (int i = 0; i < 8; ++i) S[14 + i] = e->macro[i];
    S[22] = v.random;
    S[23] = 32767;
    S[24] = v.osc3_value;

    for (const qze_mod_t &m : p.mod) {
        // Slots without a source or destination are skipped, and the same test keeps both array
        // indexes in bounds.
        if (m.src < 1 || m.src > 24 || m.dst < 1 || m.dst > 24) continue;
        D[m.dst] = low32(int64_t{D[m.dst]} + ((int64_t{m.amount} * S[m.src]) >> 15));
    }
    // The LFOs have already run in this tick because they are matrix sources, so their rate
    // modulation has to wait one tick.
    v.lfo_rate_mod[0] = D[QZE_DST_LFO1_RATE];
    v.lfo_rate_mod[1] = D[QZE_DST_LFO2_RATE];

    // The glide must move before the keyboard pitch is read below, or the oscillators would lag it
    // by a tick.
    qze_glide_tick(&v, p.glide);

    // Pitches.
    // Pitch destinations count half a unit per matrix unit, halved with rounding: the matrix's
    // floor shifts and a floor halving would together hold a vibrato half a pitch unit (about 0.2
    // cents) flat on average.
    const int32_t pitch_mod = low32((int64_t{D[1]} + 1) >> 1);
    // Pitch has 256 units per semitone. With a bend range of 2, a bend of 16384 adds 32768 >> 7 =
    // 256, one semitone.
    const int32_t keyboard = low32(int64_t{v.pitch} + pitch_mod + ((int64_t{p.bend_range} * e->bend) >> 7));
    // Oscillators with the OSC_LO flag use this in place of the keyboard pitch: 24 semitones below
    // zero pitch, following neither note, glide nor bend, but still the shared pitch modulation.
    const int32_t low_range = pitch_mod - 6144;
    v.mod_inc = tables::pitch_to_inc(low32(int64_t{keyboard} + p.modosc.semis * 256));

    for (int n = 0; n < 3; ++n) {
        const qze_osc_t &o = p.osc[n];
        OscPlan &op = plan.osc[n];
        if (o.drift <= 0) {
            v.drift[n] = 0;
            v.drift_target[n] = 0;
        } else {
            const int32_t target = v.drift_target[n];
            const int32_t gap = target - v.drift[n];
            // The wander creeps one step per tick and draws a new goal once it is within a step of
            // the old one. At drift 127, z is 31 and the goal lies within 1984 either way, which
            // after the shift by 6 is 31 pitch units, about 12 cents.
            if (gap >= -1 && gap <= 1) {
                const uint32_t z = static_cast<uint32_t>(o.drift * 31 / 127);
                e->rng = xorshift32(e->rng);
                v.drift_target[n] = static_cast<int32_t>(e->rng % (128 * z + 1)) - static_cast<int32_t>(64 * z);
            }
            if (v.drift[n] < target) v.drift[n] += 1;
            else if (v.drift[n] > target) v.drift[n] -= 1;
        }
        // The wander is rounded to the nearest pitch unit: a floor shift would hold every drifting
        // oscillator half a unit (about 0.2 cents) flat on average.
        const int64_t pitch = ((v.drift[n] + 32) >> 6) + o.semis * 256 + (o.fine * 256 / 100) +
                              ((int64_t{D[2 + n]} + 1) >> 1) + ((o.flags & OSC_LO) ? low_range : keyboard);
        v.inc[n] = tables::pitch_to_inc(clamp32(pitch, INT32_MIN, INT32_MAX));
        v.pos[n] = clamp32(int64_t{o.position} + D[5 + n], 0, 32767);
        // Warp moves the breakpoint from half a cycle down toward 5 percent: 16384 puts it near
        // 27.5 percent. The fixed value for larger sums equals the result at 32767, so there is no
        // jump. The breakpoint does not reach 0, which the division for u1 relies on.
        const int64_t w = int64_t{o.warp} + D[8 + n];
        if (w < 0)
            v.warp_bp[n] = kNoWarp;
        else if (w > 32767)
            v.warp_bp[n] = 0x0CCE0000u;
        else
            v.warp_bp[n] = kNoWarp - (static_cast<uint32_t>(w * 58982) & 0x7FFF0000u);
        // A switched-off oscillator is expressed as zero amplitude, which also clears its on mark
        // so the frame loop passes over it.
        v.amp[n] = (o.flags & OSC_ON) ? clamp32(int64_t{o.amp} + D[11 + n], 0, 32767) : 0;

        op.on = v.amp[n] != 0;
        op.inc = v.inc[n];
        op.amp = v.amp[n];
        op.route = o.route;
        op.table = o.table;
        op.level = mip_level(v.inc[n]);
        op.shift = 32 - tables::kLevelLog2[op.level];
        op.mask = static_cast<uint32_t>(tables::kLevelSize[op.level] - 1);
        set_frames(op, v.pos[n]);
        op.bp = v.warp_bp[n];
        // With these slopes the part below the breakpoint stretches or shrinks to the first half
        // of the wave and the rest to the second half. At 2^31 both would be 2^16, a factor of
        // one.
        op.u1 = static_cast<uint32_t>((uint64_t{1} << 47) / op.bp);
        op.u2 = static_cast<uint32_t>((uint64_t{1} << 47) / ((uint64_t{1} << 32) - op.bp));
    }
    // Oscillator 3 runs on while silent, for the OSC3 source of the next tick.
    if (v.amp[2] == 0) v.phase[2] += 32 * v.inc[2];
    {
        const int32_t position = p.osc[2].position < 0 ? 0 : p.osc[2].position;
        const int16_t *frame = tables::wave_frame(p.osc[2].table, static_cast<unsigned>((position * 7) >> 15));
        // The top three phase bits pick one of eight entries at level 5. It is a coarse reading on
        // purpose of a control source: no interpolation, warp or position modulation enters it.
        v.osc3_value = frame[tables::kLevelOffset[5] + (v.phase[2] >> 29)];
    }
    plan.ring_target = target_of(p.modosc.rm_osc, p.modosc.rm);
    plan.pm_target = target_of(p.modosc.pm_osc, p.modosc.pm);
    plan.pos_target = target_of(p.modosc.pos_osc, p.modosc.pos);
    plan.mod_runs = plan.ring_target != kNoTarget || plan.pm_target != kNoTarget || plan.pos_target != kNoTarget;

    // Noise.
    v.noise_amp = clamp32(int64_t{p.noise.amp} + D[14], 0, 32767);
    // Higher colour values lower the coefficient and darken the noise. The floor of 767 keeps the
    // lowpass moving.
    v.noise_coef = p.noise.color < 0 ? 32767 : (p.noise.color > 32000 ? 767 : 32767 - p.noise.color);

    // Filters.
    for (int n = 0; n < 2; ++n) {
        const qze_filt_t &f = p.filt[n];
        if (f.type == QZE_FILTER_OFF) continue;
        // Key tracking pivots on note 48, where 48 * 256 - 12288 is 0. The cutoff range is
        // stretched by 34816 / 32768 to span 136 semitones in the same 256-per-semitone units.
        const int64_t x = ((int64_t{v.note} * 256 - 12288) * f.keytrack >> 15) +
                          (((int64_t{f.cutoff} + D[15 + n]) * 34816) >> 15);
        const int32_t X = clamp32(x, -(1 << 24), 1 << 24);
        const int32_t Y = clamp32(int64_t{f.res} + D[17 + n], INT32_MIN, INT32_MAX);
        switch (f.type) {
            // The four-pole lowpass is two stages in a row. The first has a fixed resonance and
            // the second takes the patch's, so the resonance setting acts on one stage.
            case QZE_FILTER_LP4:
                qze_voice_svf_setup(&v.svf_coef[2 * n], QZE_FILTER_LP2, X, 9000);
                qze_voice_svf_setup(&v.svf_coef[2 * n + 1], QZE_FILTER_LP2, X, Y);
                break;
            case QZE_FILTER_LADDER: qze_voice_ladder_setup(&v.ladder_coef[n], X, Y); break;
            case QZE_FILTER_ACID: qze_voice_acid_setup(&v.ladder_coef[n], X, Y); break;
            case QZE_FILTER_BP:
            case QZE_FILTER_HP:
            case QZE_FILTER_NOTCH: qze_voice_svf_setup(&v.svf_coef[2 * n], f.type, X, Y); break;
            default: qze_voice_svf_setup(&v.svf_coef[2 * n], QZE_FILTER_LP2, X, Y); break;
        }
    }
    v.serial = clamp32(int64_t{p.serpar} + D[19], 0, 32767);
    v.drive_mod = D[20];
    // What filter 1 sends on to filter 2 is taken from its direct output: at full serial this
    // share is 0, and at 0 it is the whole f1_mix.
    plan.f1_mix_scaled = low32((int64_t{p.f1_mix} * (32767 - v.serial)) >> 15);

    // Gain: velocity, the loudness envelope and the AMP destination.
    v.gain_prev = v.gain;
    const int64_t vel = v.velocity * 258;
    const int64_t sens = p.vel_sens * 258;
    // Sensitivity 0 ignores velocity. At sensitivity 64 and velocity 64 both scale to 16512, and
    // the factor is 32767 - 16512 + 8320 = 24575, about three quarters.
    const int64_t vel_factor = 32767 - sens + ((vel * sens) >> 15);
    // The AMP destination multiplies: a sum of 0 leaves the gain as it is, the lowest silences it
    // and the highest about doubles it.
    const int64_t m = D[21] < -32767 ? 0 : (D[21] > 32768 ? 32768 : D[21]) + 32767;
    v.gain = low32((((vel_factor * S[4]) >> 15) * m) >> 15);

    // Constant-power pan.
    const int32_t pan = clamp32(D[22], -32768, 32767);
    // Pan becomes an angle within an eighth of a cycle either side of centre. Hard left puts the
    // left sine at its peak and the right at zero; in the middle both are at 45 degrees, so the
    // summed power stays even.
    const uint32_t base = static_cast<uint32_t>(pan) * 16384u;
    v.pan_l = pan_gain(base + 3u * (1u << 29));
    v.pan_r = pan_gain(base + (1u << 29));

    // The voice is marked free, yet qze_render still plays this tick, in which the gain ramps from
    // its last value to zero.
    if (v.env[3].stage == 0) v.active = 0;
}

// Reads one oscillator at read phase r from a pair of frames.
inline int32_t read_osc(const OscPlan &o, const int16_t *lower, const int16_t *upper, int32_t pf, uint32_t r) {
    if (o.bp != kNoWarp) {
        if (r < o.bp)
            r = static_cast<uint32_t>((uint64_t{r} * o.u1) >> 16);
        else
            r = static_cast<uint32_t>((((uint64_t{r - o.bp}) * o.u2) >> 16) + 0x80000000u);
    }
    // The high bits give the sample and the 15 bits below them the fraction. The mask joins the
    // last sample to the first, so the cycle closes smoothly.
    const uint32_t i = r >> o.shift;
    const uint32_t j = (i + 1) & o.mask;
    const int64_t fr = (r >> (o.shift - 15)) & 0x7FFF;
    const int64_t a = lower[i] + (((int64_t{lower[j]} - lower[i]) * fr) >> 15);
    const int64_t b = upper[i] + (((int64_t{upper[j]} - upper[i]) * fr) >> 15);
    return low32(a + (((b - a) * pf) >> 15));
}

void voice_frames(qze_engine_t *e, qze_voice_t &v, const VoicePlan &plan, int32_t *bus) {
    const qze_patch_t &p = e->patch;
    // The division drops a remainder of at most 31 units. It does not build up, because the next
    // tick starts from the exact gain.
    const int32_t step = (v.gain - v.gain_prev) / 32;
    int32_t g = v.gain_prev;
    const int type1 = p.filt[0].type;
    const int type2 = p.filt[1].type;
    for (int f = 0; f < QZE_TICK; ++f) {
        g += step;
        int32_t h = 0;
        if (plan.mod_runs) {
            v.mod_phase += v.mod_inc;
            h = tables::sine_at(v.mod_phase);
        }
        int64_t in1 = 0;
        int64_t in2 = 0;
        for (int n = 0; n < 3; ++n) {
            const OscPlan &o = plan.osc[n];
            if (!o.on) continue;
            v.phase[n] += o.inc;
            uint32_t r = v.phase[n];
            // The offset goes to a copy of the phase, so the pitch does not drift. A depth of
            // 16384 at the sine's peak shifts by about 2^31, half a cycle.
            if (n == plan.pm_target) r += static_cast<uint32_t>(int64_t{p.modosc.pm} * h * 4);
            int32_t x;
            if (n == plan.pos_target) {
                // Position modulation runs per frame, so the frame pair prepared in the plan
                // cannot be used and is worked out again by the arithmetic of set_frames.
                const int32_t pos = clamp32(int64_t{v.pos[n]} + ((int64_t{p.modosc.pos} * h) >> 15), 0, 32767);
                const int32_t scaled = pos * 7;
                const unsigned k = static_cast<unsigned>(scaled >> 15);
                const int offset = tables::kLevelOffset[o.level];
                x = read_osc(o, tables::wave_frame(o.table, k) + offset, tables::wave_frame(o.table, k + 1) + offset,
                             scaled & 0x7FFF, r);
            } else {
                x = read_osc(o, o.lower, o.upper, o.pf, r);
            }
            int64_t s = (int64_t{x} * o.amp) >> 15;
            if (n == plan.ring_target) {
                const int64_t rm = p.modosc.rm;
                // A crossfade between the plain signal and its product with the sine: depth 16384
                // gives about half of each.
                s = ((rm * ((s * h) >> 15)) >> 15) + (((32767 - rm) * s) >> 15);
            }
            // Route sends a share to filter 2 and the remainder to filter 1. Subtracting q keeps
            // the two parts summing to s exactly, whatever the rounding.
            const int64_t q = (int64_t{o.route} * s) >> 15;
            in1 += s - q;
            in2 += q;
        }
        if (v.noise_amp != 0) {
            v.noise_rng = xorshift32(v.noise_rng);
            const int64_t w = static_cast<int64_t>(v.noise_rng >> 16) - 32768;
            v.noise_lp = low32(v.noise_lp + (((w - v.noise_lp) * v.noise_coef) >> 15));
            const int64_t y = (int64_t{v.noise_amp} * v.noise_lp) >> 15;
            const int64_t q = (int64_t{p.noise.route} * y) >> 15;
            in1 += y - q;
            in2 += q;
        }

        int32_t y1 = low32(in1);
        if (type1 != QZE_FILTER_OFF) {
            y1 = qze_filter::drive(y1, p.filt[0].drive);
            if (type1 == QZE_FILTER_LADDER || type1 == QZE_FILTER_ACID) {
                y1 = qze_filter::ladder(v.ladder[0], v.ladder_coef[0], y1);
            } else {
                y1 = qze_filter::svf(v.svf[0], v.svf_coef[0], y1);
                if (type1 == QZE_FILTER_LP4) y1 = qze_filter::svf(v.svf[1], v.svf_coef[1], y1);
            }
        }
        // Filter 2 needs filter 1's finished output for the serial path, so the order of the two
        // blocks is fixed. A filter that is off passes its input through unchanged.
        int32_t y2 = low32(in2 + ((int64_t{v.serial} * y1) >> 15));
        if (type2 != QZE_FILTER_OFF) {
            y2 = qze_filter::drive(y2, p.filt[1].drive);
            if (type2 == QZE_FILTER_LADDER || type2 == QZE_FILTER_ACID) {
                y2 = qze_filter::ladder(v.ladder[1], v.ladder_coef[1], y2);
            } else {
                y2 = qze_filter::svf(v.svf[2], v.svf_coef[2], y2);
                if (type2 == QZE_FILTER_LP4) y2 = qze_filter::svf(v.svf[3], v.svf_coef[3], y2);
            }
        }
        int64_t o = ((int64_t{plan.f1_mix_scaled} * y1) >> 15) + ((int64_t{p.f2_mix} * y2) >> 15);
        o = (o * g) >> 15;
        // Voices add into an interleaved bus shared by all of them, which is why qze_render clears
        // the mix before the first tick.
        bus[2 * f] = low32(bus[2 * f] + ((int64_t{v.pan_l} * o) >> 15));
        bus[2 * f + 1] = low32(bus[2 * f + 1] + ((int64_t{v.pan_r} * o) >> 15));
    }
}

}  // namespace

extern "C" {

// Voices are rendered tick by tick rather than each for the whole block, so sequencer notes can
// start at any tick. The output is interleaved left and right.
void qze_render(qze_engine_t *e, int32_t out[256]) {
    std::memset(e->mix, 0, sizeof e->mix);
    for (int t = 0; t < QZE_BLOCK / QZE_TICK; ++t) {
        // An attached step sequencer plays its notes before the tick's voices.
        if (e->seq != nullptr) qze_seq_tick(e->seq, e);
        int32_t *bus = e->mix + 2 * QZE_TICK * t;
        for (qze_voice_t &v : e->voice) {
            if (!v.active) continue;
            VoicePlan plan;
            voice_tick(e, v, plan);
            voice_frames(e, v, plan, bus);
        }
    }

    const int64_t master = e->patch.master;
    // The shift by 13 makes a master of 8192 unity gain.
    for (int32_t &x : e->mix) x = low32((int64_t{x} * master) >> 13);

    // Drive modulation goes into a copy, so the stored patch keeps its own setting and the offset
    // cannot pile up from block to block.
    qze_fx_t fx = e->patch.fx;
    // The effects are shared by all voices, so one must supply the drive modulation: the active
    // voice started last. A voice freed during this block no longer counts.
    const qze_voice_t *newest = nullptr;
    for (const qze_voice_t &v : e->voice)
        if (v.active && (newest == nullptr || v.start_order > newest->start_order)) newest = &v;
    if (newest != nullptr && newest->drive_mod != 0)
        fx.tape_drive = static_cast<int16_t>(clamp32(int64_t{fx.tape_drive} + newest->drive_mod, 0, 32767));
    // The chain runs even when no voice is active, so echoes and reverb can ring out.
    qze_fx_process(e->fx, &fx, e->mix, QZE_BLOCK);

    for (int i = 0; i < 2 * QZE_BLOCK; ++i) out[i] = qze_limit::soft_limit(e->mix[i]);
}

}  // extern "C"
