// The master limiter on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/master_limiter.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/param_rules.hpp"

namespace ortle::audio {

namespace {

// A release time in milliseconds as the per-sample share by which the gain recovers.
float release_coefficient_for(float ms, float sample_rate) {
    return 1.0f - std::exp(-1.0f / (ms * 0.001f * sample_rate));
}

}  // namespace

void MasterLimiter::derive(std::size_t index) {
    const float value = params_[index];
    if (index == kInput) {
        input_gain_ = db_to_gain(value);
    } else if (index == kCeiling) {
        ceiling_ = db_to_gain(value);
    } else if (index == kRelease) {
        release_ = release_coefficient_for(value, sample_rate_);
    }
}

void MasterLimiter::set_param(std::size_t index, float value) {
    if (params_.store(index, value)) derive(index);
}

float MasterLimiter::window_minimum(float needed) {
    const std::size_t c = look_ahead_;
    // Entries needing as much gain or more than this sample can never be the minimum again.
    while (queue_length_ > 0 && queue_[(queue_head_ + queue_length_ - 1) % c].gain >= needed) --queue_length_;
    // The front leaves once it is c samples old; one sample comes in per call, so one at most leaves.
    if (queue_length_ > 0 && queue_[queue_head_].sample + c <= sample_number_) {
        queue_head_ = (queue_head_ + 1) % c;
        --queue_length_;
    }
    queue_[(queue_head_ + queue_length_) % c] = QueueEntry{sample_number_, needed};
    ++queue_length_;
    ++sample_number_;
    return queue_[queue_head_].gain;
}

void MasterLimiter::process(std::span<float> left, std::span<float> right) {
    input_ramp_.update(input_gain_);
    const std::size_t frames = std::min(left.size(), right.size());
    const std::size_t c = look_ahead_;
    const std::size_t ramp = gain_history_.size();
    const float length = static_cast<float>(ramp);
    float smallest_gain = 1.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        const float e = input_ramp_.advance();
        const float xl = left[i] * e;
        const float xr = right[i] * e;

        const float peak = true_peak_step(detector_, xl, xr);
        const float needed = peak > ceiling_ ? ceiling_ / peak : 1.0f;
        const float u = std::min(window_minimum(needed), 1.0f);

        // The average of the last window minima falls along a straight line over the ramp, so the
        // gain is fully down when the peak leaves the delay line.
        gain_history_sum_ = gain_history_sum_ - gain_history_[ramp_position_] + u;
        gain_history_[ramp_position_] = u;
        ramp_position_ = ramp_position_ + 1 == ramp ? 0 : ramp_position_ + 1;
        const float v = std::min(gain_history_sum_ / length, 1.0f);

        if (v < current_gain_) {
            current_gain_ = v;
        } else {
            current_gain_ += (v - current_gain_) * release_;
        }

        const float delayed_l = delay_left_[position_];
        const float delayed_r = delay_right_[position_];
        delay_left_[position_] = xl;
        delay_right_[position_] = xr;
        position_ = position_ + 1 == c ? 0 : position_ + 1;

        // A last clip at the ceiling catches what the sample peaks still overshoot.
        left[i] = std::clamp(delayed_l * current_gain_, -ceiling_, ceiling_);
        right[i] = std::clamp(delayed_r * current_gain_, -ceiling_, ceiling_);
        smallest_gain = std::min(smallest_gain, current_gain_);
    }
    // (The maximum with 0 keeps a block without reduction from reading −0.)
    reading_->store(frames == 0 ? 0.0f : std::max(0.0f, -20.0f * std::log10(std::max(smallest_gain, 1e-6f))));
}

void MasterLimiter::reset() {
    detector_.left.fill(0.0f);
    detector_.right.fill(0.0f);
    std::fill(delay_left_.begin(), delay_left_.end(), 0.0f);
    std::fill(delay_right_.begin(), delay_right_.end(), 0.0f);
    queue_length_ = 0;
    std::fill(gain_history_.begin(), gain_history_.end(), 1.0f);
    gain_history_sum_ = static_cast<float>(gain_history_.size());
    current_gain_ = 1.0f;
    input_ramp_.restart();
}

}  // namespace ortle::audio
