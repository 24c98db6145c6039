#include "ortle/audio/dsp/tremolo.hpp"

namespace ortle::audio {

Tremolo::Tremolo(std::uint32_t sample_rate) : sample_rate_(static_cast<float>(sample_rate)), lfo_(sample_rate_), depth_ramp_(sample_rate_) {}

}  // namespace ortle::audio
