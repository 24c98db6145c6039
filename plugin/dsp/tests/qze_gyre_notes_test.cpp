// GYRE notes: voice allocation, start frames, TUNE on patch layers, held counting and envelope
// gates, the live-input layer, per-note impulses, pitch bend as MIDI, and the voice count.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::make_gyre;
using qze_test::set_layer;

namespace {

// Renders one sample so that the effective values follow the base values.
void step_one_frame(qze_gyre_t* g) {
    // One buffer serves as both outputs and both inputs are null: only the parameter update
    // matters here, not the audio.
    float out[1];
    qze_gyre_render(g, nullptr, nullptr, out, out, 1);
}

// A mono sample at 48 kHz with root note 60, every frame 0.25. The descriptor points into this
// object's own vector, so a copy of the struct would still point at the first object's frames;
// keep it in place while a layer uses it.
struct SampleLayer {
    std::vector<float> frames;
    qze_sample_t sample;
    explicit SampleLayer(int count) : frames(static_cast<size_t>(count), 0.25f) {
        sample = {frames.data(), nullptr, 1, count, 48000.0f, 60.0f};
    }
};

TEST(GyreNotes, VelocityAndKeySources) {
    auto g = make_gyre();
    qze_gyre_note_on(g.get(), 72, 127);
    EXPECT_EQ(g->sources[QZE_GSRC_VELOCITY], 1.0f);
    // The key source is the distance from note 60 over 60: (72 - 60) / 60 = 0.2, and for note 30
    // below, -30 / 60 = -0.5.
    EXPECT_FLOAT_EQ(g->sources[QZE_GSRC_KEY], 0.2f);
    qze_gyre_note_on(g.get(), 30, 200);  // above 127 counts as 127
    EXPECT_EQ(g->sources[QZE_GSRC_VELOCITY], 1.0f);
    EXPECT_FLOAT_EQ(g->sources[QZE_GSRC_KEY], -0.5f);
    // No layer has a sample or patch, yet each one records the note, counts it as held and starts
    // its filter envelope. Gating does not depend on a voice being started.
    for (const qze_gyre_layer_t &layer : g->layers) {
        EXPECT_EQ(layer.last_note, 30);
        EXPECT_EQ(layer.held, 2);
        EXPECT_EQ(layer.filter_env.stage, 1);
    }
    // Velocity 0 is a note off: nothing but the note off happens.
    qze_gyre_note_on(g.get(), 30, 0);
    // The sources still describe the last real note on, while held drops from 2 to 1 on every
    // layer.
    EXPECT_EQ(g->sources[QZE_GSRC_KEY], -0.5f);
    EXPECT_EQ(g->sources[QZE_GSRC_VELOCITY], 1.0f);
    for (const qze_gyre_layer_t &layer : g->layers) EXPECT_EQ(layer.held, 1);
}

TEST(GyreNotes, StartFrames) {
    SampleLayer s(48000);
    struct Case {
        float start, vel_start;
        int velocity;
        double frame;
    };
    // VEL>START moves the start later as the velocity falls, by up to a quarter of the sample. At
    // velocity 1 that is 0.5 + (126 / 127) x 0.25 = 0.748 of 48000, about frame 35905.5. It is
    // worked out in float because the comparison with the voice's position is exact.
    const float soft = 48000.0f * (0.5f + 1.0f * (1.0f - 1.0f / 127.0f) * 0.25f);
    // Velocity 127 adds no offset, so START 0.5 gives frame 24000. START 1 is held at the last
    // frame, 47999, and a soft note cannot push it any further.
    const Case cases[] = {{0.5f, 1.0f, 127, 24000.0}, {0.5f, 1.0f, 1, soft}, {1.0f, 0.0f, 100, 47999.0},
                          {0.0f, 0.0f, 100, 0.0},     {1.0f, 1.0f, 1, 47999.0}};
    for (const Case &c : cases) {
        auto g = make_gyre();
        qze_gyre_set_layer_sample(g.get(), 0, &s.sample);
        set_layer(g.get(), 0, QZE_L_START, c.start);
        set_layer(g.get(), 0, QZE_L_VEL_START, c.vel_start);
        // This comes after the setters and before the note on, so that the note finds START and
        // VEL>START already in the effective values.
        step_one_frame(g.get());
        qze_gyre_note_on(g.get(), 60, c.velocity);
        const qze_gyre_voice_t &v = g->layers[0].voice[0];
        EXPECT_EQ(v.pos, c.frame) << c.start << " " << c.velocity;
        EXPECT_EQ(v.stretch_pos, c.frame);
        // Both stretch windows start on the same frame, half a cycle apart in phase.
        EXPECT_EQ(v.grain_pos[0], c.frame);
        EXPECT_EQ(v.grain_pos[1], c.frame);
        EXPECT_EQ(v.grain_phase[0], 0.0f);
        EXPECT_EQ(v.grain_phase[1], 0.5f);
        EXPECT_EQ(v.env.stage, 1);
        // Stamps count the starts from 1, so the first note of a fresh instance gets 1.
        EXPECT_EQ(v.stamp, 1u);
    }
}

TEST(GyreNotes, VoiceAllocation) {
    SampleLayer s(48000);
    auto g = make_gyre();  // four voices per layer
    qze_gyre_set_layer_sample(g.get(), 0, &s.sample);
    qze_gyre_layer_t &layer = g->layers[0];
    // Notes 60 to 63 fill voices 0 to 3 in order with stamps 1 to 4; the steps below rely on this
    // mapping.
    for (int n = 0; n < 4; ++n) qze_gyre_note_on(g.get(), 60 + n, 100);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(layer.voice[i].stamp, static_cast<uint32_t>(i + 1));
    // All four sounding, none released: the oldest start goes.
    qze_gyre_note_on(g.get(), 70, 100);
    EXPECT_EQ(layer.voice[0].note, 70);
    EXPECT_EQ(layer.voice[0].stamp, 5u);
    // A released voice is taken first, the quietest of them, even when it is newer.
    qze_gyre_note_off(g.get(), 62);
    qze_gyre_note_off(g.get(), 63);
    // The levels are written by hand so that the choice does not depend on how the envelopes run.
    // Voice 3 (0.2) goes before voice 2 (0.6) although its stamp is newer, and voice 1, now the
    // oldest, is passed over because its note is still held.
    layer.voice[2].env.level = 0.6f;
    layer.voice[3].env.level = 0.2f;
    qze_gyre_note_on(g.get(), 71, 100);
    EXPECT_EQ(layer.voice[3].note, 71);
    // Taking over a released voice must clear the flag, or the new note would count as released
    // from its start.
    EXPECT_EQ(layer.voice[3].released, 0);
    // Equal levels: the lower index.
    qze_gyre_note_off(g.get(), 70);
    // Voices 0 and 2 are now both released at 0.6. Voice 2 has the older stamp (3 against 5), so
    // the choice of voice 0 shows that the index breaks the tie and not the age.
    layer.voice[0].env.level = 0.6f;
    qze_gyre_note_on(g.get(), 72, 100);
    EXPECT_EQ(layer.voice[0].note, 72);
    // An idle voice always comes first.
    layer.voice[2].active = 0;
    qze_gyre_note_on(g.get(), 73, 100);
    EXPECT_EQ(layer.voice[2].note, 73);
    // Each new note replaced a voice or filled the idle one, so the count stays at the layer's
    // four.
    EXPECT_EQ(qze_gyre_active_voices(g.get()), 4);
}

TEST(GyreNotes, RepeatedNotesStackAndOneNoteOffReleasesThemAll) {
    SampleLayer s(48000);
    auto g = make_gyre();
    qze_gyre_set_layer_sample(g.get(), 0, &s.sample);
    qze_gyre_layer_t &layer = g->layers[0];
    qze_gyre_note_off(g.get(), 60);  // nothing held: nothing gated, held stays 0
    EXPECT_EQ(layer.held, 0);
    EXPECT_EQ(layer.filter_env.stage, 0);
    qze_gyre_note_on(g.get(), 60, 100);
    // The same note again takes a second voice; it does not restart the first.
    qze_gyre_note_on(g.get(), 60, 100);
    EXPECT_EQ(layer.held, 2);
    qze_gyre_note_off(g.get(), 60);
    // One note off releases both voices on note 60 but takes only one from held. Voices are
    // matched by note, whereas held just counts note ons against note offs.
    EXPECT_EQ(layer.held, 1);
    EXPECT_EQ(layer.voice[0].released, 1);
    EXPECT_EQ(layer.voice[1].released, 1);
    EXPECT_EQ(layer.voice[0].env.stage, 4);
    EXPECT_EQ(layer.filter_env.stage, 1);  // the gate waits for held to reach 0
    // Note 90 was never played and matches no voice, but it still brings held from 1 to 0, and
    // that gates the filter envelope.
    qze_gyre_note_off(g.get(), 90);         // any note does that
    EXPECT_EQ(layer.held, 0);
    EXPECT_EQ(layer.filter_env.stage, 4);
}

TEST(GyreNotes, TuneOnPatchLayers) {
    struct Case {
        float tune;
        int note, sounding;  // -1: none
    };
    // TUNE is rounded to whole semitones for a patch layer, halves away from zero: 7.5 gives 60 +
    // 8 = 68 and -0.5 gives 59. A result outside 0..127 starts nothing (100 + 48 = 148, 20 - 48 =
    // -28), while 127 and 0 themselves still sound.
    const Case cases[] = {{7.5f, 60, 68}, {-0.5f, 60, 59}, {0.49f, 60, 60}, {-7.5f, 60, 52},
                          {48.0f, 100, -1}, {-48.0f, 20, -1}, {48.0f, 79, 127}, {-48.0f, 48, 0}};
    for (const Case &c : cases) {
        auto g = make_gyre();
        qze_patch_t p;
        qze_patch_init(&p);
        qze_gyre_set_layer_patch(g.get(), 1, &p);
        set_layer(g.get(), 1, QZE_L_TUNE, c.tune);
        step_one_frame(g.get());
        qze_gyre_note_on(g.get(), c.note, 100);
        const qze_engine_t *e = g->layers[1].engine;
        int sounding = -1;
        for (const qze_voice_t &v : e->voice)
            if (v.active) sounding = v.note;
        EXPECT_EQ(sounding, c.sounding) << c.tune << " " << c.note;
        // The layer counts the note and gates its filter envelope even when the tuned note is out
        // of range and the engine got none.
        EXPECT_EQ(g->layers[1].held, 1);
        EXPECT_EQ(g->layers[1].filter_env.stage, 1);
        qze_gyre_note_off(g.get(), c.note);
        EXPECT_EQ(g->layers[1].held, 0);
        EXPECT_EQ(g->layers[1].filter_env.stage, 4);
        // The note off has to reach the engine with the same TUNE shift as the note on. Otherwise
        // note 68 would keep its gate when 60 is let go. A voice may still be active in its
        // release, so the gate is checked and not the activity.
        for (const qze_voice_t &v : e->voice) {
            if (v.active) {
                EXPECT_EQ(v.gate, 0) << c.tune;
            }
        }
    }
}

TEST(GyreNotes, PitchBendReachesPatchLayersAsMidi) {
    struct Case {
        uint8_t range;
        float semitones;
        int value;
    };
    // The value is semitones / range x 8192, rounded and held to -8192..8191: 2 / 12 x 8192 =
    // 1365.3 gives 1365, and 7 semitones on a range of 1 stop at 8191. An upward bend on range 0
    // also ends at 8191, and a bend that is not a number counts as centred.
    const Case cases[] = {{12, 2.0f, 1365}, {0, 2.0f, 8191}, {2, -2.0f, -8192}, {2, 0.0f, 0},
                          {24, -1.0f, -341}, {2, 0.5f, 2048}, {1, 7.0f, 8191}, {2, NAN, 0}};
    for (const Case &c : cases) {
        auto g = make_gyre();
        qze_patch_t p;
        qze_patch_init(&p);
        p.bend_range = c.range;
        qze_gyre_set_layer_patch(g.get(), 2, &p);
        qze_gyre_pitch_bend(g.get(), c.semitones);
        // The engine keeps the message's 14-bit value as 4 x (value - 8192).
        EXPECT_EQ(g->layers[2].engine->bend, 4 * c.value) << int{c.range} << " " << c.semitones;
        EXPECT_EQ(g->layers[0].engine->bend, 0);  // not a patch layer
    }
    auto g = make_gyre();
    qze_gyre_pitch_bend(g.get(), 1.5f);
    // The instance itself keeps the bend in semitones, as given.
    EXPECT_EQ(g->bend, 1.5f);
}

TEST(GyreNotes, LiveInputLayerOnlyGatesItsEnvelope) {
    SampleLayer s(4800);
    auto g = make_gyre();
    qze_gyre_set_layer_sample(g.get(), 0, &s.sample);
    // The layer has a sample as well, so the idle voice below shows that the live input takes its
    // place: the note starts no player and only gates the input envelope.
    qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 1, 0.25f);
    qze_gyre_note_on(g.get(), 60, 100);
    const qze_gyre_layer_t &layer = g->layers[0];
    EXPECT_EQ(layer.voice[0].active, 0);
    EXPECT_EQ(layer.input_env.stage, 1);
    EXPECT_EQ(layer.held, 1);
    qze_gyre_note_off(g.get(), 60);
    EXPECT_EQ(layer.input_env.stage, 4);
}

