// GYRE note handling on the audio thread: a note reaches all three layers, starting a sample
// voice, a note on the layer's own engine, or only the live input's envelope; pitch bend reaches
// patch layers as MIDI scaled by their bend range. No allocation.

#include "qze_gyre.h"

using qze_gyre::layer_value;
using qze_gyre::round_i32;

namespace {

// The voice a new note takes: the first idle one, else the quietest released one (below 2), else
// the oldest start.
int choose_voice(const qze_gyre_layer_t &layer, int voices) {
    // Only the first `voices` entries are in play, so the loops stop there and not at the end of
    // the array.
    for (int i = 0; i < voices; ++i)
        if (!layer.voice[i].active) return i;
    int best = -1;
    float lowest = 2.0f;
    for (int i = 0; i < voices; ++i) {
        const qze_gyre_voice_t &v = layer.voice[i];
        // The strict comparison leaves a tie with the lower index.
        if (v.released && v.env.level < lowest) {
            lowest = v.env.level;
            best = i;
        }
    }
    if (best >= 0) return best;
    best = 0;
    for (int i = 1; i < voices; ++i)
        if (layer.voice[i].stamp < layer.voice[best].stamp) best = i;
    return best;
}

void start_voice(qze_gyre_t *g, int l, int note, float vel) {
    qze_gyre_layer_t &layer = g->layers[l];
    const int i = choose_voice(layer, g->config.voices);
    qze_gyre_voice_t &v = layer.voice[i];
    v.active = 1;
    v.note = note;
    v.velocity = vel;
    v.released = 0;
    // One counter serves all layers and grows with every start, so within a layer the smallest
    // stamp is the oldest note.
    g->note_stamp += 1;
    v.stamp = g->note_stamp;
    v.env.stage = 1;
    v.env.level = 0.0f;
    const float frames = static_cast<float>(layer.source.frames);
    // Softer notes start later, by up to a quarter of the sample. With 48000 frames, START 0.1,
    // VEL START 1 and velocity 0.5 the start is 48000 * (0.1 + 0.125) = 10800.
    float s = frames * (layer_value(g, l, QZE_L_START) + layer_value(g, l, QZE_L_VEL_START) * (1.0f - vel) * 0.25f);
    if (s > frames - 1.0f) s = frames - 1.0f;
    // Comes after the upper limit because an empty sample turns that limit into -1. The negated
    // test also turns NaN into 0.
    if (!(s >= 0.0f)) s = 0.0f;
    v.pos = v.stretch_pos = v.grain_pos[0] = v.grain_pos[1] = s;
    v.grain_phase[0] = 0.0f;
    // Half a cycle apart, the two sine-squared grain windows of play_stretch add up to 1 at every
    // moment.
    v.grain_phase[1] = 0.5f;
    v.drift[0] = v.drift[1] = 0.0f;
    // Zero tells sample_voices that the convolution tail has not begun to count down.
    v.tail = 0;
    v.done = 0;
    v.impulse = nullptr;
    const qze_impulse_set_t *set = layer.impulse_set;
    // Only the first conv_voices voices own a convolver; the others play without an impulse.
    if (set != nullptr && set->impulses != nullptr && set->hi >= set->lo && i < g->config.conv_voices) {
        // Notes outside the set use its nearest end. For a set from 36 to 84, note 30 takes entry
        // 0 and note 90 takes entry 48.
        const int k = note < set->lo ? set->lo : (note > set->hi ? set->hi : note);
        v.impulse = set->impulses[k - set->lo];
        qze_convolver_reset(layer.voice_conv[i]);
    }
}

// The layer engine's note for `note`: shifted by TUNE rounded to the nearest semitone, or -1 when
// that falls outside 0..127.
int engine_note(const qze_gyre_t *g, int l, int note) {
    // The sum is made in 64 bits so that an extreme note number cannot overflow before the range
    // check.
    const int64_t n = static_cast<int64_t>(note) + round_i32(layer_value(g, l, QZE_L_TUNE));
    return n >= 0 && n <= 127 ? static_cast<int>(n) : -1;
}

}  // namespace

