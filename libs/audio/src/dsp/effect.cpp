#include "ortle/audio/dsp/effect.hpp"

#include <algorithm>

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

}  // namespace ortle::audio
