#include "ortle/audio/dsp/delay.hpp"

#include <memory>

namespace ortle::audio {
namespace {

// The tables by mode.
constexpr std::array<const std::array<EffectParam, 9>*, 3> kDelayTables = {&kDigitalDelayParams, &kTapeDelayParams,
                                                                      &kAnalogDelayParams};

}  // namespace

DelayEffect::DelayEffect(DelayMode mode, std::uint32_t sample_rate)
    : line_left_(static_cast<std::size_t>(2.5 * sample_rate), 0.0f),
      line_right_(line_left_.size(), 0.0f),
      mix_(static_cast<float>(sample_rate)),
      sample_rate_(static_cast<float>(sample_rate)),
      params_(*kDelayTables[static_cast<std::size_t>(mode)]),
      current_delay_(params_[kTime] * static_cast<float>(sample_rate) / 1000.0f),
      mode_(mode) {
    // A rate too small for a line of 5 samples still gets one the reads can wrap around.
    if (line_left_.size() < 8) {
        line_left_.assign(8, 0.0f);
        line_right_.assign(8, 0.0f);
    }
}

std::unique_ptr<Effect> new_delay(std::uint8_t mode, std::uint32_t sample_rate) {
    const DelayMode kind = mode <= 2 ? static_cast<DelayMode>(mode) : DelayMode::digital;
    return std::make_unique<DelayEffect>(kind, sample_rate);
}

}  // namespace ortle::audio
