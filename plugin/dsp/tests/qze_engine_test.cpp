// The engine instance: initial state, patch and tempo changes, voice allocation in the three
// voice modes, the sustain pedal, controllers and the MIDI decoding.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::Engine;

namespace {

// Drives the engine through its C calls and raw MIDI bytes, then reads the state fields directly
// to check the result. Each test builds its own Engine, usually loads a patch from patch_with,
// strikes keys, and inspects the voice slots, note stack and controller values. Two predicates
// sort a sounding voice: released needs the gate down and the loudness envelope in stage 5, held
// needs the gate up and another stage. A pedal-held voice, gate down but not yet in stage 5,
// matches neither. Slot numbers matter, since new keys fill a fresh engine from slot 0 upwards.
bool released(const qze_voice_t &v) { return v.active && !v.gate && v.env[3].stage == 5; }
bool held(const qze_voice_t &v) { return v.active && v.gate && v.env[3].stage != 5; }

// Both arguments are narrowed to a byte, so callers can pass out-of-range settings such as mode
// 200 or 255 voices, but nothing above 255 arrives intact. The other fields keep their defaults.
qze_patch_t patch_with(int mode, int max_voices) {
    qze_patch_t p;
    qze_patch_init(&p);
    p.voice_mode = static_cast<uint8_t>(mode);
    p.max_voices = static_cast<uint8_t>(max_voices);
    return p;
}

TEST(EngineInstance, StartsSilentAtTheDefaultTempoAndPitch) {
    Engine e;
    EXPECT_EQ(qze_active_voices(e.get()), 0);
    EXPECT_EQ(e->tempo, 30720u);
    EXPECT_EQ(e->fx->tempo, 30720u);
    // Pitches count 256 steps per note, so 15360 is note 60.
    EXPECT_EQ(e->last_pitch, 15360);
    EXPECT_EQ(e->rng, 0x01234567u);
    EXPECT_EQ(e->macros_loaded, 1);
    EXPECT_EQ(e->patch.max_voices, 16);
    EXPECT_EQ(e->seq, nullptr);
    // The effects state is the tail of the engine's single memory block: its offset plus its own
    // size must equal the whole size, with no gap or overrun.
    EXPECT_EQ(reinterpret_cast<unsigned char *>(e->fx) - reinterpret_cast<unsigned char *>(e.get()) +
                  qze_fx_state_size(),
              qze_state_size());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e->fx) % 16, 0u);
}

TEST(EngineInstance, TempoIsClamped) {
    struct Case {
        uint32_t in, stored;
    };
    // The values straddle both limits: 5119 rises to 5120 while 5121 stays. The largest unsigned
    // value must land on the upper limit; read as signed it would be -1 and land on the lower one.
    for (const Case c : {Case{0, 5120}, Case{5119, 5120}, Case{5121, 5121}, Case{30720, 30720}, Case{102399, 102399},
                         Case{102400, 102400}, Case{200000, 102400}, Case{0xFFFFFFFFu, 102400}}) {
        Engine e;
        qze_set_tempo(e.get(), c.in);
        EXPECT_EQ(e->tempo, c.stored) << c.in;
        // The effects hold their own copy of the tempo, which has to receive the clamped value and
        // not the raw argument.
        EXPECT_EQ(e->fx->tempo, c.stored) << c.in;
    }
}

TEST(EngineInstance, MaxVoicesZeroOrAboveSixteenPlaysSixteen) {
    for (int max : {0, 17, 255}) {
        Engine e;
        e.patch(patch_with(QZE_POLY, max));
        EXPECT_EQ(e->patch.max_voices, 16);
        // Sixteen different keys, 40 to 55, so no key restarts another's voice and each needs a
        // slot of its own.
        for (int n = 0; n < 16; ++n) qze_note_on(e.get(), 40 + n, 100);
        EXPECT_EQ(qze_active_voices(e.get()), 16) << max;
    }
}

