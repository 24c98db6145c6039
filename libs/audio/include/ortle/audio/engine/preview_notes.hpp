#pragma once
// Preview notes: a note the user sounds on a tablature track while editing. The command applier
// starts one on a free preview voice of the render state; the block render counts the voices
// down and ends each note when its time is up. Audio thread: no allocation, no lock.

#include <cstdint>

#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/player/rack_ops.hpp"

namespace ortle::audio {

inline constexpr std::uint8_t kPreviewVelocity = 100;

// How long a preview note sounds: 0.75 s at the rate, at least one sample, saturating.
std::uint64_t preview_samples(double sample_rate) noexcept;

// Counts every sounding voice down by `frames`; a voice that runs out sends its note off to its
// track's source on its channel and becomes free.
void end_preview_notes(RenderState& state, RackOps& rack, std::uint64_t frames) noexcept;

}  // namespace ortle::audio
