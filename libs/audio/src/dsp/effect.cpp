#include "ortle/audio/dsp/effect.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

bool set_param_by_name(Effect& effect, std::string_view name, float value) {
    const std::optional<std::size_t> index = effect.param_index(name);
    if (!index) return false;
    effect.set_param(*index, value);
    return true;
}

ParamRamp::ParamRamp(float sample_rate)
    : length_(std::max<std::uint32_t>(1, base::saturate_cast<std::uint32_t>(0.01f * sample_rate))) {}

void ParamRamp::update(float wanted) {
    if (!started_) {
        current_ = wanted;
        target_ = wanted;
        remaining_ = 0;
        started_ = true;
        return;
    }
    if (wanted != target_ || std::isnan(wanted) || std::isnan(target_)) {
        target_ = wanted;
        remaining_ = length_;
        step_ = (target_ - current_) / static_cast<float>(length_);
    }
}

}  // namespace ortle::audio
