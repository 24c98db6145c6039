// Rendering thread (an audio thread): no lock, no allocation.
#include "ortle/audio/engine/preview_notes.hpp"

#include <algorithm>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

// Gives three quarters of a second: 48000 Hz yields 36000. The negated test also turns NaN into 1,
// so the result is never 0, which end_preview_notes takes for an idle voice.
std::uint64_t preview_samples(double sample_rate) noexcept {
    const double samples = 0.75 * sample_rate;
    if (!(samples > 1)) return 1;
    return base::saturate_cast<std::uint64_t>(samples);
}

void end_preview_notes(RenderState& state, RackOps& rack, std::uint64_t frames) noexcept {
    for (PreviewVoice& voice : state.preview_voices) {
        if (voice.remaining == 0) continue;
        // The minimum stops the unsigned count from wrapping: 100 left in a block of 256 gives 0.
        voice.remaining -= std::min(voice.remaining, frames);
        if (voice.remaining == 0) rack.rack_midi(voice.track, voice.channel, kNoteOffStatus, voice.note, 0);
    }
}

}  // namespace ortle::audio
