#include "ortle/audio/dsp/drive.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ortle/audio/dsp/bessel.hpp"

namespace ortle::audio {

namespace {

// The tables by variant.
constexpr std::array<const std::array<EffectParam, 4>*, 3> kDriveTables = {&kOverdriveParams, &kDistortionParams,
                                                                      &kFuzzParams};

}  // namespace

std::array<float, 16> half_band_taps() {
    std::array<double, 16> t{};
    double sum = 0.0;
    const double norm = bessel_i0(8.0);
    for (int k = 0; k < 16; ++k) {
        const double n = 2.0 * k - 15.0;
        const double r = n / 15.0;
        const double window = bessel_i0(8.0 * std::sqrt(std::max(1.0 - r * r, 0.0))) / norm;
        t[k] = std::sin(std::numbers::pi * n / 2.0) / (std::numbers::pi * n) * window;
        sum += t[k];
    }
    std::array<float, 16> h{};
    for (int k = 0; k < 16; ++k) h[k] = static_cast<float>(0.5 * t[k] / sum);
    return h;
}

Drive::Drive(DriveVariant variant, std::uint32_t sample_rate)
    : variant_(variant),
      sample_rate_(static_cast<float>(sample_rate)),
      params_(*kDriveTables[static_cast<std::size_t>(variant)]),
      gain_ramp_(sample_rate_),
      root_ramp_(sample_rate_),
      level_ramp_(sample_rate_),
      taps_(half_band_taps()) {}

}  // namespace ortle::audio
