// The arpeggiator's note choice, run on the audio thread: no allocation, no lock.

#include "ortle/audio/midi/arpeggiator.hpp"

#include <algorithm>

namespace ortle::audio {

// Reads `state.step` without advancing it, so moving to the next step is left to the caller. Only
// the random mode changes the state.
ArpNote arp_step_note(ArpState& state, std::uint8_t mode, std::uint8_t octaves) noexcept {
    const std::uint64_t count = std::min<std::uint64_t>(state.held_count, state.held.size());
    if (count == 0) return {};
    // Sorting works on a copy: `state.held` keeps its own order, which mode 3 plays as it stands.
    std::array<ArpNote, 32> notes = state.held;
    if (mode != 3) {
        // Insertion sort by note: equal notes keep the order they were pressed in.
        for (std::uint64_t i = 1; i < count; ++i) {
            const ArpNote moving = notes[i];
            std::uint64_t j = i;
            while (j > 0 && notes[j - 1].note > moving.note) {
                notes[j] = notes[j - 1];
                --j;
            }
            notes[j] = moving;
        }
    }
    // Octave counts 0 and 1 both mean one octave. Three notes over two octaves give a span of 6.
    const std::uint64_t span = count * (octaves >= 2 ? octaves : 1);
    std::uint64_t index = 0;
    switch (mode) {
        case 1:
            index = span - 1 - state.step % span;
            break;
        case 2:
            if (span > 2) {
                // Rises and falls without repeating either end: a span of 4 has period 6 and plays
                // 0 1 2 3 2 1. A span of 1 would make the period 0 and the modulo a division by
                // zero, hence the test above.
                const std::uint64_t period = 2 * span - 2;
                const std::uint64_t e = state.step % period;
                index = e < span ? e : period - e;
            } else {
                index = state.step % span;
            }
            break;
        case 4:
            state.rng = state.rng * 1664525u + 1013904223u;
            // Drops the low eight bits, the least random ones in a generator of this kind.
            index = (state.rng >> 8) % span;
            break;
        default:
            index = state.step % span;
            break;
    }
    // With three notes, index 4 is the second note, one octave up.
    const std::uint64_t octave = index / count;
    const ArpNote chosen = notes[index % count];
    const std::uint64_t note = std::min<std::uint64_t>(octave * 12 + chosen.note, 127);
    return {static_cast<std::uint8_t>(note), chosen.velocity};
}

}  // namespace ortle::audio
