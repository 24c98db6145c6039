// The tremolo on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/tremolo.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/param_rules.hpp"

namespace ortle::audio {

void Tremolo::set_param(std::size_t index, float value) {
    params_.store(index, index == kSync && std::isnan(value) ? 0.0f : value);
    if (index == kRate && !lane_drives_rate_) own_rate_ = params_[kRate];
}

void Tremolo::follow_lane(std::size_t index, double start, double integral) {
    if (index != kRate || sync() > 0.0f) return;
    lane_drives_rate_ = true;
    lfo_.follow(static_cast<double>(own_rate_) * start + integral);
}

void Tremolo::set_tempo(float bpm) { store_tempo(tempo_, bpm); }

void Tremolo::process(std::span<float> left, std::span<float> right) {
    // A sync so small that the rate overflows leaves the LFO standing instead of turning it NaN.
    const float rate = lfo_rate();
    // Locked to the tempo, the phase at a place is the beats there over the beats of a cycle.
    lfo_.begin_block(std::isfinite(rate) ? static_cast<double>(rate) : 0.0,
                     sync() > 0.0f ? static_cast<double>(sync()) : 0.0);
    const float k = 12.0f * shape() + 1.0f;
    const float norm = std::tanh(k);
    depth_ramp_.update(depth());
    const bool auto_pan = pan();
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float phase = lfo_.advance();
        const float d = depth_ramp_.advance();
        const float l = 0.5f * std::tanh(k * std::sin(2.0f * std::numbers::pi_v<float> * phase)) / norm;
        const float gl = 1.0f - (l + 0.5f) * d;
        const float gr = auto_pan ? 1.0f - (0.5f - l) * d : gl;
        left[i] *= gl;
        right[i] *= gr;
    }
    lfo_.end_block(n);
    lane_drives_rate_ = false;
}

void Tremolo::reset() {
    lfo_.restart();
    depth_ramp_.restart();
}

}  // namespace ortle::audio
