/*
 * Compares the notes arp_step_note picks with hand-written sequences. The helpers build an
 * ArpState from a list of held notes and sweep its step from 0, so a whole pattern can be checked
 * as one list of pitches. Later tests set step or rng by hand to reach the limits: note 127, the
 * random generator, and empty or oversized held counts.
 */
#include "ortle/audio/midi/arpeggiator.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "alloc_counter.hpp"

namespace ortle::audio {
namespace {

// Fills held from the front in list order, which stands for the order of pressing; the list must
// fit the 32 places.
ArpState holding(std::initializer_list<ArpNote> notes) {
    ArpState state;
    for (const ArpNote& n : notes) state.held[state.held_count++] = n;
    return state;
}

// The notes of `steps` consecutive steps from step 0.
std::vector<int> play(ArpState state, std::uint8_t mode, std::uint8_t octaves, int steps) {
    // The state is a copy, so sweeping its step leaves the caller's shared const states as they
    // were.
    std::vector<int> notes;
    for (int i = 0; i < steps; ++i) {
        state.step = static_cast<std::uint64_t>(i);
        notes.push_back(arp_step_note(state, mode, octaves).note);
    }
    return notes;
}

TEST(Arpeggiator, PatternsFromThePressedOrder) {
    // Pressed as 64, 60, 67, neither rising nor falling, so mode 3, which keeps the pressed order,
    // can't be mistaken for a sorted mode.
    const ArpState three = holding({{64, 90}, {60, 80}, {67, 70}});
    const ArpState two = holding({{64, 1}, {60, 1}});
    const ArpState four = holding({{60, 1}, {62, 1}, {64, 1}, {65, 1}});
    struct Case {
        const ArpState* state;
        std::uint8_t mode;
        std::uint8_t octaves;
        std::vector<int> notes;
    };
    // Mode 2 doesn't repeat its end notes: three notes give a cycle of 4 steps (60 64 67 64), four
    // notes a cycle of 6. With two octaves, mode 0 plays the whole set first and then the set 12
    // higher, so step 3 is 60 + 12 = 72.
    const std::vector<Case> cases = {
        {&three, 0, 1, {60, 64, 67, 60, 64, 67}},
        {&three, 1, 1, {67, 64, 60, 67, 64, 60}},
        {&three, 3, 1, {64, 60, 67, 64, 60, 67}},
        {&three, 0, 2, {60, 64, 67, 72, 76, 79, 60}},
        {&three, 0, 0, {60, 64, 67, 60}},  // 0 and 1 octave are the same
        {&three, 1, 2, {79, 76, 72, 67, 64, 60, 79}},
        {&two, 2, 1, {60, 64, 60, 64, 60}},
        {&three, 2, 1, {60, 64, 67, 64, 60, 64, 67}},
        {&four, 2, 1, {60, 62, 64, 65, 64, 62, 60, 62}},
        {&three, 9, 1, {60, 64, 67, 60}},  // an unknown mode plays up
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play(*c.state, c.mode, c.octaves, static_cast<int>(c.notes.size())), c.notes)
            << "mode " << int(c.mode) << " octaves " << int(c.octaves);
    }
}

TEST(Arpeggiator, VelocityFollowsTheNoteAndEqualNotesKeepTheirOrder) {
    ArpState state = holding({{64, 90}, {60, 80}, {60, 20}, {67, 70}});
    std::vector<ArpNote> got;
    for (std::uint64_t s = 0; s < 4; ++s) {
        state.step = s;
        got.push_back(arp_step_note(state, 0, 1));
    }
    EXPECT_EQ(got, (std::vector<ArpNote>{{60, 80}, {60, 20}, {64, 90}, {67, 70}}));
}

TEST(Arpeggiator, NotesStopAt127) {
    ArpState state = holding({{120, 100}});
    // Step 1 is the second octave of the single note: 120 + 12 = 132, held at 127.
    state.step = 1;
    EXPECT_EQ(arp_step_note(state, 0, 2), (ArpNote{127, 100}));
    ArpState top = holding({{127, 1}});
    top.step = 3;
    EXPECT_EQ(arp_step_note(top, 0, 255).note, 127);
}

TEST(Arpeggiator, RandomModeFollowsItsGeneratorAndTheRestIsSafe) {
    ArpState state = holding({{60, 1}, {64, 1}, {67, 1}});
    state.rng = 1;
    std::uint32_t rng = 1;
    // The test advances its own copy of the generator in step, so one draw per note is required.
    // The draw comes before the pick: from 1 the first value is 1015568748, shifted right by 8 it
    // is 3967065, and modulo 6 (three notes in two octaves) that is 3, so 72.
    for (int i = 0; i < 50; ++i) {
        rng = rng * 1664525u + 1013904223u;
        const int expected = std::vector<int>{60, 64, 67, 72, 76, 79}[(rng >> 8) % 6];
        EXPECT_EQ(arp_step_note(state, 4, 2).note, expected);
        EXPECT_EQ(state.rng, rng);
    }
    ArpState full;
    // All 32 places are used, in falling order from 100 to 69, so the sort has real work to do
    // while allocations are counted.
    for (std::uint8_t i = 0; i < 32; ++i) full.held[full.held_count++] = {static_cast<std::uint8_t>(100 - i), i};
    {
        base::testing::AllocationCounter counter;
        for (std::uint8_t mode = 0; mode < 6; ++mode) (void)arp_step_note(full, mode, 4);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    ArpState none;
    EXPECT_EQ(arp_step_note(none, 0, 1), (ArpNote{0, 0}));
    ArpState too_many = holding({{60, 1}});
    too_many.held_count = 1000;  // never more than the 32 pairs are read
    // Step 40 wraps to 40 - 32 = 8. The 31 unused pairs sort below 60, which ends up last.
    too_many.step = 40;
    EXPECT_EQ(arp_step_note(too_many, 0, 1).note, 0);  // step 8 of the 32 sorted pairs: an empty one
}

}  // namespace
}  // namespace ortle::audio
