// The engine instance: creation, patch and tempo, note handling, MIDI and the voice meter.
// Everything here is constant-time over at most 16 voices and 16 held keys, with no allocation.

#include <cstring>

#include "qze.h"
#include "qze_fixed.h"

using namespace qze_fixed;

namespace {

// Rounds up to a multiple of 16: 1 and 16 give 16, 17 gives 32.
constexpr size_t round16(size_t n) { return (n + 15) & ~size_t{15}; }

// An xorshift generator cannot leave zero, so the nonzero seed from qze_init is required.
uint32_t draw(qze_engine_t *e) {
    e->rng = xorshift32(e->rng);
    return e->rng;
}

// Starts the release only. The voice stays active, so it still counts in qze_active_voices and can
// be found by note_on_poly.
void release_voice(qze_engine_t *e, qze_voice_t &v) {
    v.gate = 0;
    for (int k = 0; k < 4; ++k) qze_env_gate(&v.env[k], &e->patch.env[k], 0);
}

bool mono_mode(const qze_engine_t *e) { return e->patch.voice_mode != QZE_POLY; }

// Closes the gap in order, so the last entry remains the most recently pressed key. An absent note
// changes nothing.
void stack_remove(qze_engine_t *e, uint8_t note) {
    for (int i = 0; i < e->note_count; ++i) {
        if (e->note_stack[i] != note) continue;
        for (int j = i; j + 1 < e->note_count; ++j) e->note_stack[j] = e->note_stack[j + 1];
        e->note_count -= 1;
        return;
    }
}

void stack_push(qze_engine_t *e, uint8_t note) {
    // A full stack forgets its oldest key to make room for the new one.
    if (e->note_count >= 16) {
        for (int j = 0; j + 1 < 16; ++j) e->note_stack[j] = e->note_stack[j + 1];
        e->note_count = 15;
    }
    e->note_stack[e->note_count] = note;
    e->note_count += 1;
}

void note_on_poly(qze_engine_t *e, uint8_t note, int velocity) {
    const int n = e->patch.max_voices;
    int chosen = -1;
    // The first match wins, in this order: a voice already on this note, an idle voice, the oldest
    // voice that is neither gated nor held by the pedal, then the oldest of all. Only the first
    // max_voices voices are considered.
    for (int i = 0; i < n && chosen < 0; ++i)
        if (e->voice[i].active && e->voice[i].note == note) chosen = i;
    for (int i = 0; i < n && chosen < 0; ++i)
        if (!e->voice[i].active) chosen = i;
    if (chosen < 0) {
        for (int i = 0; i < n; ++i) {
            const qze_voice_t &v = e->voice[i];
            if (v.gate || v.pedal_held) continue;
            if (chosen < 0 || v.start_order < e->voice[chosen].start_order) chosen = i;
        }
    }
    if (chosen < 0) {
        chosen = 0;
        for (int i = 1; i < n; ++i)
            if (e->voice[i].start_order < e->voice[chosen].start_order) chosen = i;
    }
    qze_voice_start(e, chosen, note, velocity);
}

void note_on_mono(qze_engine_t *e, uint8_t note, int velocity) {
    stack_remove(e, note);
    stack_push(e, note);
    qze_voice_t &v = e->voice[0];
    // A legato note over a held one changes only the pitch; envelopes, LFOs, phases and velocity
    // carry on. With glide on, pitch is left where it is and only the target moves.
    if (e->patch.voice_mode == QZE_LEGATO && v.active && v.gate) {
        v.note = note;
        v.target = note * 256;
        if (e->patch.glide == 0) v.pitch = v.target;
        e->last_pitch = note * 256;
        return;
    }
    qze_voice_start(e, 0, note, velocity);
}

}  // namespace

