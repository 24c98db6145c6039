/*
 * Builds the hardware insert: the factory turns float parameters into pair numbers, a latency and
 * a mix, and the constructor sizes the dry delay line to that latency.
 */
#include "ortle/audio/graph/hw_insert.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

HwInsert::HwInsert(std::uint16_t output_pair, std::uint16_t input_pair, std::uint32_t latency, float mix)
    : dry_(new_delay_line(std::min(latency, kMaxLatency))),
      latency_(std::min(latency, kMaxLatency)),
      output_pair_(output_pair),
      input_pair_(input_pair) {
    set_param(kMix, mix);
}

std::unique_ptr<HwInsert> new_hw_insert(float out, float in, float latency, float mix) {
    // NaN gives output pair 1 and input pair 0.
    const auto pair = [](float value, std::uint16_t fallback) {
        return std::isnan(value) ? fallback : base::saturate_cast<std::uint16_t>(value);
    };
    // NaN means no delay; the constructor applies the limit again for direct callers.
    const std::uint32_t samples =
        std::isnan(latency) ? 0 : std::min(base::saturate_cast<std::uint32_t>(latency), HwInsert::kMaxLatency);
    return std::make_unique<HwInsert>(pair(out, 1), pair(in, 0), samples, std::isnan(mix) ? 1.0f : mix);
}

}  // namespace ortle::audio
