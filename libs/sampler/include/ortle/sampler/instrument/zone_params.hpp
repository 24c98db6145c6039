#pragma once
// The fifteen zone parameters of a sample source or a kit pad, and the settings a sample
// instrument plays with, resolved once from them and the file's length.

#include <cstdint>
#include <span>

#include "ortle/project/sources/sound_source.hpp"
#include "ortle/sampler/instrument/param_spec.hpp"

namespace ortle::sampler {

// root, transpose, fine, start, end, loop, loopStart, oneShot, attack, decay, sustain, release,
// velocity, cutoff, resonance: in this order.
std::span<const InstrumentParamSpec> zone_param_specs();

struct ZoneSettings {
    std::uint64_t start_frame = 0;
    std::uint64_t end_frame = 1;   // playback stops on reaching it; always above start_frame
    std::uint64_t loop_start = 0;  // from start_frame to end_frame − 1
    float root = 60;
    float tune = 0;  // semitones: transpose + fine / 100
    float attack = 1, decay = 300, release = 150;  // milliseconds
    float sustain = 1, velocity = 0.7f;            // 0 to 1
    float cutoff = 20000, resonance = 0.1f;
    bool loop = false;
    bool one_shot = false;
};

// The settings for a file of `frames` frames.
ZoneSettings resolve_zone_settings(const project::SettingsMap& settings, std::uint64_t frames);

}  // namespace ortle::sampler
