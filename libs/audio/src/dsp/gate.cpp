/*
 * Sets up a gate with its own meter cell and sample rate.
 */
#include "ortle/audio/dsp/gate.hpp"

namespace ortle::audio {

NoiseGate::NoiseGate(std::uint32_t sample_rate)
    : meter_(std::make_shared<MeterCell>()), sample_rate_(static_cast<float>(sample_rate)) {}

}  // namespace ortle::audio
