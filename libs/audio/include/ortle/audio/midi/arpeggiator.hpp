#pragma once
// The live arpeggiator's note choice: which held note (and in which octave) a step plays. The
// player keeps the state, fires the steps and sends the notes. Runs on the audio thread: no
// allocation, no lock.

#include <array>
#include <cstdint>

namespace ortle::audio {

struct ArpNote {
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    friend bool operator==(const ArpNote&, const ArpNote&) = default;
};

struct ArpState {
    std::array<ArpNote, 32> held{};  // in the order the keys were pressed
    std::uint64_t held_count = 0;    // 0..32
    std::uint64_t step = 0;          // the step to play, advanced by the player
    std::uint32_t rng = 0;           // the random mode's generator
};

// Modes: 0 up, 1 down, 2 up and down, 3 as played, 4 random (advances `rng`); others play up.
// `octaves` of 2 or more repeat the pattern that many octaves up (notes capped at 127). With
// nothing held it answers {0, 0}.
ArpNote arp_step_note(ArpState& state, std::uint8_t mode, std::uint8_t octaves) noexcept;

}  // namespace ortle::audio
