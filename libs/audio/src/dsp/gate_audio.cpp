// The noise gate on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/gate.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/level_detector.hpp"
#include "dsp/param_rules.hpp"
#include "ortle/base/numbers.hpp"

namespace ortle::audio {

void NoiseGate::set_param(std::size_t index, float value) { params_.store(index, value); }

template <bool Keyed>
void NoiseGate::run(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                    std::span<const float> key_right) {
    // Per-sample fall of the peak detector, a 10 ms time constant: at 48000 Hz it drops to about
    // 37% in 480 samples.
    const float decay = std::exp(-1.0f / (0.01f * sample_rate_));
    const float threshold = params_[kThreshold];
    const float floor = db_to_gain(params_[kRange]);
    // Share of the remaining distance to the target covered per sample; the lower bound on the
    // time keeps the divisor above zero.
    const float attack_step = 1.0f - std::exp(-1.0f / (std::max(params_[kAttack], 0.05f) * 0.001f * sample_rate_));
    const float release_step = 1.0f - std::exp(-1.0f / (std::max(params_[kRelease], 1.0f) * 0.001f * sample_rate_));
    // Milliseconds to samples: a hold of 50 at 48000 Hz gives 2400.
    const std::uint64_t hold_length = base::saturate_cast<std::uint64_t>(sample_rate_ * params_[kHold] * 0.001f);
    const float close_below = threshold - 3.0f;
    const std::span<const float> detect_left = Keyed ? key_left : std::span<const float>(left);
    const std::span<const float> detect_right = Keyed ? key_right : std::span<const float>(right);

    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float level = detected_level<Keyed>(detect_left, detect_right, i);
        detector_ *= decay;
        // Rises are taken at once. A NaN compares false with everything, so without the second
        // test it would stay in the detector for good.
        if (level > detector_ || std::isnan(detector_)) detector_ = level;
        const float l = 20.0f * std::log10(std::fmax(detector_, 1e-9f));
        if (l > threshold) {
            open_ = true;
            // Reloaded on every sample above the threshold; between the two levels the count
            // neither runs nor reloads.
            hold_counter_ = hold_length;
        } else if (l < close_below) {
            // The hold time runs only while the level stays more than 3 dB under the threshold.
            if (hold_counter_ == 0) {
                open_ = false;
            } else {
                --hold_counter_;
            }
        }
        const float target = open_ ? 1.0f : floor;
        // Closing eases towards the range gain, not to silence: with a floor of 0.1 and a release
        // step of 0.01, a gain of 1 goes to 0.991.
        gain_ += (target > gain_ ? attack_step : release_step) * (target - gain_);
        left[i] *= gain_;
        right[i] *= gain_;
    }
    meter_->store(open_ ? 1.0f : 0.0f);
}

void NoiseGate::process(std::span<float> left, std::span<float> right) { run<false>(left, right, {}, {}); }

void NoiseGate::process_sidechain(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                                  std::span<const float> key_right) {
    run<true>(left, right, key_left, key_right);
}

// A leftover hold count does no harm, since it matters only while the gate is open and opening
// reloads it. The gain restarts from silence and climbs at the attack rate, even towards the
// floor.
void NoiseGate::reset() {
    open_ = false;
    detector_ = 0.0f;
    gain_ = 0.0f;
}

}  // namespace ortle::audio
