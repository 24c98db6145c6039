// Envelopes, LFOs, tempo divisions and glide: the per-tick modulators of a voice.

#include "qze.h"
#include "qze_fixed.h"
#include "qze_tables.h"

using namespace qze_fixed;

extern "C" {

// The index is unsigned, so a negative value converted to it also exceeds 12 and falls back to
// entry 8, which is 1/1, one beat. The clamp keeps both reads inside the 13-column table.
void qze_sync_div(unsigned index, uint32_t *num, uint32_t *den) {
    if (index > 12) index = 8;
    *num = qze_sync_beats[0][index];
    *den = qze_sync_beats[1][index];
}

// The phase runs 2^32 per cycle and 2646000 is 60 * 44100, so with 32-frame ticks the 2^29 factor
// fits a tempo counted in 1/256 BPM. At 120 BPM (30720) and index 8 the result is 6233059, about
// 689 ticks or half a second per cycle. The largest den, 8, times 2^29 is 2^32, so the product
// fits 64 bits for every 32-bit tempo. A tempo of 0 gives 0, which qze_lfo_tick takes as free
// running.
uint32_t qze_lfo_sync_inc(unsigned index, uint32_t tempo) {
    uint32_t num = 1;
    uint32_t den = 1;
    qze_sync_div(index, &num, &den);
    return static_cast<uint32_t>((uint64_t{den} * tempo * (uint64_t{1} << 29)) /
                                 (uint64_t{num} * 2646000u));
}

// The level is left alone, so a retriggered envelope climbs from wherever it stands instead of
// clicking to zero. A gate-off in stage 0 is ignored, since an idle envelope has nothing to
// release.
void qze_env_gate(qze_env_state_t *st, const qze_env_t *params, int on) {
    if (on) {
        st->time = 0;
        st->stage = params->delay > 0 ? 1 : 2;
    } else if (st->stage != 0) {
        st->stage = 5;
    }
}

// Stages are 0 idle, 1 delay, 2 attack, 3 decay, 4 sustain, 5 release and 6 the slide from decay
// level to sustain. The level carries 15 fraction bits that the return value drops, so slow
// segments can still move by less than one output unit per tick.
int32_t qze_env_tick(qze_env_state_t *st, const qze_env_t *p) {
    const int32_t sustain = p->sustain < 0 ? 0 : p->sustain * 32768;
    const int32_t attack_level = p->att_level > 0 ? p->att_level * 32768 : (1 << 30);
    // A negative dec_level makes the decay aim straight at the sustain level, and stage 6 is then
    // skipped.
    const int32_t decay_level = p->dec_level >= 0 ? p->dec_level * 32768 : sustain;
    switch (st->stage) {
        case 1:
            st->time += 1;
            if (st->time >= static_cast<uint32_t>(qze_tables::env_ticks_at(p->delay))) {
                st->stage = 2;
                st->time = 0;
            }
            break;
        case 2: {
            int32_t ticks = qze_tables::env_ticks_at(p->attack);
            if (ticks < 1) ticks = 1;  // tables not built: never divide by zero
            int32_t step = attack_level / ticks;
            // A step of at least 1 guarantees that the attack ends however long it is.
            if (step < 2) step = 1;
            // Comparing with the peak less one step prevents overshoot. A retrigger from above the
            // peak also lands in the else branch and drops to the peak at once.
            if (st->level < attack_level - step) {
                st->level += step;
            } else {
                st->level = attack_level;
                st->stage = 3;
            }
            break;
        }
        case 3: {
            // The distance to the decay level is multiplied by a Q30 coefficient, so the curve is
            // exponential and works from above or below. It counts as arrived within 65535, just
            // under two output units, because a pure multiplication would approach without a clear
            // end.
            const int64_t d =
                (int64_t{qze_tables::env_coef_at(p->decay)} * (int64_t{st->level} - decay_level)) >> 30;
            st->level = low32(decay_level + d);
            if (d >= -65535 && d <= 65535) {
                // Looping goes back to the attack from the current level, so sustain is not
                // reached while the flag is set.
                if (p->flags & ENV_LOOP) {
                    st->stage = 2;
                } else {
                    st->level = decay_level;
                    st->stage = decay_level != sustain ? 6 : 4;
                }
            }
            break;
        }
        case 4:
            // Sustain is read from the patch on each tick, so an edit is heard on held notes
            // without a ramp.
            st->level = sustain;
            break;
        case 5:
            st->level = low32((int64_t{st->level} * qze_tables::env_coef_at(p->release)) >> 30);
            // Reaching stage 0 matters beyond this envelope: voice_tick frees the voice when its
            // fourth envelope gets there.
            if (st->level <= 65535) {
                st->level = 0;
                st->stage = 0;
            }
            break;
        case 6: {
            const int64_t d =
                (int64_t{qze_tables::env_coef_at(p->sust_time)} * (int64_t{st->level} - sustain)) >> 30;
            st->level = low32(sustain + d);
            if (d >= -65535 && d <= 65535) {
                st->level = sustain;
                st->stage = 4;
            }
            break;
        }
        default:
            st->level = 0;
            break;
    }
    return st->level >> 15;
}

void qze_lfo_restart(qze_lfo_state_t *st, const qze_lfo_t *p) {
    const uint8_t lo = p->loop_start & 15;
    const uint8_t hi = p->loop_end & 15;
    // Starting at the smaller of the two loop points lets them be stored in either order.
    st->step = lo < hi ? lo : hi;
    st->glided = p->step_level[st->step] * 258;
    // The start phase 0 to 32767 covers one cycle: 16384 << 17 is 2^31, half way.
    st->phase = p->phase >= 0 ? static_cast<uint32_t>(p->phase) << 17 : 0;
    // Xorshift maps zero to zero, so a zero state would hold the same random value for good.
    if (st->rng == 0) st->rng = 0x9E3779B9u;
    st->rng = xorshift32(st->rng);
    st->held = static_cast<int32_t>(st->rng >> 17) * 2 - 32768;
}

int32_t qze_lfo_tick(qze_lfo_state_t *st, const qze_lfo_t *p, int32_t rate_offset,
                     uint32_t sync_inc) {
    uint32_t inc = sync_inc;
    // A sync_inc of 0 selects the free-running rate, where the offset is added before the table
    // lookup and the sum is clamped to the table's range.
    if (inc == 0) {
        const int64_t rate = int64_t{p->rate} + rate_offset;
        inc = qze_tables::lfo_inc_at(clamp32(rate, 0, 32767));
    } else if (rate_offset != 0) {
        // A synced LFO keeps its division as the base and moves by the same ratio a free one
        // would for the offset: 2000^(offset/32768), read from the rate table around its middle.
        const int32_t moved = clamp32(int64_t{16384} + rate_offset, 0, 32767);
        const uint64_t scaled = uint64_t{sync_inc} * qze_tables::lfo_inc_at(moved) / qze_tables::lfo_inc_at(16384);
        // The lower limit of 1 keeps a heavily slowed LFO moving, and the upper one stops the
        // narrowing cast from wrapping a fast one to a slow rate.
        inc = scaled > 0xFFFFFFFFu ? 0xFFFFFFFFu : (scaled == 0 ? 1u : static_cast<uint32_t>(scaled));
    }
    const uint32_t old = st->phase;
    st->phase = old + inc;
    // The phase wraps modulo 2^32, and as one increment is below a full cycle, a smaller new value
    // means exactly one wrap.
    const bool wrapped = st->phase < old;
    const uint32_t ph = st->phase;
    const bool unipolar = (p->flags & LFO_UNIPOLAR) != 0;

    int32_t value = 0;
    switch (p->wave) {
        case QZE_WAVE_TRI: {
            // The quarter-cycle shift makes the triangle start at zero and rise: phase 0 gives h =
            // 16384 and value 0, phase 2^30 gives 32767, phase 2^31 gives -1.
            const uint32_t e = ph + (1u << 30);
            const int32_t h = static_cast<int32_t>(e >> 16);
            value = e < 0x80000000u ? 2 * h - 32768 : 98303 - 2 * h;
            break;
        }
        case QZE_WAVE_SAW_UP: value = static_cast<int32_t>(ph >> 16) - 32768; break;
        case QZE_WAVE_SAW_DOWN: value = 32767 - static_cast<int32_t>(ph >> 16); break;
        case QZE_WAVE_SQUARE: value = ph < 0x80000000u ? 32767 : -32768; break;
        case QZE_WAVE_SH:
            if (wrapped) {
                if (st->rng == 0) st->rng = 1;
                st->rng = xorshift32(st->rng);
                st->held = static_cast<int32_t>(st->rng >> 16) - 32768;
            }
            value = st->held;
            break;
        case QZE_WAVE_PERFORMER:
        case QZE_WAVE_STEPPER: {
            if (wrapped) {
                const uint8_t a = p->loop_start & 15;
                const uint8_t b = p->loop_end & 15;
                const uint8_t lo = a < b ? a : b;
                const uint8_t hi = a < b ? b : a;
                // A step outside the loop, as after an edit of the loop points, returns to the
                // start. With points 3 and 5 the order is 3, 4, 5, 3.
                st->step = (st->step < lo || st->step >= hi) ? lo : static_cast<uint8_t>(st->step + 1);
            }
            const unsigned step = st->step & 15u;
            const int32_t level = p->step_level[step];
            if (p->wave == QZE_WAVE_PERFORMER) {
                unsigned shape = p->step_shape[step];
                if (shape >= static_cast<unsigned>(qze_tables::kShapes)) shape = 0;
                const int16_t *row = qze_tables::shapes[shape];
                // The top six bits pick one of 64 segments and the next ten interpolate. Reading
                // row[i + 1] means a row needs 65 entries.
                const uint32_t i = ph >> 26;
                const int32_t f = static_cast<int32_t>((ph >> 16) & 1023);
                const int32_t v = row[i] + (((row[i + 1] - row[i]) * f) >> 10);
                value = v * level / 127;
            } else {
                const int32_t target = level * 258;
                // This is the share of the gap covered per tick: glide 0 gives 32767, nearly all
                // of it, and glide 32767 gives 1024, one part in 32.
                const int32_t k = p->glide < 0 ? 32767 : 32767 - ((p->glide * 31) >> 5);
                st->glided = low32(st->glided + ((int64_t{target - st->glided} * k) >> 15));
                value = st->glided;
            }
            if (value > 32767) value = 32767;
            // Step waves are cut at zero when unipolar and return early, so a step level of 0
            // stays 0 instead of being shifted to mid-scale as the waves below are.
            if (value < (unipolar ? 0 : -32768)) value = unipolar ? 0 : -32768;
            return value;
        }
        default:
            value = qze_tables::sine_at(ph);
            break;
    }
    value = clamp32(value, -32768, 32767);
    if (unipolar) value = (value + 32768) >> 1;
    return value;
}

// Without glide the pitch jumps to the target, unless slide is set, which then uses a fixed time
// of its own. Slide is cleared on arrival, so it lasts for one transition.
void qze_glide_tick(qze_voice_t *v, int16_t glide) {
    if (v->pitch == v->target) {
        v->slide = 0;
        return;
    }
    int32_t x = glide;
    if (x == 0) {
        if (!v->slide) {
            v->pitch = v->target;
            return;
        }
        x = 14256;
    }
    // The remaining distance shrinks toward zero from either side. (A floor shift would hold an
    // upward glide below its note for good, up to 1 / (1 - c) units short.)
    const int64_t c = qze_tables::env_coef_at(x);
    const int64_t gap = int64_t{v->pitch} - v->target;
    // With c at three quarters of 2^30 and a gap of -100, d is -75, leaving the pitch 75 below the
    // target. The next line snaps the last three units so the glide finishes.
    int64_t d = gap >= 0 ? (c * gap) >> 30 : -((c * -gap) >> 30);
    if (d >= -3 && d <= 3) d = 0;
    v->pitch = low32(v->target + d);
    if (d == 0) v->slide = 0;
}

}  // extern "C"
