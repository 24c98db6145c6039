/*
 * Designs the amplifier's fixed filters, its tone and cabinet sections, and swaps in a pair of
 * cabinet impulses for the per-sample path.
 */
#include "ortle/audio/dsp/amp.hpp"

#include <algorithm>

#include "ortle/audio/dsp/response_curve.hpp"
#include "ortle/base/numbers.hpp"

namespace ortle::audio {

Amp::Amp(std::uint32_t sample_rate)
    : sample_rate_(static_cast<float>(sample_rate)),
      gain_ramp_(sample_rate_),
      master_ramp_(sample_rate_),
      input_high_pass_(cookbook_biquad(BiquadKind::high_pass, 90.0f, 0.0f, 0.7f, sample_rate_)),
      inter_stage_low_pass_(cookbook_biquad(BiquadKind::low_pass, 6500.0f, 0.0f, 0.7f, sample_rate_)) {
    compute_tone();
    compute_cabinet();
}

void Amp::amp_set_ir(std::span<const float> left, std::span<const float> right) {
    // Half a second is the longest impulse kept, 24000 taps at 48 kHz. Two empty spans still set
    // impulse_, so run_sample then takes the convolver path.
    const auto most = base::saturate_cast<std::size_t>(0.5f * sample_rate_);
    left = left.first(std::min(left.size(), most));
    right = right.first(std::min(right.size(), most));
    impulse_ = std::make_unique<std::array<Convolver, 2>>(std::array<Convolver, 2>{new_convolver(left), new_convolver(right)});
    impulse_taps_ = {left.size(), right.size()};
}

std::vector<float> Amp::amp_tone_points(std::span<const float> frequencies) const {
    return amp_tone_curve(sample_rate_, tone_, frequencies);
}

}  // namespace ortle::audio