TEST(EngineInstance, MacrosFollowThePatchOnlyWhereItChanges) {
    Engine e;
    qze_patch_t p;
    qze_patch_init(&p);
    p.macro[2] = 1000;
    e.patch(p);
    EXPECT_EQ(e->macro[2], 1000);
    // Controller 18 sets macro index 2 whatever the channel, here channel nibble 5. The value is
    // scaled by 258, so 100 becomes 25800 and 127 would give 32766.
    e.midi({0xB5, 18, 100});  // macro 3
    EXPECT_EQ(e->macro[2], 100 * 258);
    // The comparison is with the previously loaded patch, not with the current macro: the patch
    // still says 1000, as before, so 25800 survives although it differs from 1000.
    e.patch(p);  // unchanged macro 3: the controller's value stays
    EXPECT_EQ(e->macro[2], 100 * 258);
    p.macro[2] = 2000;
    e.patch(p);
    EXPECT_EQ(e->macro[2], 2000);
    // The macros of other slots were never touched.
    EXPECT_EQ(e->macro[0], 0);
}

TEST(EngineInstance, PatchChangeKeepsVoicesSounding) {
    Engine e;
    qze_note_on(e.get(), 60, 100);
    e.patch(patch_with(QZE_POLY, 4));
    EXPECT_EQ(qze_active_voices(e.get()), 1);
    EXPECT_TRUE(held(e->voice[0]));
}

// Poly allocation: which slot a new key takes.
TEST(EngineVoices, PolyAllocation) {
    struct Case {
        const char *name;
        std::vector<int> keys;      // keys struck in order (max_voices 4)
        std::vector<int> releases;  // then released
        int next;                   // the fifth key
        int slot;                   // the slot it takes
    };
    // The first four keys fill slots 0 to 3 in order. In the third case key 64 sits released in
    // slot 2, so key 67 takes that slot although slot 0 is older. In the fourth, 65 is released
    // before 62, yet slot 1 is taken because age counts from the start of the note, not from its
    // release.
    const Case cases[] = {
        {"free slot first", {60, 62}, {}, 64, 2},
        {"oldest held voice stolen", {60, 62, 64, 65}, {}, 67, 0},
        {"released voice before an older held one", {60, 62, 64, 65}, {64}, 67, 2},
        {"oldest of two released voices", {60, 62, 64, 65}, {65, 62}, 67, 1},
        {"same key restarts its own voice", {60, 62, 64, 65}, {}, 64, 2},
        {"a releasing key restarts in place", {60, 62, 64, 65}, {62}, 62, 1},
    };
    for (const Case &c : cases) {
        Engine e;
        e.patch(patch_with(QZE_POLY, 4));
        for (int k : c.keys) qze_note_on(e.get(), k, 100);
        for (int k : c.releases) qze_note_off(e.get(), k);
        // Each start, steal or restart adds exactly one to the counter, and the voice started last
        // carries the new value in start_order.
        const uint32_t before = e->start_counter;
        qze_note_on(e.get(), c.next, 100);
        EXPECT_EQ(e->start_counter, before + 1) << c.name;
        int slot = -1;
        // Finds the voice just started by its order number. All sixteen slots are searched, so a
        // voice wrongly started beyond the limit of four is found too, and -1 remains if none
        // started.
        for (int i = 0; i < 16; ++i)
            if (e->voice[i].active && e->voice[i].start_order == e->start_counter) slot = i;
        EXPECT_EQ(slot, c.slot) << c.name;
        EXPECT_EQ(e->voice[c.slot].note, c.next) << c.name;
        EXPECT_LE(qze_active_voices(e.get()), 4) << c.name;
    }
}

TEST(EngineVoices, PedalHeldVoicesAreNotTakenBeforeHeldOnes) {
    Engine e;
    e.patch(patch_with(QZE_POLY, 2));
    qze_note_on(e.get(), 60, 100);
    qze_note_on(e.get(), 62, 100);
    e.midi({0xB0, 64, 127});
    qze_note_off(e.get(), 62);  // pedal-held, not released
    // Key 62 is up but its envelope has not entered release, so it gets no priority for stealing.
    // Age alone decides, and slot 0 is older.
    qze_note_on(e.get(), 64, 100);
    EXPECT_EQ(e->voice[0].note, 64);  // the oldest of all
    EXPECT_EQ(e->voice[1].note, 62);
}

