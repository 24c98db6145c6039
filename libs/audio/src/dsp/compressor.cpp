/*
 * Sets up the compressor's shared meter cell, sample rate and makeup ramp.
 */
#include "ortle/audio/dsp/compressor.hpp"

namespace ortle::audio {

Compressor::Compressor(std::uint32_t sample_rate)
    : meter_(std::make_shared<MeterCell>()), sample_rate_(static_cast<float>(sample_rate)), makeup_ramp_(sample_rate_) {}

}  // namespace ortle::audio
