#include "ortle/audio/dsp/master_limiter.hpp"

#include <algorithm>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

namespace {

// 1.5 ms, and never fewer than 4 samples.
std::size_t look_ahead_length(float sample_rate) {
    return std::max<std::size_t>(4, base::saturate_cast<std::size_t>(0.0015f * sample_rate));
}

// The attack ramp: the look-ahead less the detector's delay, at least one sample.
std::size_t ramp_length(std::size_t look_ahead) {
    return look_ahead > kTruePeakDelay ? look_ahead - kTruePeakDelay : 1;
}

}  // namespace

MasterLimiter::MasterLimiter(std::uint32_t sample_rate)
    : sample_rate_(static_cast<float>(sample_rate)),
      look_ahead_(look_ahead_length(sample_rate_)),
      delay_left_(look_ahead_, 0.0f),
      delay_right_(look_ahead_, 0.0f),
      queue_(look_ahead_, QueueEntry{0, 1.0f}),
      gain_history_(ramp_length(look_ahead_), 1.0f),
      gain_history_sum_(static_cast<float>(gain_history_.size())),
      input_ramp_(sample_rate_),
      reading_(std::make_shared<MeterCell>()),
      detector_(new_true_peak_meter()) {
    for (std::size_t i = 0; i < kLimiterParams.size(); ++i) derive(i);
}

}  // namespace ortle::audio