TEST(GyreNotes, PerNoteImpulsesForTheFirstConvolvingVoices) {
    SampleLayer s(4800);
    std::vector<float> h(300, 0.01f);
    const float *ch[2] = {h.data(), h.data()};
    std::vector<qze_ir_t *> parts;
    // The impulses are 100, 150, 200, 250 and 300 frames long, the last one using all of h. They
    // stand for notes 58 to 62, so note 60 picks parts[60 - 58].
    for (int i = 0; i < 5; ++i) parts.push_back(qze_impulse_load(ch, 1, 100 + 50 * i, 1.0f));
    qze_impulse_set_t set{58, 62, parts.data()};
    auto g = make_gyre();  // 4 voices, the first 2 with convolvers
    qze_gyre_set_layer_sample(g.get(), 0, &s.sample);
    qze_gyre_set_layer_impulse_data(g.get(), 0, &set);
    const int notes[] = {60, 40, 90, 61};
    for (int n : notes) qze_gyre_note_on(g.get(), n, 100);
    const qze_gyre_layer_t &layer = g->layers[0];
    EXPECT_EQ(layer.voice[0].impulse, parts[2]);
    EXPECT_EQ(layer.voice[1].impulse, parts[0]);  // below the set: its lowest note
    EXPECT_EQ(layer.voice[2].impulse, nullptr);   // no convolver of its own
    EXPECT_EQ(layer.voice[3].impulse, nullptr);
    // The test owns the impulses and the voices hold these same pointers, so they are freed only
    // after the last check; nothing is rendered afterwards.
    for (qze_ir_t *p : parts) qze_spectrum_free(p);
}

