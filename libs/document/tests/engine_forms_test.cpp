// The engine forms of live MIDI effects and track automation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ortle/audio/dsp/amp.hpp"
#include "ortle/document/engine_forms.hpp"

using namespace ortle;
using namespace ortle::document;
using project::AutomationPoint;
using project::EffectSpec;
using project::MidiEffect;

namespace {

// With no parameters given, the conversion has to fill in each default. The id is the same for
// every effect because the live forms do not carry it.
MidiEffect mfx(std::string kind, std::map<std::string, float> params = {}, bool bypass = false) {
    return MidiEffect{"mfx-1", std::move(kind), std::move(params), bypass};
}

// Builds a scale mask in which bit i stands for the note i semitones above the root: bits({0, 2})
// is 1 + 4 = 5, and all twelve notes make 0x0fff.
std::uint16_t bits(std::initializer_list<int> intervals) {
    std::uint16_t m = 0;
    for (int i : intervals) m = static_cast<std::uint16_t>(m | (1u << i));
    return m;
}

}  // namespace

TEST(LiveMidiEffects, EachKindFromItsParameters) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        MidiEffect effect;
        LiveMidiEffect expected;
    };
    // Choices are rounded before use: scale 6.6 selects entry 7 and root 10.5 becomes 11. A chord
    // shift is also held to its range, so 300 becomes 24. The default gate is written double{0.8f}
    // because the float is widened to double, and that value is not equal to the literal 0.8 in an
    // exact comparison.
    const Case cases[] = {
        {"chord defaults", mfx("midi.chord"), LiveChord{7, 0, 0, 0.85f}},
        {"chord shifts rounded halves away", mfx("midi.chord", {{"shift1", 2.5f}, {"shift2", -2.5f}, {"shift3", 1.4f}}),
         LiveChord{3, -3, 1, 0.85f}},
        {"chord shift held to its range", mfx("midi.chord", {{"shift1", 300}, {"velocity", 0.5f}}),
         LiveChord{24, 0, 0, 0.5f}},
        {"scale 1 on root 2", mfx("midi.scale", {{"scale", 1}, {"root", 2}}),
         LiveScale{2, bits({0, 2, 3, 5, 7, 8, 10})}},
        {"scale chromatic", mfx("midi.scale", {{"scale", 8}}), LiveScale{0, 0x0fff}},
        {"scale blues, root rounded", mfx("midi.scale", {{"scale", 6.6f}, {"root", 10.5f}}),
         LiveScale{11, bits({0, 3, 5, 6, 7, 10})}},
        {"scale NaN reads its default", mfx("midi.scale", {{"scale", nan}}), LiveScale{0, bits({0, 2, 4, 5, 7, 9, 11})}},
        {"velocity", mfx("midi.velocity", {{"low", 20}, {"high", 100}, {"curve", -0.5f}, {"random", 3}}),
         LiveVelocity{20, 100, -0.5f, 3}},
        {"arpeggiator rate 2", mfx("midi.arpeggiator", {{"rate", 2}, {"mode", 3}, {"octaves", 2}, {"gate", 0.5f}}),
         LiveArpeggiator{3, 2, 2.0 / 3.0, 0.5}},
        {"arpeggiator rate past the table", mfx("midi.arpeggiator", {{"rate", 7}}), LiveArpeggiator{0, 1, 4.0, double{0.8f}}},
        {"arpeggiator rate 4 (1/8 triplet)", mfx("midi.arpeggiator", {{"rate", 4}}),
         LiveArpeggiator{0, 1, 4.0 / 3.0, double{0.8f}}},
    };
    for (const Case& c : cases) {
        const std::vector<LiveMidiEffect> out = live_midi_effects(std::vector{c.effect});
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0], c.expected) << c.what;
    }
}

