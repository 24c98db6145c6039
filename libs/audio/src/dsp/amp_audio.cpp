// The amplifier on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/amp.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/param_rules.hpp"

namespace ortle::audio {

namespace {

struct Section {
    BiquadKind kind;
    float freq, gain, q;
};

// The speaker models by "cab" value; the order of sections does not change the result.
constexpr std::array<std::array<Section, 6>, 4> kCabinets = {{
    {},
    {{{BiquadKind::high_pass, 90, 0, 0.7f},
      {BiquadKind::peak, 2000, 3, 1},
      {BiquadKind::low_pass, 5500, 0, 0.8f},
      {BiquadKind::low_pass, 7000, 0, 0.6f}}},
    {{{BiquadKind::high_pass, 75, 0, 0.7f},
      {BiquadKind::peak, 120, 2, 1},
      {BiquadKind::peak, 2500, 3, 1.2f},
      {BiquadKind::low_pass, 5000, 0, 0.8f},
      {BiquadKind::low_pass, 6500, 0, 0.6f}}},
    {{{BiquadKind::high_pass, 70, 0, 0.7f},
      {BiquadKind::peak, 110, 4, 1.2f},
      {BiquadKind::peak, 1800, -3, 1},
      {BiquadKind::peak, 3200, 4, 1.5f},
      {BiquadKind::low_pass, 4200, 0, 0.8f},
      {BiquadKind::low_pass, 5500, 0, 0.6f}}},
}};
// How many rows of kCabinets are filled for each model. The rest are zero-filled and must not
// reach cookbook_biquad, so a count changes together with its table.
constexpr std::array<std::size_t, 4> kCabinetSections = {0, 4, 5, 6};

// What the biased tanh gives for silence; run_sample subtracts it to cancel the offset that the
// 0.15 bias adds.
const float kTanh015 = std::tanh(0.15f);

}  // namespace

void Amp::compute_tone() {
    tone_[0] = cookbook_biquad(BiquadKind::low_shelf, 120.0f, params_[kBass], 0.7f, sample_rate_);
    tone_[1] = cookbook_biquad(BiquadKind::peak, 650.0f, params_[kMid], 0.7f, sample_rate_);
    tone_[2] = cookbook_biquad(BiquadKind::high_shelf, 2500.0f, params_[kTreble], 0.7f, sample_rate_);
    tone_[3] = cookbook_biquad(BiquadKind::high_shelf, 5000.0f, params_[kPresence], 0.7f, sample_rate_);
}

// Model 0 has no sections: cabinet_count_ becomes 0 and run_sample's cabinet loop leaves the
// sample unchanged.
void Amp::compute_cabinet() {
    const std::uint8_t model = cab();
    cabinet_count_ = kCabinetSections[model];
    for (std::size_t i = 0; i < cabinet_count_; ++i) {
        const Section& s = kCabinets[model][i];
        cabinet_[i] = cookbook_biquad(s.kind, s.freq, s.gain, s.q, sample_rate_);
    }
}

// A store that returns false leaves the filters as they are. Any index other than kCab, gain and
// master included, redesigns the four tone sections.
void Amp::set_param(std::size_t index, float value) {
    if (!params_.store(index, value)) return;
    if (index == kCab) {
        compute_cabinet();
    } else {
        compute_tone();
    }
}

// The order is high pass, biased tanh, low pass, second tanh, DC removal, tone, master, then
// either the impulse or the cabinet sections, not both. e is the linear input gain. Filter state
// lives in m, so one set of coefficients serves both channels.
float Amp::run_sample(ChannelMemory& m, Convolver* cabinet_impulse, float x, float e, float master,
                      float dc_coefficient) const {
    const float h = run_biquad(input_high_pass_, m.input, x);
    const float y1 = shape(ShaperFn::tanh, m.stage1, e * h + 0.15f) - kTanh015;
    const float u = run_biquad(inter_stage_low_pass_, m.inter_stage, y1);
    // Dividing by the same 1.8 keeps the slope for small signals near 1.
    const float y2 = shape(ShaperFn::tanh, m.stage2, 1.8f * u) / 1.8f;
    // m.dc follows the slow average of y2; subtracting it removes the offset that the asymmetric
    // first stage creates.
    m.dc += (y2 - m.dc) * dc_coefficient;
    float z = y2 - m.dc;
    for (std::size_t i = 0; i < tone_.size(); ++i) z = run_biquad(tone_[i], m.tone[i], z);
    z *= master;
    if (cabinet_impulse != nullptr) return cabinet_impulse->process(z);
    for (std::size_t i = 0; i < cabinet_count_; ++i) z = run_biquad(cabinet_[i], m.cabinet[i], z);
    return z;
}

void Amp::process(std::span<float> left, std::span<float> right) {
    gain_ramp_.update(db_to_gain(params_[kGain]));
    master_ramp_.update(db_to_gain(params_[kMaster]));
    // One-pole coefficient for a 10 Hz corner, about 0.0013 at 48 kHz.
    const float k = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 10.0f / sample_rate_);
    const std::size_t n = std::min(left.size(), right.size());
    Convolver* impulse_left = impulse_ ? &(*impulse_)[0] : nullptr;
    Convolver* impulse_right = impulse_ ? &(*impulse_)[1] : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        // Each ramp advances once per frame, not per channel, so both sides get the same gain.
        const float e = gain_ramp_.advance();
        const float m = master_ramp_.advance();
        left[i] = run_sample(channels_[0], impulse_left, left[i], e, m, k);
        right[i] = run_sample(channels_[1], impulse_right, right[i], e, m, k);
    }
}

void Amp::reset() {
    channels_ = {};
    gain_ramp_.restart();
    master_ramp_.restart();
    if (impulse_) {
        convolver_reset((*impulse_)[0]);
        convolver_reset((*impulse_)[1]);
    }
}

}  // namespace ortle::audio
