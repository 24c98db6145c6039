// The convolution reverb's audio-thread work. Nothing here allocates.
#include <algorithm>
#include <cmath>

#include "ortle/audio/dsp/convolution_reverb.hpp"

namespace ortle::audio {

void ConvolutionReverb::process(std::span<float> left, std::span<float> right) {
    started_ = true;
    mix_ramp_.update(mix());
    const std::size_t frames = std::min(left.size(), right.size());
    const std::size_t ring_frames = ring_.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        const float mix = mix_ramp_.advance();
        const float wet_gain = std::sqrt(mix);
        const float dry_gain = std::sqrt(1.0f - mix);
        float in_l = left[i], in_r = right[i];
        if (predelay_ > 0) {
            ring_[2 * ring_at_] = in_l;
            ring_[2 * ring_at_ + 1] = in_r;
            const std::size_t from = (ring_at_ + ring_frames - predelay_) % ring_frames;
            in_l = ring_[2 * from];
            in_r = ring_[2 * from + 1];
            ring_at_ = ring_at_ + 1 == ring_frames ? 0 : ring_at_ + 1;
        }
        const std::array<float, 2> wet = {left_.process(in_l), right_.process(in_r)};
        std::array<float, 2> filtered{};
        for (std::size_t side = 0; side < 2; ++side) {
            low_cut_state_[side] += (wet[side] - low_cut_state_[side]) * low_cut_coefficient_;
            high_cut_state_[side] +=
                (wet[side] - low_cut_state_[side] - high_cut_state_[side]) * high_cut_coefficient_;
            filtered[side] = high_cut_state_[side];
        }
        left[i] = filtered[0] * wet_gain + left[i] * dry_gain;
        right[i] = filtered[1] * wet_gain + right[i] * dry_gain;
    }
}

void ConvolutionReverb::reset() {
    left_.reset();
    right_.reset();
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    ring_at_ = 0;
}

}  // namespace ortle::audio