TEST(LiveMidiEffects, SkipsBypassedAndOtherKindsInOrder) {
    // One effect for each way to be left out: bypassed, a kind with no live form, a kind that
    // differs only in case, and an unknown kind.
    const std::vector<MidiEffect> skipped = {mfx("midi.chord", {}, true), mfx("midi.length"), mfx("MIDI.chord"),
                                             mfx("midi.unknown")};
    EXPECT_TRUE(live_midi_effects(skipped).empty());

    // Five effects go in and three come out. The length effect has no live form and the scale is
    // bypassed; the others keep their relative order, which is the order in which they stand in
    // the chain.
    const std::vector<MidiEffect> chain = {mfx("midi.velocity"), mfx("midi.length"), mfx("midi.chord"),
                                           mfx("midi.scale", {}, true), mfx("midi.arpeggiator")};
    const std::vector<LiveMidiEffect> out = live_midi_effects(chain);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<LiveVelocity>(out[0]));
    EXPECT_TRUE(std::holds_alternative<LiveChord>(out[1]));
    EXPECT_TRUE(std::holds_alternative<LiveArpeggiator>(out[2]));
}

TEST(LiveMidiEffects, RateAndScaleTables) {
    // Indexed by the rate parameter. The unit is a sixteenth note, as the 1/8 triplet at index 4
    // shows with 4/3. The value stays at 4.0 from index 5 on, so a rate past the table still gives
    // a usable step.
    const double steps[] = {0.5, 1.0, 2.0 / 3.0, 2.0, 4.0 / 3.0, 4.0, 4.0, 4.0};
    for (std::size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(arpeggiator_step(i), steps[i]) << i;
    // Indexed by the scale parameter. Index 8 is the chromatic scale, and index 9 gives the same
    // full mask, so a number beyond the known scales lets every note through.
    const std::uint16_t masks[] = {bits({0, 2, 4, 5, 7, 9, 11}), bits({0, 2, 3, 5, 7, 8, 10}),
                                   bits({0, 2, 3, 5, 7, 9, 10}), bits({0, 2, 4, 5, 7, 9, 10}),
                                   bits({0, 2, 3, 5, 7, 8, 11}), bits({0, 2, 4, 7, 9}),
                                   bits({0, 3, 5, 7, 10}),       bits({0, 3, 5, 6, 7, 10}),
                                   0x0fff,                       0x0fff};
    for (std::size_t i = 0; i < std::size(masks); ++i) EXPECT_EQ(scale_mask(i), masks[i]) << i;
}

TEST(TrackAutomation, MixerEffectsAndDroppedPoints) {
    // fx-1 stands at slots 0 and 2 to show that the first match wins, and the effect id Mix
    // differs from the mixer's name only in case.
    const std::vector<EffectSpec> chain = {EffectSpec{"fx-1", "amp.amp", {}, false, {}, {}, {}, {}},
                                           EffectSpec{"Mix", "eq.eq", {}, false, {}, {}, {}, {}},
                                           EffectSpec{"fx-1", "dyn.gate", {}, false, {}, {}, {}, {}}};
    // Five points give four results: fx-9 is not in the chain, so its point is dropped. The last
    // point has the earliest position and must stay last, since the points are not sorted.
    const std::vector<AutomationPoint> points = {
        {4, "mix", "volume", 90, false},  {8, "fx-1", "gain", 3.5f, true}, {12, "fx-9", "gain", 1, false},
        {16, "Mix", "q", 2, false},       {0, "mix", "pan", 10, true},
    };
    const std::vector<EngineAutomationPoint> out = track_automation(points, chain);
    // The second field is the effect's slot in the chain, or -1 for the mixer. The parameter index
    // at the end is given only for the amp's gain; the other points leave it at its default.
    const std::vector<EngineAutomationPoint> expected = {
        {"volume", -1, 4, 90, false},  // the mixer
        {"gain", 0, 8, 3.5f, true, audio::Amp::kGain},  // the first effect with the id, its parameter's index
        {"q", 1, 16, 2, false},        // "Mix" is an effect id, not the mixer (of a kind without a table)
        {"pan", -1, 0, 10, true},      // point order kept
    };
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(track_automation({}, chain).empty());
}
