/*
 * Builds the external return around the inner instrument it takes over, with the level turned from
 * decibels into a linear factor.
 */
#include "ortle/audio/graph/external_return.hpp"

#include <cmath>
#include <utility>

namespace ortle::audio {

ExternalReturn::ExternalReturn(Owned<Instrument> inner, std::uint32_t latency, float gain,
                               std::uint16_t input_pair)
    : inner_(std::move(inner)), latency_(latency), gain_(gain), input_pair_(input_pair) {}

std::unique_ptr<ExternalReturn> new_external_return(Owned<Instrument> inner, std::uint16_t input_pair,
                                                    std::uint32_t latency, float gain_db) {
    // A NaN level counts as 0 dB, a factor of 1; -20 dB gives 10^-1 = 0.1.
    const float gain = std::isnan(gain_db) ? 1.0f : std::pow(10.0f, gain_db / 20.0f);
    return std::make_unique<ExternalReturn>(std::move(inner), latency, gain, input_pair);
}

}  // namespace ortle::audio