extern "C" {

// The effects state lives in the same block, directly after the rounded engine, so the caller's
// buffer must have at least this many bytes. qze_init has to use the same rounding.
size_t qze_state_size(void) { return round16(sizeof(qze_engine_t)) + qze_fx_state_size(); }

void qze_init(qze_engine_t *e) {
    std::memset(e, 0, sizeof *e);
    // This points into the block itself, so the state cannot be moved to another address by
    // copying bytes.
    e->fx = reinterpret_cast<qze_fx_state_t *>(reinterpret_cast<unsigned char *>(e) +
                                               round16(sizeof(qze_engine_t)));
    qze_fx_state_init(e->fx);
    e->rng = 0x01234567u;
    e->tempo = 30720;
    // Pitches are note x 256, so this is note 60, the starting point of a first note with glide.
    e->last_pitch = 15360;
    qze_patch_t init;
    qze_patch_init(&init);
    qze_set_patch(e, &init);
}

void qze_set_patch(qze_engine_t *e, const qze_patch_t *p) {
    int16_t before[8];
    // The old macros must be saved before the copy replaces them. memmove allows p to overlap the
    // engine's own patch.
    std::memcpy(before, e->patch.macro, sizeof before);
    std::memmove(&e->patch, p, sizeof e->patch);
    if (e->patch.max_voices == 0 || e->patch.max_voices > 16) e->patch.max_voices = 16;
    // Only macros whose patch value changed overwrite the live ones, so a macro moved by MIDI
    // survives an edit elsewhere in the patch. After qze_init's memset macros_loaded is 0, so the
    // first call loads all eight.
    for (int i = 0; i < 8; ++i)
        if (!e->macros_loaded || e->patch.macro[i] != before[i]) e->macro[i] = e->patch.macro[i];
    e->macros_loaded = 1;
}

void qze_set_tempo(qze_engine_t *e, uint32_t tempo) {
    if (tempo <= QZE_TEMPO_MIN) tempo = QZE_TEMPO_MIN;
    if (tempo >= QZE_TEMPO_MAX) tempo = QZE_TEMPO_MAX;
    e->tempo = tempo;
    qze_fx_set_tempo(e->fx, tempo);
}

// A voice that is still active is retriggered and keeps its running state where it can; an idle
// one is set up from scratch.
void qze_voice_start(qze_engine_t *e, int index, int note, int velocity) {
    qze_voice_t &v = e->voice[index & 15];
    const qze_patch_t &p = e->patch;
    const bool sounding = v.active != 0;
    v.note = static_cast<uint8_t>(note & 127);
    v.velocity = static_cast<uint8_t>(velocity < 1 ? 1 : (velocity > 127 ? 127 : velocity));
    v.gate = 1;
    v.pedal_held = 0;
    v.slide = 0;
    e->start_counter += 1;
    v.start_order = e->start_counter;

    v.target = v.note * 256;
    // With glide, a sounding voice continues from its current pitch, while a fresh one starts at
    // the last note's pitch.
    if (p.glide == 0)
        v.pitch = v.target;
    else if (!sounding)
        v.pitch = e->last_pitch;

    v.random = static_cast<int32_t>(draw(e) >> 17);

    if (sounding) {
        // Phases without OSC_RESET run on, as a jump in a sounding oscillator would be heard as a
        // click.
        for (int k = 0; k < 3; ++k)
            if (p.osc[k].flags & OSC_RESET) v.phase[k] = 0;
        for (int k = 0; k < 4; ++k) {
            if (!(p.lfo[k].flags & LFO_KEYSYNC)) continue;
            v.lfo[k].rng = draw(e) | 1u;
            qze_lfo_restart(&v.lfo[k], &p.lfo[k]);
        }
    } else {
        // Fresh voices get random phases unless reset is set, and all their LFOs restart whether
        // key-synced or not. The | 1 keeps each seed from being zero.
        for (int k = 0; k < 3; ++k) v.phase[k] = (p.osc[k].flags & OSC_RESET) ? 0 : draw(e);
        for (int k = 0; k < 4; ++k) {
            v.lfo[k].rng = draw(e) | 1u;
            qze_lfo_restart(&v.lfo[k], &p.lfo[k]);
        }
        // The render's filter and smoothing memories start from silence.
        std::memset(v.svf, 0, sizeof v.svf);
        std::memset(v.ladder, 0, sizeof v.ladder);
        v.noise_lp = 0;
        v.gain_prev = 0;
        v.gain = 0;
        v.lfo_rate_mod[0] = 0;
        v.lfo_rate_mod[1] = 0;
        v.noise_rng = draw(e) | 1u;
    }
    for (int k = 0; k < 4; ++k) qze_env_gate(&v.env[k], &p.env[k], 1);
    v.active = 1;
    e->last_pitch = v.target;
}

void qze_note_on(qze_engine_t *e, int note, int velocity) {
    // Velocity 0 counts as a release, as in MIDI. Only the low byte is used, so 256 also releases
    // and 200 plays as 127.
    if ((velocity & 0xFF) == 0) {
        qze_note_off(e, note);
        return;
    }
    const uint8_t n = static_cast<uint8_t>(note & 127);
    const int vel = (velocity & 0xFF) > 127 ? 127 : (velocity & 0xFF);
    if (mono_mode(e))
        note_on_mono(e, n, vel);
    else
        note_on_poly(e, n, vel);
}

void qze_note_off(qze_engine_t *e, int note) {
    const uint8_t n = static_cast<uint8_t>(note & 127);
    if (!mono_mode(e)) {
        for (qze_voice_t &v : e->voice) {
            if (!v.active || !v.gate || v.note != n) continue;
            if (e->sustain) {
                // The pedal clears the gate without calling qze_env_gate, so the envelopes are not
                // released until the pedal rises.
                v.pedal_held = 1;
                v.gate = 0;
            } else {
                release_voice(e, v);
            }
        }
        return;
    }
    stack_remove(e, n);
    // Voices above 0 can still be sounding from a polyphonic patch that was replaced while keys
    // were down.
    for (int i = 1; i < 16; ++i) {
        qze_voice_t &v = e->voice[i];
        if (v.active && v.gate && v.note == n) release_voice(e, v);
    }
    qze_voice_t &v = e->voice[0];
    if (!v.active || v.note != n) return;
    // Falls back to the most recent key still held without retriggering: with 60 then 64 down,
    // lifting 64 returns to 60.
    if (e->note_count != 0) {
        v.note = e->note_stack[e->note_count - 1];
        v.target = v.note * 256;
        if (e->patch.glide == 0) v.pitch = v.target;
    } else if (e->sustain) {
        v.pedal_held = 1;
        v.gate = 0;
    } else {
        release_voice(e, v);
    }
}

// Moves the first gated voice on the old note to the new one without restarting its envelopes.
// Pitch itself is not set, only the target. With no such voice it becomes an ordinary note-on, the
// only case that uses velocity.
void qze_note_slide(qze_engine_t *e, int from, int to, int velocity) {
    const uint8_t f = static_cast<uint8_t>(from & 127);
    const uint8_t t = static_cast<uint8_t>(to & 127);
    for (qze_voice_t &v : e->voice) {
        if (!v.active || !v.gate || v.note != f) continue;
        if (mono_mode(e)) {
            stack_remove(e, f);
            stack_push(e, t);
        }
        v.note = t;
        v.target = t * 256;
        v.slide = 1;
        e->last_pitch = t * 256;
        return;
    }
    qze_note_on(e, to, velocity);
}

void qze_all_notes_off(qze_engine_t *e) {
    // Emptying the stack and lifting the pedal first leaves no key to fall back to. Voices are
    // released, not cut.
    e->note_count = 0;
    e->sustain = 0;
    for (qze_voice_t &v : e->voice) {
        if (!v.active) continue;
        v.pedal_held = 0;
        release_voice(e, v);
    }
}

void qze_midi(qze_engine_t *e, const uint8_t *bytes, size_t count) {
    if (bytes == nullptr || count < 2) return;
    const uint8_t status = bytes[0];
    const int d1 = bytes[1] & 127;
    // A missing third byte reads as 0, so a two-byte note-on acts as a note-off. The channel
    // nibble is ignored below.
    const int d2 = count >= 3 ? (bytes[2] & 127) : 0;
    switch (status & 0xF0) {
        case 0x80: qze_note_off(e, d1); break;
        case 0x90: qze_note_on(e, d1, d2); break;
        case 0xB0:
            if (d1 == 1) {
                // Scaling by 258 takes 127 to 32766, near the top of the 15-bit range.
                e->mod_wheel = d2 * 258;
            } else if (d1 >= 16 && d1 <= 23) {
                e->macro[d1 - 16] = d2 * 258;
            } else if (d1 == 64) {
                // The old pedal state is needed here, so sustain is updated only afterwards.
                // Voices whose keys are still down have no pedal_held mark and keep sounding.
                if (e->sustain && d2 < 64) {
                    for (qze_voice_t &v : e->voice) {
                        if (!v.active || !v.pedal_held) continue;
                        v.pedal_held = 0;
                        release_voice(e, v);
                    }
                }
                e->sustain = d2 >= 64 ? 1 : 0;
            } else if (d1 == 120 || d1 == 123) {
                qze_all_notes_off(e);
            }
            break;
        case 0xD0: e->aftertouch = d1 * 258; break;
        // The two data bytes form a 14-bit value times 4: centre (64, 0) gives 0, and the extremes
        // are -32768 and 32764.
        case 0xE0: e->bend = d2 * 512 + d1 * 4 - 32768; break;
        default: break;  // data bytes, poly pressure, program change, system messages
    }
}

int qze_active_voices(const qze_engine_t *e) {
    int n = 0;
    for (const qze_voice_t &v : e->voice) n += v.active ? 1 : 0;
    return n;
}

}  // extern "C"