TEST(EngineVoices, VoicesAboveMaxVoicesFinishButAreNeverReused) {
    Engine e;
    for (int n = 0; n < 11; ++n) qze_note_on(e.get(), 40 + n, 100);  // slot 10 plays key 50
    e.patch(patch_with(QZE_POLY, 4));
    // Eight new keys compete for slots 0 to 3 only. Slot 10 lies above the new limit, so it must
    // neither be stolen nor cut off.
    for (int n = 0; n < 8; ++n) qze_note_on(e.get(), 70 + n, 100);
    EXPECT_EQ(e->voice[10].note, 50);
    EXPECT_TRUE(held(e->voice[10]));
    // Note off has to look at slots above the limit as well, or a key held across the patch change
    // would sound for ever.
    qze_note_off(e.get(), 50);
    EXPECT_TRUE(released(e->voice[10]));

    // A second engine repeats the set-up because the first has already released slot 10; here
    // all-notes-off must reach beyond the limit.
    Engine f;
    for (int n = 0; n < 11; ++n) qze_note_on(f.get(), 40 + n, 100);
    f.patch(patch_with(QZE_POLY, 4));
    qze_all_notes_off(f.get());
    EXPECT_TRUE(released(f->voice[10]));
}

TEST(EngineVoices, LegatoMovesWithoutRetrigger) {
    Engine e;
    e.patch(patch_with(QZE_LEGATO, 16));
    qze_note_on(e.get(), 60, 100);
    // Rendering first moves the envelope on from its start, so that a retrigger would show up as a
    // changed stage.
    e.render(4);  // into the decay
    const uint32_t order = e->voice[0].start_order;
    const uint8_t stage = e->voice[0].env[3].stage;
    qze_note_on(e.get(), 64, 100);
    EXPECT_EQ(e->voice[0].note, 64);
    EXPECT_EQ(e->voice[0].target, 64 * 256);
    EXPECT_EQ(e->voice[0].pitch, 64 * 256);  // no glide
    EXPECT_EQ(e->voice[0].start_order, order);
    EXPECT_EQ(e->voice[0].env[3].stage, stage);
    EXPECT_EQ(e->last_pitch, 64 * 256);
    // Key 60 is still down, so the voice returns to it with the same start order: going back is a
    // move, not a new start.
    qze_note_off(e.get(), 64);
    EXPECT_EQ(e->voice[0].note, 60);
    EXPECT_EQ(e->voice[0].start_order, order);
    EXPECT_TRUE(held(e->voice[0]));
    qze_note_off(e.get(), 60);
    EXPECT_TRUE(released(e->voice[0]));
    // Released is not finished: the voice counts as active until its loudness envelope has run
    // out.
    EXPECT_EQ(qze_active_voices(e.get()), 1);
}

TEST(EngineVoices, MonoRetriggersButReturnsWithoutRetrigger) {
    for (int mode : {int{QZE_MONO}, 3, 200}) {  // modes above 2 behave as MONO
        Engine e;
        e.patch(patch_with(mode, 16));
        qze_note_on(e.get(), 60, 100);
        qze_note_on(e.get(), 64, 100);
        // Order 2 shows that the second key restarted the voice. The same 2 after the note off
        // below shows that the return to key 60 did not.
        EXPECT_EQ(e->voice[0].start_order, 2u) << mode;
        EXPECT_EQ(e->voice[0].note, 64) << mode;
        EXPECT_EQ(qze_active_voices(e.get()), 1) << mode;
        qze_note_off(e.get(), 64);
        EXPECT_EQ(e->voice[0].note, 60) << mode;
        EXPECT_EQ(e->voice[0].start_order, 2u) << mode;
        EXPECT_TRUE(held(e->voice[0])) << mode;
    }
}

TEST(EngineVoices, MonoForgetsTheSeventeenthOldestKey) {
    Engine e;
    e.patch(patch_with(QZE_MONO, 16));
    // Keys 40 to 56 make seventeen for a stack of sixteen, so the oldest, 40, drops out and 41
    // becomes the bottom entry.
    for (int n = 0; n < 17; ++n) qze_note_on(e.get(), 40 + n, 100);
    EXPECT_EQ(e->note_count, 16);
    EXPECT_EQ(e->note_stack[0], 41);
    // Lifting the newest key first falls back one key at a time: releasing 56 brings 55, and so on
    // until releasing 42 brings 41.
    for (int n = 16; n >= 2; --n) {
        qze_note_off(e.get(), 40 + n);
        EXPECT_EQ(e->voice[0].note, 40 + n - 1);
    }
    qze_note_off(e.get(), 41);  // the last remembered key: the voice releases, key 40 is gone
    EXPECT_TRUE(released(e->voice[0]));
    EXPECT_EQ(e->voice[0].note, 41);
}

