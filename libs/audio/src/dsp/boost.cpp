/*
 * Sets up the boost: a fixed bright shelf, a push peak designed from its parameter, and the gain
 * ramp.
 */
#include "ortle/audio/dsp/boost.hpp"

namespace ortle::audio {

Boost::Boost(std::uint32_t sample_rate)
    : sample_rate_(static_cast<float>(sample_rate)),
      bright_filter_(cookbook_biquad(BiquadKind::high_shelf, 3000.0f, 6.0f, 0.71f, sample_rate_)),
      push_filter_(push_design(params_[kPush], sample_rate_)),
      gain_ramp_(sample_rate_) {}

}  // namespace ortle::audio
