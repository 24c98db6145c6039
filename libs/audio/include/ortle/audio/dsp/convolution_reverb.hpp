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

class ConvolutionReverb final : public Effect {
public:
    // The "Studio Room" impulse.
    explicit ConvolutionReverb(std::uint32_t sample_rate);
    // A given impulse, each side cut to 10 seconds; `from_file` makes "room" ignored.
    ConvolutionReverb(std::uint32_t sample_rate, std::span<const float> left, std::span<const float> right,
                      bool from_file);

    void process(std::span<float> left, std::span<float> right) override;
    // "mix" 0..1, "room" 0..5 (before processing and without a file only), "lowcut" 20..1000 Hz,
    // "highcut" 1000..20000 Hz, "predelay" 0..200 ms.
    void set_param(std::string_view name, float value) override;
    // Silences the convolvers and the predelay; the filters and the mix keep their state.
    void reset() override;

    int room() const { return room_; }
    std::size_t predelay_samples() const { return predelay_; }
    float mix() const { return mix_target_; }
    float low_cut() const { return low_cut_; }
    float high_cut() const { return high_cut_; }
    bool from_file() const { return from_file_; }
    // Taps of the left and right impulses in use.
    std::size_t impulse_length(int side) const { return side == 0 ? left_length_ : right_length_; }

private:
    void install(std::span<const float> left, std::span<const float> right);
    float cut_coefficient(float hz) const;

    Convolver left_;
    Convolver right_;
    std::vector<float> ring_;  // predelay frames, left and right interleaved
    std::size_t ring_at_ = 0;
    int room_ = 1;
    std::size_t predelay_ = 0;
    float low_cut_coefficient_ = 0;
    std::array<float, 2> low_cut_state_{};
    float high_cut_coefficient_ = 0;
    std::array<float, 2> high_cut_state_{};
    float sample_rate_;
    float mix_target_ = 0.3f;
    float low_cut_ = 80.0f;
    float high_cut_ = 12000.0f;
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
