/*
 * Turns the project's MIDI effects and automation points into the plain values the engine takes.
 * MIDI effects become typed records, with table indexes already replaced by step lengths and scale
 * masks. Automation points are tied to positions in the effect chain instead of ids. Nothing here
 * reports an error: out-of-range numbers are held to a limit, and entries that cannot be matched
 * are left out.
 */
#include "ortle/document/engine_forms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/base/numbers.hpp"

namespace ortle::document {

namespace {

// The rate parameter is an index into this list, so the order is part of the meaning of stored
// projects; the values are not sorted.
constexpr std::array<double, 6> kRateSteps = {0.5, 1.0, 2.0 / 3.0, 2.0, 4.0 / 3.0, 4.0};

// Bit n stands for n semitones above the root. The major pentatonic sets bits 0, 2, 4, 7 and 9,
// which is 1 + 4 + 16 + 128 + 512 = 661. The scale parameter is an index here, so reordering the
// rows would change the scale a stored project gets.
constexpr std::array<std::uint16_t, 9> kScaleMasks = {
    // intervals from the root, one bit each
    (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 11),  // Major
    (1u << 0) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 7) | (1u << 8) | (1u << 10),  // Minor
    (1u << 0) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 10),  // Dorian
    (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 10),  // Mixolydian
    (1u << 0) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 7) | (1u << 8) | (1u << 11),  // Harmonic minor
    (1u << 0) | (1u << 2) | (1u << 4) | (1u << 7) | (1u << 9),                           // Major pentatonic
    (1u << 0) | (1u << 3) | (1u << 5) | (1u << 7) | (1u << 10),                          // Minor pentatonic
    (1u << 0) | (1u << 3) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 10),              // Blues
    0x0fff,                                                                              // Chromatic
};

// The parameter rounded (halves away from zero) and held within To's range; NaN gives 0.
template <class To>
To rounded(float value) {
    return base::round_to<To>(value);
}

// A table index: the parameter rounded and read as unsigned (negative and NaN give 0), at most `last`.
std::size_t index_of(float value, std::size_t last) {
    return std::min<std::size_t>(base::round_to<std::uint64_t>(value), last);
}

}  // namespace

// An index past the end gives the last step, so 9 is read as 5 and returns 4.0.
double arpeggiator_step(std::size_t rate_index) { return kRateSteps[std::min(rate_index, kRateSteps.size() - 1)]; }

std::uint16_t scale_mask(std::size_t scale_index) {
    return kScaleMasks[std::min(scale_index, kScaleMasks.size() - 1)];
}

// Bypassed effects and unknown kinds are skipped, so positions in the result can differ from those
// in the chain: with the first of three bypassed, the second comes out at position 0.
std::vector<LiveMidiEffect> live_midi_effects(std::span<const project::MidiEffect> effects) {
    using project::midi_effect_param;
    std::vector<LiveMidiEffect> out;
    for (const project::MidiEffect& e : effects) {
        if (e.bypass) continue;
        if (e.kind == project::midi_chord) {
            // A shift must fit a signed byte, so 200 becomes 127 and -2.5 becomes -3.
            out.emplace_back(LiveChord{rounded<std::int8_t>(midi_effect_param(e, "shift1")),
                                       rounded<std::int8_t>(midi_effect_param(e, "shift2")),
                                       rounded<std::int8_t>(midi_effect_param(e, "shift3")),
                                       midi_effect_param(e, "velocity")});
        } else if (e.kind == project::midi_scale) {
            out.emplace_back(LiveScale{rounded<std::uint8_t>(midi_effect_param(e, "root")),
                                       scale_mask(index_of(midi_effect_param(e, "scale"), kScaleMasks.size() - 1))});
        } else if (e.kind == project::midi_velocity) {
            out.emplace_back(LiveVelocity{midi_effect_param(e, "low"), midi_effect_param(e, "high"),
                                          midi_effect_param(e, "curve"), midi_effect_param(e, "random")});
        } else if (e.kind == project::midi_arpeggiator) {
            out.emplace_back(LiveArpeggiator{
                rounded<std::uint8_t>(midi_effect_param(e, "mode")),
                rounded<std::uint8_t>(midi_effect_param(e, "octaves")),
                arpeggiator_step(index_of(midi_effect_param(e, "rate"), kRateSteps.size() - 1)),
                static_cast<double>(midi_effect_param(e, "gate"))});
        }
    }
    return out;
}

// Points keep their order. The slot is a position in the given chain with bypassed effects
// counted, so the receiver must number its effects the same way.
std::vector<EngineAutomationPoint> track_automation(std::span<const project::AutomationPoint> points,
                                                    std::span<const project::EffectSpec> effects) {
    std::vector<EngineAutomationPoint> out;
    if (points.empty()) return out;
    // The first position of each id, so that long chains and long point lists stay linear.
    std::unordered_map<std::string_view, std::int64_t> first;
    first.reserve(effects.size());
    // With ids a, b, a the last insert changes nothing, and points for a go to slot 0.
    for (std::size_t i = 0; i < effects.size(); ++i) first.try_emplace(effects[i].id, static_cast<std::int64_t>(i));
    out.reserve(points.size());
    for (const project::AutomationPoint& p : points) {
        std::int64_t slot = -1;
        audio::ParamIndex index = audio::kNoParam;
        // Points for the track's own mix belong to no effect and keep slot -1 with no parameter
        // index; the parameter name tells them apart.
        if (p.effect != "mix") {
            const auto it = first.find(p.effect);
            // A point whose effect is no longer in the chain is dropped.
            if (it == first.end()) continue;
            slot = it->second;
            index = audio::builtin_param_index(effects[static_cast<std::size_t>(slot)].kind, p.param);
        }
        out.push_back({p.param, slot, p.space, p.value, p.ramp, index});
    }
    return out;
}

}  // namespace ortle::document