extern "C" {

void qze_gyre_note_on(qze_gyre_t *g, int note, int velocity) {
    if (g == nullptr) return;
    // By MIDI convention a note-on with velocity 0 is a note-off.
    if (velocity <= 0) {
        qze_gyre_note_off(g, note);
        return;
    }
    if (velocity > 127) velocity = 127;
    const float vel = static_cast<float>(velocity) / 127.0f;
    g->sources[QZE_GSRC_VELOCITY] = vel;
    // Note 60 gives 0, note 120 gives 1 and note 0 gives -1.
    g->sources[QZE_GSRC_KEY] = static_cast<float>(static_cast<double>(note) - 60.0) / 60.0f;
    for (int l = 0; l < QZE_GYRE_LAYERS; ++l) {
        qze_gyre_layer_t &layer = g->layers[l];
        layer.last_note = note;
        layer.last_velocity = vel;
        // Counts note-ons, not distinct keys: the same note struck twice needs two note-offs
        // before the layer envelopes release.
        layer.held += 1;
        qze_gyre_env_gate(&layer.filter_env, 1);
        if (layer.has_impulse)
            layer.scan_pos = static_cast<double>(layer.impulse.frames) * layer_value(g, l, QZE_L_SCAN_POS);
        // Live input wins over source_kind, so such a layer starts neither a voice nor an engine
        // note.
        if (layer.input_source) {
            qze_gyre_env_gate(&layer.input_env, 1);
        } else if (layer.source_kind == 2) {
            const int n = engine_note(g, l, note);
            if (n >= 0) qze_note_on(layer.engine, n, velocity);
        } else if (layer.source_kind == 1 && layer.has_source_sample) {
            start_voice(g, l, note, vel);
        }
    }
}

void qze_gyre_note_off(qze_gyre_t *g, int note) {
    if (g == nullptr) return;
    for (int l = 0; l < QZE_GYRE_LAYERS; ++l) {
        qze_gyre_layer_t &layer = g->layers[l];
        // Keeps a stray note-off from driving the count below zero, which would upset later
        // releases.
        if (layer.held > 0) {
            layer.held -= 1;
            if (layer.held == 0) {
                qze_gyre_env_gate(&layer.filter_env, 0);
                qze_gyre_env_gate(&layer.input_env, 0);
            }
        }
        for (int i = 0; i < g->config.voices; ++i) {
            qze_gyre_voice_t &v = layer.voice[i];
            // One note-off releases every sounding voice of that note, including repeated strikes;
            // voices already released are left alone.
            if (v.active && v.note == note && !v.released) {
                v.released = 1;
                qze_gyre_env_gate(&v.env, 0);
            }
        }
        if (layer.source_kind == 2) {
            const int n = engine_note(g, l, note);
            if (n >= 0) qze_note_off(layer.engine, n);
        }
    }
}

void qze_gyre_all_notes_off(qze_gyre_t *g) {
    if (g == nullptr) return;
    for (qze_gyre_layer_t &layer : g->layers) {
        // Cleared outright rather than counted down, so the next note-on starts again from one.
        layer.held = 0;
        qze_gyre_env_gate(&layer.filter_env, 0);
        qze_gyre_env_gate(&layer.input_env, 0);
        for (int i = 0; i < g->config.voices; ++i) {
            qze_gyre_voice_t &v = layer.voice[i];
            if (!v.active) continue;
            v.released = 1;
            qze_gyre_env_gate(&v.env, 0);
        }
        qze_all_notes_off(layer.engine);
    }
}

void qze_gyre_pitch_bend(qze_gyre_t *g, float semitones) {
    if (g == nullptr) return;
    // sample_voices adds this straight to its pitch in semitones; only patch layers need the MIDI
    // form below.
    g->bend = semitones;
    for (qze_gyre_layer_t &layer : g->layers) {
        if (layer.source_kind != 2) continue;
        const double range = layer.patch.bend_range != 0 ? layer.patch.bend_range : 2;
        // One semitone at a range of 2 gives 4096; with the 8192 offset that is 12288, sent as low
        // byte 0 and high byte 96.
        int32_t v = round_i32(static_cast<double>(semitones) / range * 8192.0);
        if (v < -8192) v = -8192;
        // The 14-bit message ends at 16383, so a full upward bend is held to 8191 and both data
        // bytes become 127.
        if (v > 8191) v = 8191;
        const uint8_t message[3] = {0xE0, static_cast<uint8_t>((v + 8192) % 128), static_cast<uint8_t>((v + 8192) / 128)};
        qze_midi(layer.engine, message, 3);
    }
}

int qze_gyre_active_voices(const qze_gyre_t *g) {
    if (g == nullptr) return 0;
    int count = 0;
    for (const qze_gyre_layer_t &layer : g->layers) {
        if (layer.source_kind == 2) {
            count += qze_active_voices(layer.engine);
            continue;
        }
        // A released voice still counts until sample_voices clears its active mark.
        for (int i = 0; i < g->config.voices; ++i) count += layer.voice[i].active ? 1 : 0;
    }
    return count;
}

}  // extern "C"
