#include "ortle/audio/dsp/modulation.hpp"

#include <algorithm>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

namespace {

// The tables by variant.
constexpr std::array<const std::array<EffectParam, 4>*, 4> kModulationTables = {&kChorusParams, &kFlangerParams, &kPhaserParams,
                                                                      &kVibeParams};

}  // namespace

Modulation::Modulation(ModulationVariant variant, std::uint32_t sample_rate)
    : variant_(variant),
      sample_rate_(static_cast<float>(sample_rate)),
      params_(*kModulationTables[static_cast<std::size_t>(variant)]),
      depth_ramp_(sample_rate_),
      mix_ramp_(sample_rate_),
      lfo_(sample_rate_),
      own_rate_(params_[kRate]) {
    if (variant_ == ModulationVariant::chorus || variant_ == ModulationVariant::flanger) {
        // 50 ms of delay line; two entries at the least so that the interpolation has its pair.
        const std::size_t length = std::max<std::size_t>(base::saturate_cast<std::size_t>(0.05f * sample_rate_), 2);
        left_line_.assign(length, 0.0f);
        right_line_.assign(length, 0.0f);
    }
}

}  // namespace ortle::audio
