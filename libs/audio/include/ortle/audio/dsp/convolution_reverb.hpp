// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The convolution reverb ("reverb.convolution"): each channel convolved with its side of a
// stereo impulse response, through a predelay and a low and a high cut, mixed with the dry
// signal at equal power. The impulse comes from a file (decoded by the effect catalogue) or is
// synthesised from one of six rooms.
//
// Building an impulse and its convolvers allocates; it happens at construction and, for the
// "room" parameter, only before the first processed block. Processing allocates nothing.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/audio/dsp/convolver.hpp"
#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

struct RoomPreset {
    std::string_view name;
    float decay;  // seconds
    bool early_reflections;
    float brightness;
};

// "Small Room", "Studio Room", "Chamber", "Plate", "Concert Hall", "Cathedral".
std::span<const RoomPreset, 6> room_presets();

// One channel of a synthetic room impulse of n samples: decaying, darkening filtered noise with
// a 5 ms fade-in, optionally six early reflections, normalised to unit energy. Deterministic for
// a seed.
std::vector<float> noise_impulse(std::size_t n, float sample_rate, float decay, float brightness,
                                 bool early_reflections, std::uint32_t seed);

// The preset's stereo impulse (index clamped to 0..5), decay × 1.2 seconds long.
std::pair<std::vector<float>, std::vector<float>> room_impulse(int preset, std::uint32_t sample_rate);

// The room (one of the six above), mix, predelay in ms, the low and the high cut in Hz.
inline constexpr std::array kConvolutionReverbParams{
    choice("room", 5, 1),
    continuous("mix", 0.0f, 1.0f, 0.3f),
    continuous("predelay", 0.0f, 200.0f, 0.0f),
    continuous("lowcut", 20.0f, 1000.0f, 80.0f),
    continuous("highcut", 1000.0f, 20000.0f, 12000.0f),
};

class ConvolutionReverb final : public Effect {
public:
    static constexpr std::size_t kRoom = param_at(kConvolutionReverbParams, "room");
    static constexpr std::size_t kMix = param_at(kConvolutionReverbParams, "mix");
    static constexpr std::size_t kPredelay = param_at(kConvolutionReverbParams, "predelay");
    static constexpr std::size_t kLowCut = param_at(kConvolutionReverbParams, "lowcut");
    static constexpr std::size_t kHighCut = param_at(kConvolutionReverbParams, "highcut");

    // The "Studio Room" impulse.
    explicit ConvolutionReverb(std::uint32_t sample_rate);
    // A given impulse, each side cut to 10 seconds; `from_file` makes "room" ignored.
    ConvolutionReverb(std::uint32_t sample_rate, std::span<const float> left, std::span<const float> right,
                      bool from_file);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    // "room" is taken whole (the fraction cut off) and only before the first processed block,
    // without a file; a new room builds its impulse. The cuts recompute their filters at once.
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    // Silences the convolvers and the predelay; the filters and the mix keep their state.
    void reset() override;

    int room() const { return static_cast<int>(params_[kRoom]); }
    std::size_t predelay_samples() const { return predelay_; }
    float mix() const { return params_[kMix]; }
    float low_cut() const { return params_[kLowCut]; }
    float high_cut() const { return params_[kHighCut]; }
    bool from_file() const { return from_file_; }
    // Taps of the left and right impulses in use.
    std::size_t impulse_length(int side) const { return side == 0 ? left_length_ : right_length_; }

private:
    void install(std::span<const float> left, std::span<const float> right);
    // The impulse and convolvers of the chosen room (allocates: reached only before the first block).
    void build_room();
    float cut_coefficient(float hz) const;
    // The signal path's form of a stored value: the predelay in samples, the cuts' coefficients.
    void derive(std::size_t index);

    Convolver left_;
    Convolver right_;
    std::vector<float> ring_;  // predelay frames, left and right interleaved
    std::size_t ring_at_ = 0;
    std::size_t predelay_ = 0;
    float low_cut_coefficient_ = 0;
    std::array<float, 2> low_cut_state_{};
    float high_cut_coefficient_ = 0;
    std::array<float, 2> high_cut_state_{};
    float sample_rate_;
    ParamValues<kConvolutionReverbParams.size()> params_{kConvolutionReverbParams};
    ParamRamp mix_ramp_;
    bool from_file_ = false;
    bool started_ = false;
    std::size_t left_length_ = 0;
    std::size_t right_length_ = 0;
};

// The effect with the "Studio Room" impulse.
std::unique_ptr<ConvolutionReverb> new_convolution_reverb(std::uint32_t sample_rate);
// The effect with a given stereo impulse.
std::unique_ptr<ConvolutionReverb> new_convolution_reverb_from(std::uint32_t sample_rate, std::span<const float> left,
                                                               std::span<const float> right, bool from_file);

}  // namespace ortle::audio
