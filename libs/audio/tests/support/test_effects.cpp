/*
 * Implements the gain, delay and recording effects and wraps lists of effects as owned chains.
 * Parameter indexes are resolved against the one shared table.
 */
#include "test_effects.hpp"

#include <algorithm>
#include <utility>

namespace ortle::audio::testing {

void GainEffect::process(std::span<float> left, std::span<float> right) {
    for (float& s : left) s *= gain_;
    for (float& s : right) s *= gain_;
}

std::string_view test_param_name(std::size_t index) { return index < kTestParams.size() ? kTestParams[index].name : ""; }

void GainEffect::set_param(std::size_t index, float value) {
    if (index == test_param("gain")) gain_ = value;
}

DelayEffect::DelayEffect(std::uint32_t samples) : left_(samples, 0.0f), right_(samples, 0.0f) {}

void DelayEffect::process(std::span<float> left, std::span<float> right) {
    // A delay of 0 passes the signal through; going on would take a remainder by zero.
    if (left_.empty()) return;
    for (std::size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
        // One swap reads the oldest sample and stores the new one in its place. With a delay of 2,
        // the input 1, 2, 3 comes out as 0, 0, 1.
        std::swap(left[i], left_[position_]);
        std::swap(right[i], right_[position_]);
        position_ = (position_ + 1) % left_.size();
    }
}

// The position can stay where it is, as every slot now holds silence.
void DelayEffect::reset() {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
}

void RecordingEffect::process(std::span<float> left, std::span<float> right) {
    // Once the reserved room is full, further blocks are processed but not recorded, so the vector
    // never grows.
    if (blocks.size() < blocks.capacity()) blocks.push_back(left.size());
    for (float& s : left) s += offset;
    for (float& s : right) s += offset;
}

void RecordingEffect::set_param(std::size_t index, float value) {
    if (param_calls.size() < param_calls.capacity()) param_calls.push_back({std::string(test_param_name(index)), value});
}

Owned<EffectChain> owned_chain(std::vector<std::unique_ptr<Effect>> effects) {
    return Owned<EffectChain>(new_effect_chain(std::move(effects)));
}

}  // namespace ortle::audio::testing
