/*
 * Runs timed notes through chains of MIDI effects and checks the notes that come out, then checks
 * how an effect is read from and written to JSON. The tests set only the params they are about and
 * leave the rest to the defaults, so many expected numbers rest on those defaults. The chain hands
 * the output of one effect to the next and gives its result in order of start. With default params
 * the arpeggiator steps every 240 time units, which most of its expected values are built on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/midi_fx/midi_effects.hpp"

using namespace ortle;
using namespace ortle::project;

namespace {

TimedNote note(std::uint64_t start, std::uint64_t end, std::uint8_t key, std::uint8_t velocity = 100) {
    TimedNote n;
    n.start = start;
    n.end = end;
    n.key = key;
    n.velocity = velocity;
    return n;
}

// Params left out here fall back to the defaults of the kind. The effect is not bypassed; a test
// that needs that sets the flag itself.
MidiEffect midi_effect(std::string_view kind, std::map<std::string, float> params = {}) {
    return MidiEffect{"mfx-1", std::string(kind), std::move(params), false};
}

std::vector<int> keys_of(const std::vector<TimedNote>& notes) {
    std::vector<int> k;
    for (const TimedNote& n : notes) k.push_back(n.key);
    return k;
}

}  // namespace

TEST(MidiEffectParam, DefaultsClampsAndUnknowns) {
    MidiEffect arp = midi_effect(midi_arpeggiator, {{"rate", 9}, {"gate", std::numeric_limits<float>::infinity()}});
    EXPECT_EQ(midi_effect_param(arp, "rate"), 5.0f);      // clamped
    EXPECT_EQ(midi_effect_param(arp, "gate"), 0.8f);      // not finite: default
    EXPECT_EQ(midi_effect_param(arp, "octaves"), 1.0f);   // absent: default
    EXPECT_EQ(midi_effect_param(arp, "shift1"), 0.0f);    // another kind's name
    EXPECT_EQ(midi_effect_param(midi_effect("midi.other", {{"rate", 3}}), "rate"), 0.0f);
    // Limits hold at the lower end too, and each param has its own: low stops at 1, and shift2 at
    // -24.
    EXPECT_EQ(midi_effect_param(midi_effect(midi_velocity, {{"low", -5}}), "low"), 1.0f);
    EXPECT_EQ(midi_effect_param(midi_effect(midi_chord, {{"shift2", -30}}), "shift2"), -24.0f);
}

TEST(MidiScale, FitsKeysToTheNearestScaleTone) {
    struct Case {
        float root, scale;
        int in, out;
    };
    // A key halfway between two scale tones goes down: 61 lies between 60 and 62 and becomes 60,
    // and 60 in D major lies between 59 and 61 and becomes 59. Key 0 in B major has to go up to 1,
    // because the tone below it would be -1.
    const Case cases[] = {
        {0, 0, 61, 60}, {0, 0, 66, 65}, {0, 0, 64, 64}, {2, 0, 60, 59}, {0, 6, 64, 63},
        {0, 8, 61, 61}, {0, 0, 127, 127}, {11, 0, 0, 1},  // B major: 0 (C) is not in it, C sharp is
        {0.4f, 0.4f, 61, 60},                              // params are rounded
    };
    for (const Case& c : cases) {
        const auto out = run_midi_effects({midi_effect(midi_scale, {{"root", c.root}, {"scale", c.scale}})},
                                          {note(0, 240, static_cast<std::uint8_t>(c.in))});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].key, c.out) << "root " << c.root << " scale " << c.scale << " key " << c.in;
    }
}

TEST(MidiChord, AddsIntervalsOnceWithScaledVelocity) {
    // By default the chord adds one note 7 keys up at 0.85 of the velocity: 60 at 100 gives 67 at
    // 85, with the same end.
    auto out = run_midi_effects({midi_effect(midi_chord)}, {note(0, 240, 60, 100)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].key, 67);
    EXPECT_EQ(out[1].velocity, 85);
    EXPECT_EQ(out[1].end, 240u);

    // The played chord already holds the fifth at the same start: nothing is added.
    out = run_midi_effects({midi_effect(midi_chord)}, {note(0, 240, 60), note(0, 240, 67)});
    // Note 60 would add 67, which is already there, while 67 adds its own fifth, 74. Added notes
    // get no further intervals, or 81 would follow.
    EXPECT_EQ(keys_of(out), (std::vector<int>{60, 67, 74}));

    // Out of the MIDI range: nothing; all shifts 0: unchanged; velocity floor of 1.
    out = run_midi_effects({midi_effect(midi_chord, {{"shift1", 24}})}, {note(0, 10, 120)});
    // 120 + 24 is 144, above the top key 127, so the added note is dropped rather than clamped or
    // folded back.
    EXPECT_EQ(out.size(), 1u);
    out = run_midi_effects({midi_effect(midi_chord, {{"shift1", 0}})}, {note(0, 10, 60)});
    EXPECT_EQ(out.size(), 1u);
    out = run_midi_effects({midi_effect(midi_chord, {{"shift1", -12}, {"shift2", 4}, {"velocity", 0.1f}})},
                           {note(0, 10, 60, 4)});
    // Notes with the same start come out in order of key, so the added 48 stands before the played
    // 60 and is the one at index 0 below.
    EXPECT_EQ(keys_of(out), (std::vector<int>{48, 60, 64}));
    EXPECT_EQ(out[0].velocity, 1);  // round(0.4) = 0 becomes 1
}

TEST(MidiVelocity, DefaultIsIdentityAndRandomIsFixedPerNote) {
    std::vector<TimedNote> in;
    // Every velocity from 1 to 127 occurs once. The starts rise by 7, so sorting by start keeps
    // the order, and input and output can be compared index by index.
    for (int v = 1; v <= 127; ++v) in.push_back(note(static_cast<std::uint64_t>(v) * 7, v * 7 + 5, 60, static_cast<std::uint8_t>(v)));
    const auto same = run_midi_effects({midi_effect(midi_velocity)}, in);
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(same[i].velocity, in[i].velocity);

    // With low above high the range runs backwards, so the softest velocity, 1, gets the value of
    // low.
    const auto inverted = run_midi_effects({midi_effect(midi_velocity, {{"low", 127}, {"high", 1}})}, {note(0, 1, 60, 1)});
    EXPECT_EQ(inverted[0].velocity, 127);
    // 64 is halfway from 1 to 127, and 0.5 to the power of 1/4 is about 0.84. The check asks only
    // for the direction, not for an exact value.
    const auto curved = run_midi_effects({midi_effect(midi_velocity, {{"curve", 1}})}, {note(0, 1, 60, 64)});
    EXPECT_GT(curved[0].velocity, 64);  // exponent 1/4 lifts the middle

    const MidiEffect rnd = midi_effect(midi_velocity, {{"random", 64}});
    const auto a = run_midi_effects({rnd}, in);
    const auto b = run_midi_effects({rnd}, in);
    EXPECT_EQ(a, b);
    // At least one note has to move; otherwise an effect that does nothing would pass the limit
    // below.
    bool changed = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_LE(std::abs(a[i].velocity - in[i].velocity), 64);
        changed = changed || a[i].velocity != in[i].velocity;
    }
    EXPECT_TRUE(changed);
}

TEST(MidiLength, ScalesAndJoinsNotes) {
    auto out = run_midi_effects({midi_effect(midi_length, {{"scale", 0.5f}})}, {note(0, 480, 60)});
    EXPECT_EQ(out[0].end, 240u);
    out = run_midi_effects({midi_effect(midi_length, {{"scale", 0.1f}})}, {note(5, 6, 60)});
    EXPECT_EQ(out[0].end, 6u);  // a note never vanishes

    // With legato a note lasts until the next later start, so both notes of the chord at 0 end at
    // 480 and scale has no say there. The last note has no later start: its length 60 times 2
    // gives 120, and 1440 + 120 is 1560.
    out = run_midi_effects({midi_effect(midi_length, {{"legato", 1}, {"scale", 2}})},
                           {note(0, 10, 60), note(0, 20, 64), note(480, 500, 62), note(1440, 1500, 65)});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].end, 480u);
    EXPECT_EQ(out[1].end, 480u);
    EXPECT_EQ(out[2].end, 1440u);
    EXPECT_EQ(out[3].end, 1560u);  // the last start: its own duration scaled
}

TEST(MidiArpeggiator, DefaultsOverATriad) {
    const auto out = run_midi_effects({midi_effect(midi_arpeggiator)},
                                      {note(0, 1920, 60, 90), note(0, 1920, 64, 80), note(0, 1920, 67, 70)});
    // The chord lasts 1920, which is 8 steps of 240. The default gate of 0.8 makes each note 192
    // long, and the pattern of three keys wraps after the third step. The velocity comes from the
    // held note that is being played.
    ASSERT_EQ(out.size(), 8u);
    const int expected[] = {60, 64, 67, 60, 64, 67, 60, 64};
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].start, 240 * i);
        EXPECT_EQ(out[i].end, 240 * i + 192);
        EXPECT_EQ(out[i].key, expected[i]);
    }
    EXPECT_EQ(out[0].velocity, 90);
    EXPECT_EQ(out[1].velocity, 80);
}

TEST(MidiArpeggiator, ModesAndOctaves) {
    auto out = run_midi_effects({midi_effect(midi_arpeggiator, {{"mode", 1}, {"octaves", 2}})},
                                {note(0, 960, 60), note(0, 960, 64)});
    // Two octaves over 60 and 64 give 60, 64, 72, 76, and mode 1 reads them from the top. 960
    // holds exactly four steps, so each entry sounds once.
    EXPECT_EQ(keys_of(out), (std::vector<int>{76, 72, 64, 60}));

    out = run_midi_effects({midi_effect(midi_arpeggiator, {{"mode", 2}})},
                           {note(0, 2400, 60), note(0, 2400, 62), note(0, 2400, 64), note(0, 2400, 65)});
    // Mode 2 goes up and back without repeating the top or bottom key: six entries, 60 62 64 65 64
    // 62, then from the start again. 2400 holds ten steps.
    EXPECT_EQ(keys_of(out), (std::vector<int>{60, 62, 64, 65, 64, 62, 60, 62, 64, 65}));

    // As played keeps the order of starts; Up sorts by key.
    out = run_midi_effects({midi_effect(midi_arpeggiator, {{"mode", 3}})}, {note(0, 960, 67), note(240, 960, 60)});
    // Only 67 is held at step 0. At 240 note 60 joins and the pattern restarts, so 67, still first
    // in order of start, sounds again before 60.
    EXPECT_EQ(keys_of(out), (std::vector<int>{67, 67, 60, 67}));
    out = run_midi_effects({midi_effect(midi_arpeggiator)}, {note(0, 960, 67), note(240, 960, 60)});
    // The same restart at 240, but sorted by key the pattern is now 60, 67, so 60 comes first.
    EXPECT_EQ(keys_of(out), (std::vector<int>{67, 60, 67, 60}));

    // Random is the same every run and stays within the held keys.
    const MidiEffect rnd = midi_effect(midi_arpeggiator, {{"mode", 4}});
    const std::vector<TimedNote> chord = {note(0, 4800, 60), note(0, 4800, 64), note(0, 4800, 67)};
    const auto a = run_midi_effects({rnd}, chord);
    EXPECT_EQ(a, run_midi_effects({rnd}, chord));
    // The chord lasts 4800, which is 20 steps of 240, and each step gives one note.
    EXPECT_EQ(a.size(), 20u);
    for (const TimedNote& n : a) EXPECT_TRUE(n.key == 60 || n.key == 64 || n.key == 67);
}

TEST(MidiArpeggiator, GridAndEnds) {
    // Starting off the grid joins at the next step; nothing ends after the last input end.
    auto out = run_midi_effects({midi_effect(midi_arpeggiator)}, {note(100, 500, 60)});
    // The grid counts from 0, not from the note, so a start at 100 waits for 240. The second note
    // would end at 480 + 192 = 672 and is cut to 500, where the input ends.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].start, 240u);
    EXPECT_EQ(out[1].start, 480u);
    EXPECT_EQ(out[1].end, 500u);
    // A note between two steps never sounds.
    out = run_midi_effects({midi_effect(midi_arpeggiator)}, {note(250, 300, 60)});
    // The steps are at 240 and 480, and the note lasts from 250 to 300.
    EXPECT_TRUE(out.empty());
    // A gap: the pattern waits for the next note and starts over.
    out = run_midi_effects({midi_effect(midi_arpeggiator)}, {note(0, 480, 60), note(0, 480, 64), note(1000, 1300, 67)});
    // Notes are no longer held at their own end, so the step at 480 plays nothing. The note from
    // 1000 is first met at the step at 1200.
    EXPECT_EQ(keys_of(out), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(out[2].start, 1200u);
    EXPECT_TRUE(run_midi_effects({midi_effect(midi_arpeggiator)}, {}).empty());
}

TEST(MidiArpeggiator, NewKeyRestartsReleaseDoesNot) {
    // 60 and 64 held; 67 joins at 480 within one step: the pattern restarts at its first entry.
    auto out = run_midi_effects({midi_effect(midi_arpeggiator)},
                                {note(0, 1440, 60), note(0, 1440, 64), note(480, 1440, 67)});
    // Steps 0 and 240 play 60 and 64. Without the restart the step at 480 would take the third
    // entry, the new 67; with it 60 and 64 come again, and 67 follows at 960.
    EXPECT_EQ(keys_of(out), (std::vector<int>{60, 64, 60, 64, 67, 60}));
    // Releasing 64 at 480 does not restart: the counter goes on over the smaller pattern.
    out = run_midi_effects({midi_effect(midi_arpeggiator)},
                           {note(0, 1440, 60), note(0, 480, 64), note(0, 1440, 67)});
    // At 480 two steps have been played and the pattern is 60, 67: counter 2 modulo 2 picks 60,
    // then 3 picks 67.
    EXPECT_EQ(keys_of(out), (std::vector<int>{60, 64, 60, 67, 60, 67}));
}

TEST(MidiArpeggiator, StepCapEndsAHugeSpan) {
    // A note spanning far more steps than the cap ends after 1,000,000 outputs.
    const auto out = run_midi_effects({midi_effect(midi_arpeggiator, {{"rate", 0}})},
                                      {note(0, std::numeric_limits<std::uint64_t>::max(), 60)});
    // The cap bounds time and memory for a note whose end is the largest 64-bit number; the steps
    // beyond it are simply not played.
    EXPECT_EQ(out.size(), 1'000'000u);
}

TEST(MidiChain, BypassUnknownAndOrder) {
    const std::vector<TimedNote> in = {note(240, 480, 61), note(0, 240, 64)};
    MidiEffect bypassed = midi_effect(midi_scale);
    bypassed.bypass = true;
    auto out = run_midi_effects({bypassed, midi_effect("midi.unknown")}, in);
    // The bypassed scale would have turned 61 into 60, and a kind that is not known passes its
    // notes on instead of dropping them.
    EXPECT_EQ(keys_of(out), (std::vector<int>{64, 61}));  // only sorted by start

    // Chord then scale: the added fifth of 61 (68) is fitted to 67.
    out = run_midi_effects({midi_effect(midi_chord), midi_effect(midi_scale)}, {note(0, 240, 61)});
    EXPECT_EQ(keys_of(out), (std::vector<int>{60, 67}));
}

TEST(MidiEffectJson, FormAndDefaults) {
    const auto e = json::read_text<MidiEffect>(R"({"kind":"midi.chord"})");
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(*e, (MidiEffect{"", "midi.chord", {}, false}));
    // Fields missing from the text take their defaults when read, but writing puts out all four in
    // a fixed order.
    EXPECT_EQ(json::write_compact(*e), R"({"id":"","kind":"midi.chord","params":{},"bypass":false})");

    const MidiEffect full{"mfx-2", "midi.velocity", {{"rate", 0.1f}, {"a", 2}}, true};
    EXPECT_EQ(json::write_compact(full), R"({"id":"mfx-2","kind":"midi.velocity","params":{"a":2.0,"rate":0.1},"bypass":true})");
    // Going through a value changes the text in two ways: the fields come in alphabetical order,
    // and 0.1f is widened to a double, which shows the digits the direct writer leaves out.
    EXPECT_EQ(json::write_compact(json::to_value(full)),
              R"({"bypass":true,"id":"mfx-2","kind":"midi.velocity","params":{"a":2.0,"rate":0.10000000149011612}})");
    for (const std::string& text : {json::write_compact(full), json::write_pretty(full)}) {
        const auto back = json::read_text<MidiEffect>(text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, full);
    }
    // Widening a float to a double is exact, so narrowing it on reading gives the same 0.1f and
    // the effects compare equal.
    const auto v = json::read_value<MidiEffect>(json::to_value(full));
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(*v, full);
    const auto arr = json::read_text<MidiEffect>(R"(["x","midi.length",{"scale":2}])");
    // An array gives the fields by position: id, kind, params. The last one, bypass, may be left
    // out.
    ASSERT_TRUE(arr) << arr.error();
    EXPECT_EQ(arr->params.at("scale"), 2.0f);

    struct Bad {
        const char* text;
        const char* message;
    };
    // Columns count from 1. The duplicate is reported at 14, the closing quote of the second key,
    // before its value is read. In the array the column is 19, where the fifth element stands, one
    // more than the effect has fields.
    const Bad bad[] = {
        {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
        {R"({"bypass":1})", "invalid type: integer `1`, expected a boolean at line 1 column 11"},
        {R"({"params":{"rate":"x"}})", "invalid type: string \"x\", expected f32 at line 1 column 21"},
        {R"({"params":[]})", "invalid type: sequence, expected a map at line 1 column 10"},
        {R"(["a","b",{},false,1])", "trailing characters at line 1 column 19"},
        {R"(7)", "invalid type: integer `7`, expected struct MidiEffect at line 1 column 1"},
    };
    for (const Bad& b : bad) {
        const auto r = json::read_text<MidiEffect>(b.text);
        ASSERT_FALSE(r) << b.text;
        EXPECT_EQ(r.error(), b.message) << b.text;
    }
}
