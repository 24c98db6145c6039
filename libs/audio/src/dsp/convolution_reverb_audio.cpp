// The convolution reverb on the audio thread: no allocation, lock or I/O (a room is chosen before the first block).
#include "ortle/audio/dsp/convolution_reverb.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

// One-pole step size for a corner in Hz: process moves each filter state by this fraction of its
// distance to the input.
float ConvolutionReverb::cut_coefficient(float hz) const {
    return 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * hz / sample_rate_);
}

void ConvolutionReverb::derive(std::size_t index) {
    if (index == kPredelay) {
        const float ms = params_[kPredelay];
        // The limit is one frame less than the ring, because a delay of the full ring would wrap
        // round to the slot that process has just written.
        predelay_ = std::min(base::saturate_cast<std::size_t>(ms / 1000.0f * sample_rate_), ring_.size() / 2 - 1);
    } else if (index == kLowCut) {
        low_cut_coefficient_ = cut_coefficient(params_[kLowCut]);
    } else if (index == kHighCut) {
        high_cut_coefficient_ = cut_coefficient(params_[kHighCut]);
    }
}

void ConvolutionReverb::set_param(std::size_t index, float value) {
    if (index != kRoom) {
        if (params_.store(index, value)) derive(index);
        return;
    }
    // A room is chosen before the first block; a file's impulse never changes.
    if (from_file_ || started_ || std::isnan(value)) return;
    const float last = kConvolutionReverbParams[kRoom].max;
    // Drops the fraction and clamps to the table's range: 2.7 becomes room 2, -1 becomes room 0.
    const float whole = std::min(std::trunc(std::max(value, 0.0f)), last);
    // Asking for the current room skips the costly rebuild.
    if (static_cast<int>(whole) == room()) return;
    params_.store(kRoom, whole);
    build_room();
}

void ConvolutionReverb::process(std::span<float> left, std::span<float> right) {
    // From here on set_param refuses a change of room, because build_room allocates.
    started_ = true;
    mix_ramp_.update(mix());
    const std::size_t frames = std::min(left.size(), right.size());
    const std::size_t ring_frames = ring_.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        const float mix = mix_ramp_.advance();
        // Equal-power mix: the squares of the two gains add up to 1. A mix of 0.25 gives wet 0.5
        // and dry about 0.87.
        const float wet_gain = std::sqrt(mix);
        const float dry_gain = std::sqrt(1.0f - mix);
        float in_l = left[i], in_r = right[i];
        if (predelay_ > 0) {
            ring_[2 * ring_at_] = in_l;
            ring_[2 * ring_at_ + 1] = in_r;
            // Adding ring_frames first keeps the unsigned value from going below 0: with 9601
            // frames, position 100 and a predelay of 480, the read is at 9221.
            const std::size_t from = (ring_at_ + ring_frames - predelay_) % ring_frames;
            in_l = ring_[2 * from];
            in_r = ring_[2 * from + 1];
            ring_at_ = ring_at_ + 1 == ring_frames ? 0 : ring_at_ + 1;
        }
        const std::array<float, 2> wet = {left_.process(in_l), right_.process(in_r)};
        std::array<float, 2> filtered{};
        for (std::size_t side = 0; side < 2; ++side) {
            // Subtracting this low-passed state from the wet signal makes the high pass; the
            // second state then low-passes what is left.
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