TEST(GyreNotes, AllNotesOffReleasesEverything) {
    SampleLayer s(48000);
    auto g = make_gyre();
    qze_gyre_set_layer_sample(g.get(), 0, &s.sample);
    qze_patch_t p;
    qze_patch_init(&p);
    qze_gyre_set_layer_patch(g.get(), 1, &p);
    qze_gyre_note_on(g.get(), 60, 100);
    qze_gyre_note_on(g.get(), 64, 100);
    qze_gyre_note_off(g.get(), 60);
    // Note 60 has been let go but its release still runs, so it counts on both layers.
    EXPECT_EQ(qze_gyre_active_voices(g.get()), 4);  // two sample voices, two engine voices
    qze_gyre_all_notes_off(g.get());
    for (const qze_gyre_layer_t &layer : g->layers) {
        // One note was still held; the call sets the count to 0 outright, on the empty third layer
        // too.
        EXPECT_EQ(layer.held, 0);
        EXPECT_EQ(layer.filter_env.stage, 4);
    }
    EXPECT_EQ(g->layers[0].voice[0].released, 1);
    EXPECT_EQ(g->layers[0].voice[1].released, 1);
    // Releases are heard, not cut: the voices stay active until their envelopes end.
    EXPECT_EQ(qze_gyre_active_voices(g.get()), 4);
    // 48000 frames are enough for the sample voices and the engine voices to finish.
    qze_test::render(g.get(), 48000);
    EXPECT_EQ(qze_gyre_active_voices(g.get()), 0);
}

TEST(GyreNotes, ScanPositionFollowsTheNote) {
    std::vector<float> h(1000, 0.1f);
    const qze_sample_t imp{h.data(), nullptr, 1, 1000, 48000.0f, 60.0f};
    auto g = make_gyre();
    qze_gyre_set_layer_impulse(g.get(), 1, &imp, nullptr);
    set_layer(g.get(), 1, QZE_L_SCAN_POS, 0.25f);
    step_one_frame(g.get());
    qze_gyre_note_on(g.get(), 60, 100);
    // The note on puts the scan at SCAN POS x the impulse's length: 0.25 x 1000 = 250.
    EXPECT_EQ(g->layers[1].scan_pos, 250.0);
    EXPECT_EQ(g->layers[0].scan_pos, 0.0);  // no impulse there
}

}  // namespace