TEST(EngineVoices, MonoNoteOffReleasesPolyLeftovers) {
    Engine e;
    qze_note_on(e.get(), 60, 100);
    qze_note_on(e.get(), 62, 100);  // slot 1
    e.patch(patch_with(QZE_MONO, 16));
    // The voice in slot 1 was started under poly, while mono plays in slot 0. A note off in mono
    // must still search the other slots, or such a voice would never end.
    qze_note_off(e.get(), 62);
    EXPECT_TRUE(released(e->voice[1]));
}

TEST(EngineVoices, SustainPedalHoldsUntilItGoesUp) {
    Engine e;
    qze_note_on(e.get(), 60, 100);
    qze_note_on(e.get(), 64, 100);
    e.midi({0xB3, 64, 100});
    qze_note_off(e.get(), 60);
    qze_note_off(e.get(), 64);
    // With the pedal down, a note off clears the gate and marks the voice, but leaves the envelope
    // out of its release stage.
    for (int i : {0, 1}) {
        EXPECT_EQ(e->voice[i].gate, 0);
        EXPECT_EQ(e->voice[i].pedal_held, 1);
        EXPECT_NE(e->voice[i].env[3].stage, 5);
    }
    e.midi({0xB0, 64, 127});  // down again: nothing changes
    EXPECT_EQ(e->voice[0].pedal_held, 1);
    EXPECT_NE(e->voice[0].env[3].stage, 5);
    // 63 is the highest value that counts as pedal up; 64 already counts as down. The pedal went
    // down on another channel nibble, so the channel plays no part.
    e.midi({0xB0, 64, 63});
    EXPECT_TRUE(released(e->voice[0]));
    EXPECT_TRUE(released(e->voice[1]));
    EXPECT_EQ(e->voice[0].pedal_held, 0);
    EXPECT_EQ(e->sustain, 0);
}

TEST(EngineVoices, PedalInMonoKeepsTheLastKeySounding) {
    Engine e;
    e.patch(patch_with(QZE_MONO, 16));
    e.midi({0xB0, 64, 64});
    qze_note_on(e.get(), 60, 100);
    // No other key is down to return to, so the pedal decides: the voice stays on key 60 and is
    // released only when the pedal goes up.
    qze_note_off(e.get(), 60);
    EXPECT_EQ(e->voice[0].pedal_held, 1);
    EXPECT_EQ(e->voice[0].gate, 0);
    e.midi({0xB0, 64, 0});
    EXPECT_TRUE(released(e->voice[0]));
}

TEST(EngineVoices, SlideMovesASoundingNote) {
    Engine e;
    qze_note_on(e.get(), 60, 100);
    e.render(1);
    const int32_t pitch = e->voice[0].pitch;
    // 188 reduced to 7 bits is 60, the sounding key. Only note and target change at once; pitch is
    // left for rendering to move, the velocity stays 100 instead of 90, and the start counter does
    // not advance.
    qze_note_slide(e.get(), 60 + 128, 67, 90);  // notes reduced to 7 bits
    EXPECT_EQ(e->voice[0].note, 67);
    EXPECT_EQ(e->voice[0].target, 67 * 256);
    EXPECT_EQ(e->voice[0].pitch, pitch);
    EXPECT_EQ(e->voice[0].slide, 1);
    EXPECT_EQ(e->voice[0].velocity, 100);
    EXPECT_EQ(e->last_pitch, 67 * 256);
    EXPECT_EQ(e->start_counter, 1u);
    // The slide glides (about 60 ms) even though the patch glide is 0, then clears its flag.
    e.render(1);
    // After one block the pitch must lie strictly between the two notes, which rules out both a
    // jump and a standstill.
    EXPECT_GT(e->voice[0].pitch, 60 * 256);
    EXPECT_LT(e->voice[0].pitch, 67 * 256);
    e.render(40);
    EXPECT_EQ(e->voice[0].pitch, 67 * 256);
    EXPECT_EQ(e->voice[0].slide, 0);
    // Nothing plays note 50: the slide is a note on.
    qze_note_slide(e.get(), 50, 72, 90);
    EXPECT_EQ(e->voice[1].note, 72);
    EXPECT_EQ(e->voice[1].velocity, 90);
}

