#pragma once
// The five effect kinds, each turning a note list sorted by start and key into its output.

#include <vector>

#include "ortle/project/midi_fx/midi_effects.hpp"

namespace ortle::project::detail {

std::vector<TimedNote> arpeggiate(const MidiEffect& e, const std::vector<TimedNote>& notes);
std::vector<TimedNote> add_chord_notes(const MidiEffect& e, const std::vector<TimedNote>& notes);
std::vector<TimedNote> fit_to_scale(const MidiEffect& e, const std::vector<TimedNote>& notes);
std::vector<TimedNote> shape_velocities(const MidiEffect& e, const std::vector<TimedNote>& notes);
std::vector<TimedNote> change_lengths(const MidiEffect& e, const std::vector<TimedNote>& notes);

// A fraction from 0 up to 1 fixed by a seed: the mixing of the velocity and random modes.
double seeded_fraction(std::uint64_t seed, std::uint64_t salt);

// The parameter rounded half away from zero to an integer.
int rounded_param(const MidiEffect& e, std::string_view name);

// a + b, held at the largest tick.
std::uint64_t add_ticks(std::uint64_t a, std::uint64_t b);

}  // namespace ortle::project::detail
