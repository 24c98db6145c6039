// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The parametric equaliser ("eq.parametric"): eight cookbook biquad bands in series, then an
// output gain, on both channels.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/audio/dsp/biquad.hpp"
#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/response_curve.hpp"

namespace ortle::audio {

struct EqBand {
    float freq = 1000.0f;  // Hz
    float gain = 0.0f;     // dB
    float q = 1.0f;
    std::uint8_t type = 2;  // `BiquadKind` code
    bool on = true;
};

inline constexpr std::size_t kEqBands = 8;

// The names of band n's parameters ("b" n and a suffix), in their order on, type, freq, gain, q.
inline constexpr std::array<std::array<std::string_view, 5>, kEqBands> kEqBandNames = {{
    {"b1on", "b1type", "b1freq", "b1gain", "b1q"},
    {"b2on", "b2type", "b2freq", "b2gain", "b2q"},
    {"b3on", "b3type", "b3freq", "b3gain", "b3q"},
    {"b4on", "b4type", "b4freq", "b4gain", "b4q"},
    {"b5on", "b5type", "b5freq", "b5gain", "b5q"},
    {"b6on", "b6type", "b6freq", "b6gain", "b6q"},
    {"b7on", "b7type", "b7freq", "b7gain", "b7q"},
    {"b8on", "b8type", "b8freq", "b8gain", "b8q"},
}};

// Five parameters per band, band after band, then "output" in dB: the band's switch, its type
// (0 low cut, 1 low shelf, 2 bell, 3 notch, 4 high shelf, 5 high cut; a rounded value outside
// gives a bell), frequency in Hz, gain in dB and q.
constexpr std::array<EffectParam, 5 * kEqBands + 1> eq_params() {
    struct Band {
        bool on;
        int type;
        float freq, q;
    };
    constexpr Band kBands[kEqBands] = {{false, 0, 40.0f, 0.71f},  {true, 1, 100.0f, 0.71f}, {true, 2, 250.0f, 1.0f},
                                       {true, 2, 700.0f, 1.0f},   {true, 2, 1800.0f, 1.0f}, {true, 2, 4000.0f, 1.0f},
                                       {true, 4, 8000.0f, 0.71f}, {false, 5, 16000.0f, 0.71f}};
    std::array<EffectParam, 5 * kEqBands + 1> params{};
    for (std::size_t b = 0; b < kEqBands; ++b) {
        const auto& names = kEqBandNames[b];
        params[5 * b] = toggle(names[0], kBands[b].on);
        params[5 * b + 1] = choice(names[1], 5, kBands[b].type, 2);
        params[5 * b + 2] = continuous(names[2], 20.0f, 20000.0f, kBands[b].freq);
        params[5 * b + 3] = continuous(names[3], -24.0f, 24.0f, 0.0f);
        params[5 * b + 4] = continuous(names[4], 0.1f, 18.0f, kBands[b].q);
    }
    params[5 * kEqBands] = continuous("output", -24.0f, 24.0f, 0.0f);
    return params;
}
inline constexpr std::array kEqParams = eq_params();

// The index of an equaliser parameter: the table's names, and band numbers written with leading
// zeros ("b03gain"); none for any other name.
std::optional<std::size_t> eq_param_index(std::string_view name);

class ParametricEq final : public Effect {
public:
    static constexpr std::size_t kOutput = param_at(kEqParams, "output");

    explicit ParametricEq(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    std::optional<std::size_t> param_index(std::string_view name) const override { return eq_param_index(name); }
    // A band parameter recomputes that band's coefficients at once.
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    void reset() override;

    // One level in dB per frequency: the output gain plus the bands that are on.
    std::vector<float> eq_response_points(std::span<const float> frequencies) const;

    // Bands and coefficient sets, numbered from 0 here.
    const EqBand& band(std::size_t index) const { return bands_[index]; }
    const Biquad& band_coefficients(std::size_t index) const { return coefficients_[index]; }
    float output_db() const { return params_[kOutput]; }

private:
    void compute_band(std::size_t index);
    void run_channel(std::span<float> samples, std::array<BiquadMemory, 8>& memory, ParamRamp& ramp);

    float sample_rate_;
    ParamValues<kEqParams.size()> params_{kEqParams};
    std::array<EqBand, 8> bands_;
    std::array<Biquad, 8> coefficients_;
    std::array<BiquadMemory, 8> left_memory_{};
    std::array<BiquadMemory, 8> right_memory_{};
    ParamRamp output_ramp_;
};

}  // namespace ortle::audio