TEST(EngineVoices, SlideInMonoKeepsTheStack) {
    Engine e;
    e.patch(patch_with(QZE_MONO, 16));
    qze_note_on(e.get(), 60, 100);
    qze_note_on(e.get(), 62, 100);
    // Key 62 is removed and 60 appended, so the stack goes from 60, 62 to 60, 60. The count stays
    // at two and the duplicate is kept.
    qze_note_slide(e.get(), 62, 60, 100);  // the to-note is appended even if present
    ASSERT_EQ(e->note_count, 2);
    EXPECT_EQ(e->note_stack[0], 60);
    EXPECT_EQ(e->note_stack[1], 60);
}

TEST(EngineVoices, AllNotesOffReleasesAndForgets) {
    Engine e;
    e.patch(patch_with(QZE_MONO, 16));
    e.midi({0xB0, 64, 127});
    qze_note_on(e.get(), 60, 100);
    qze_note_on(e.get(), 62, 100);
    // Must also lift the pedal: if sustain stayed on, the voice would be held instead of entering
    // its release stage.
    qze_all_notes_off(e.get());
    EXPECT_EQ(e->note_count, 0);
    EXPECT_EQ(e->sustain, 0);
    EXPECT_TRUE(released(e->voice[0]));
}

TEST(EngineVoices, VoiceEndsWhenItsLoudnessEnvelopeIsIdle) {
    Engine e;
    qze_patch_t p;
    qze_patch_init(&p);
    p.env[3].release = 0;
    e.patch(p);
    qze_note_on(e.get(), 60, 100);
    e.render(2);
    qze_note_off(e.get(), 60);
    int blocks = 0;
    // The limit of 100 blocks turns a voice that never ends into a failed test instead of an
    // endless loop.
    while (qze_active_voices(e.get()) != 0 && blocks < 100) {
        e.render(1);
        ++blocks;
    }
    EXPECT_EQ(qze_active_voices(e.get()), 0);
    EXPECT_LE(blocks, 2);
}

TEST(EngineVoices, SameCallsGiveTheSameVoices) {
    Engine a;
    Engine b;
    for (Engine *e : {&a, &b}) {
        qze_patch_t p;
        qze_patch_init(&p);
        p.osc[1].flags = OSC_ON;  // random start phase
        p.lfo[2].flags = LFO_KEYSYNC;
        e->patch(p);
        qze_note_on(e->get(), 60, 100);
        qze_note_on(e->get(), 64, 80);
        qze_note_on(e->get(), 60, 90);  // retrigger
    }
    // Compares the whole voice array as raw bytes, so every field and any padding between fields
    // must be reproducible, not just the audible ones.
    EXPECT_EQ(std::memcmp(a->voice, b->voice, sizeof a->voice), 0);
    EXPECT_EQ(a->rng, b->rng);
    // Guards against a trivial pass: the random start phase must really differ between two voices
    // of one engine.
    EXPECT_NE(a->voice[0].phase[1], a->voice[1].phase[1]);
}

TEST(EngineVoices, RetriggerResetsOnlyFlaggedPhasesAndLfos) {
    Engine e;
    qze_patch_t p;
    qze_patch_init(&p);
    p.osc[0].flags = OSC_ON | OSC_RESET;
    p.osc[1].flags = OSC_ON;
    p.lfo[0].flags = LFO_KEYSYNC;
    p.lfo[0].phase = 100;
    p.lfo[1].phase = 200;
    e.patch(p);
    qze_note_on(e.get(), 60, 100);
    EXPECT_EQ(e->voice[0].phase[0], 0u);
    // A first start takes the patch phase even without key sync. The patch value is shifted up by
    // 17 bits, so 200 becomes 26214400.
    EXPECT_EQ(e->voice[0].lfo[1].phase, 200u << 17);
    // Moves the phases away from their start values, so that one that was reset can be told from
    // one that kept running.
    e.render(3);
    const uint32_t phase1 = e->voice[0].phase[1];
    const uint32_t lfo1 = e->voice[0].lfo[1].phase;
    qze_note_on(e.get(), 60, 100);
    EXPECT_EQ(e->voice[0].phase[0], 0u);
    EXPECT_EQ(e->voice[0].phase[1], phase1);
    EXPECT_EQ(e->voice[0].lfo[0].phase, 100u << 17);
    EXPECT_EQ(e->voice[0].lfo[1].phase, lfo1);
}

