#pragma once
// The compact records the engine side takes for two parts of the project without further
// lookups: the MIDI effect chain of the track that receives live MIDI input, and the automation
// points of a track with each point's effect found in the track's chain.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ortle/audio/dsp/effect_params.hpp"
#include "ortle/project/automation/automation.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/midi_fx/midi_effects.hpp"

namespace ortle::document {

// "midi.chord": up to three added notes, each shifted in semitones, at a share of the velocity.
struct LiveChord {
    std::int8_t shift1 = 0;
    std::int8_t shift2 = 0;
    std::int8_t shift3 = 0;
    float velocity = 0;
    friend bool operator==(const LiveChord&, const LiveChord&) = default;
};

// "midi.scale": the root and the pitch classes of the scale (bit n: n semitones above the root).
struct LiveScale {
    std::uint8_t root = 0;
    std::uint16_t mask = 0;
    friend bool operator==(const LiveScale&, const LiveScale&) = default;
};

// "midi.velocity": the velocity range, curve and randomness.
struct LiveVelocity {
    float low = 0;
    float high = 0;
    float curve = 0;
    float random = 0;
    friend bool operator==(const LiveVelocity&, const LiveVelocity&) = default;
};

// "midi.arpeggiator": mode, octaves, step length in spaces and gate.
struct LiveArpeggiator {
    std::uint8_t mode = 0;
    std::uint8_t octaves = 0;
    double rate = 0;
    double gate = 0;
    friend bool operator==(const LiveArpeggiator&, const LiveArpeggiator&) = default;
};

using LiveMidiEffect = std::variant<LiveChord, LiveScale, LiveVelocity, LiveArpeggiator>;

// One automation point as the engine takes it.
struct EngineAutomationPoint {
    std::string param;
    std::int64_t effect_slot = 0;  // −1: the track's mixer; else the effect's position in the chain
    std::uint32_t space = 0;
    float value = 0;
    bool ramp = false;
    audio::ParamIndex param_index = audio::kNoParam;  // an effect parameter's index in its kind's table
    friend bool operator==(const EngineAutomationPoint&, const EngineAutomationPoint&) = default;
};

// The step length in spaces of the arpeggiator's rate index 0–5.
double arpeggiator_step(std::size_t rate_index);

// The pitch-class mask of scale index 0–8 (an index past the table is read as 8, chromatic).
std::uint16_t scale_mask(std::size_t scale_index);

// The chain in live form, in chain order: bypassed effects and kinds other than the four above
// (exactly as written) are skipped. Parameters are read within their ranges.
std::vector<LiveMidiEffect> live_midi_effects(std::span<const project::MidiEffect> effects);

// The track's points in engine form, in point order: "mix" (exactly) addresses the mixer; any
// other effect is looked up by id in the chain (first match), its parameter by name in the table
// of the effect's kind, and a point whose effect the chain does not hold is dropped.
std::vector<EngineAutomationPoint> track_automation(std::span<const project::AutomationPoint> points,
                                                    std::span<const project::EffectSpec> effects);

}  // namespace ortle::document
