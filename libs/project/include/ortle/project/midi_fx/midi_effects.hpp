#pragma once
// The MIDI effect chain of a MIDI track: the effect record with its JSON form, the parameter
// table of the five kinds, and the processing of a list of timed notes by the chain.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

// One effect of a MIDI track's chain ("mfx-" ids). Any kind text is kept; an unknown kind
// leaves notes as they are.
struct MidiEffect {
    std::string id;
    std::string kind;
    std::map<std::string, float> params;
    bool bypass = false;
    friend bool operator==(const MidiEffect&, const MidiEffect&) = default;
};

inline auto describe_json(json::Tag<MidiEffect>) {
    return json::record<MidiEffect>("MidiEffect", json::field("id", &MidiEffect::id).defaulted(),
                                    json::field("kind", &MidiEffect::kind).defaulted(),
                                    json::field("params", &MidiEffect::params).defaulted(),
                                    json::field("bypass", &MidiEffect::bypass).defaulted())
        .null_floats();
}

// The kinds the processor knows.
inline constexpr std::string_view midi_arpeggiator = "midi.arpeggiator";
inline constexpr std::string_view midi_chord = "midi.chord";
inline constexpr std::string_view midi_scale = "midi.scale";
inline constexpr std::string_view midi_velocity = "midi.velocity";
inline constexpr std::string_view midi_length = "midi.length";

// Ticks per space (a sixteenth note) in playback.
inline constexpr std::uint64_t ticks_per_space = 240;

// A note as playback and the effects see it. `voice`, `lane` and `mark` belong to the playback
// side (0 for MIDI tracks); the effects copy them unless a kind says otherwise.
struct TimedNote {
    std::uint32_t voice = 0;
    std::uint64_t start = 0;  // ticks
    std::uint64_t end = 0;    // ticks, exclusive
    std::uint8_t lane = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    std::uint8_t mark = 0;
    friend bool operator==(const TimedNote&, const TimedNote&) = default;
};

// A playback event that is not a note.
struct TimedEvent {
    enum Kind : std::uint8_t { ProgramChange = 0, Pan = 1, Controller = 6 };
    std::uint64_t tick = 0;
    Kind kind = ProgramChange;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    friend bool operator==(const TimedEvent&, const TimedEvent&) = default;
};

// One row of the parameter table: range and default of a kind's parameter.
struct MidiParamSpec {
    std::string_view kind;
    std::string_view name;
    float min = 0;
    float max = 0;
    float fallback = 0;
};
// The parameters of the five kinds, kind by kind.
const std::vector<MidiParamSpec>& midi_param_table();

// Labels of the arpeggiator's rates ("1/32" … "1/4") and modes ("Up" … "Random"), and of the
// scale effect's scales ("Major" … "Chromatic"), by index.
const std::vector<std::string_view>& arpeggiator_rate_labels();
const std::vector<std::string_view>& arpeggiator_mode_labels();
const std::vector<std::string_view>& scale_labels();

// The value of a parameter for the effect's kind: its default when absent or not finite, then
// clamped to its range; 0 for a kind or name the table does not list.
float midi_effect_param(const MidiEffect& effect, std::string_view name);

// Runs each effect that is not bypassed, in chain order, each on the result of the one before;
// every result is sorted by start and then key. Never fails.
std::vector<TimedNote> run_midi_effects(const std::vector<MidiEffect>& chain, std::vector<TimedNote> notes);

// One effect applied to notes sorted by start and key (the result is not yet sorted).
std::vector<TimedNote> apply_midi_effect(const MidiEffect& effect, const std::vector<TimedNote>& notes);

// Sorts notes by start and then key, keeping the order of equal ones.
void sort_timed_notes(std::vector<TimedNote>& notes);

}  // namespace ortle::project