// The MIDI decoder, message by message.
TEST(EngineMidi, Messages) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int active;      // voices sounding afterwards (after a held key 60)
        int gate60;      // the key's gate afterwards
        int32_t bend;
        int32_t mod_wheel;
        int32_t aftertouch;
    };
    // Bend is the 14-bit value less 8192, times 4: the top gives 8191 * 4 = 32764. A missing third
    // byte counts as 0, so 0xE3, 0x10 gives (16 - 8192) * 4 = -32704. Wheel and aftertouch scale
    // by 258. Rows that release key 60 still expect one active voice, because a releasing voice
    // keeps sounding.
    const Case cases[] = {
        {"note on", {0x91, 62, 1}, 2, 1, 0, 0, 0},
        {"note on velocity 0", {0x90, 60, 0}, 1, 0, 0, 0, 0},
        {"two-byte note on releases", {0x9F, 60}, 1, 0, 0, 0, 0},
        {"note off on another channel", {0x8A, 60, 64}, 1, 0, 0, 0, 0},
        {"note number reduced to 7 bits", {0x80, 60 + 128, 0}, 1, 0, 0, 0, 0},
        {"one byte ignored", {0x80}, 1, 1, 0, 0, 0},
        {"running status ignored", {60, 100, 0}, 1, 1, 0, 0, 0},
        {"system message ignored", {0xF0, 60, 0}, 1, 1, 0, 0, 0},
        {"poly pressure ignored", {0xA0, 60, 100}, 1, 1, 0, 0, 0},
        {"program change ignored", {0xC0, 5, 0}, 1, 1, 0, 0, 0},
        {"bend centre", {0xE0, 0x00, 0x40}, 1, 1, 0, 0, 0},
        {"bend top", {0xE0, 0x7F, 0x7F}, 1, 1, 32764, 0, 0},
        {"bend bottom", {0xE0, 0x00, 0x00}, 1, 1, -32768, 0, 0},
        {"bend two bytes", {0xE3, 0x10}, 1, 1, -32768 + 64, 0, 0},
        {"mod wheel", {0xB0, 1, 127}, 1, 1, 0, 32766, 0},
        {"aftertouch", {0xD2, 64}, 1, 1, 0, 0, 64 * 258},
        {"controller 120", {0xB7, 120, 0}, 1, 0, 0, 0, 0},
        {"controller 123", {0xBF, 123, 0}, 1, 0, 0, 0, 0},
        {"controller 121 ignored", {0xB0, 121, 0}, 1, 1, 0, 0, 0},
        {"controller 7 ignored", {0xB0, 7, 0}, 1, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Engine e;
        qze_note_on(e.get(), 60, 100);
        qze_midi(e.get(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(qze_active_voices(e.get()), c.active) << c.name;
        EXPECT_EQ(e->voice[0].gate, c.gate60) << c.name;
        EXPECT_EQ(e->bend, c.bend) << c.name;
        EXPECT_EQ(e->mod_wheel, c.mod_wheel) << c.name;
        EXPECT_EQ(e->aftertouch, c.aftertouch) << c.name;
    }
    Engine e;
    // A null pointer must be ignored even when the length says three bytes.
    qze_midi(e.get(), nullptr, 3);
    EXPECT_EQ(qze_active_voices(e.get()), 0);
}

TEST(EngineMidi, VelocityIsReducedToItsLowByte) {
    Engine e;
    qze_note_on(e.get(), 60, 256);  // low byte 0: a note off
    EXPECT_EQ(qze_active_voices(e.get()), 0);
    // The reduction comes before the limit of 127: 300 becomes 44, not 127, while 200 fits in a
    // byte and is then limited.
    qze_note_on(e.get(), 60, 300);  // low byte 44
    EXPECT_EQ(e->voice[0].velocity, 44);
    qze_note_on(e.get(), 61, 200);  // above 127 acts as 127
    EXPECT_EQ(e->voice[1].velocity, 127);
}

}  // namespace
