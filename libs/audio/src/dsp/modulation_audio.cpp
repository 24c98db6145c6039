// The modulation effects on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/modulation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The coefficient of a first-order all-pass with its corner at f.
inline float all_pass_coefficient(float f, float fs) {
    // Both callers cap f at 0.45 of fs, because the tangent has its pole at half the sample rate.
    // At a quarter of fs, t is 1 and the coefficient 0; lower corners bring it towards −1.
    const float t = std::tan(std::numbers::pi_v<float> * f / fs);
    return (t - 1.0f) / (t + 1.0f);
}

}  // namespace

// The rate is read back from params_ so that own_rate_ follows the stored value. While a lane
// drives the rate, own_rate_ stays put, since follow_lane builds the LFO's position on it.
void Modulation::set_param(std::size_t index, float value) {
    params_.store(index, value);
    if (index == kRate && !lane_drives_rate_) own_rate_ = params_[kRate];
}

// Goes before process in each block the lane drives, as process drops the flag at its end. With an
// own rate of 2, a start of 3 and an integral of 0.5, the LFO is handed 6.5.
void Modulation::follow_lane(std::size_t index, double start, double integral) {
    if (index != kRate) return;
    lane_drives_rate_ = true;
    lfo_.follow(static_cast<double>(own_rate_) * start + integral);
}

// At 48 kHz and full depth the chorus delay swings between 288 and 864 samples around 576.
float Modulation::delayed(std::vector<float>& line, float x, float s, float depth) const {
    const bool chorus = variant_ == ModulationVariant::chorus;
    const float scale = chorus ? 0.006f : 0.002f;
    const float base = chorus ? 0.012f : 0.0025f;
    const std::size_t length = line.size();
    const float delay = std::max((s * scale * depth + base) * sample_rate_, 1.0f);
    // The read position, write position + length − delay, is taken apart into the entry a whole
    // number of samples back and the fraction before it, so that the interpolation's fraction
    // does not depend on where in the line the write position stands (in single precision a
    // position near the line's end would keep fewer bits of it).
    const float whole = std::floor(delay);
    const float part = delay - whole;
    const std::size_t back = std::min(base::saturate_cast<std::size_t>(whole), length - 1);
    // With write_ at 3, back at 5 and a length of 10, i1 wraps to 8 and i0, one sample older, is
    // 7. A delay of 5.25 then takes three quarters of i1 and one quarter of i0.
    const std::size_t i1 = write_ >= back ? write_ - back : write_ + length - back;
    const std::size_t i0 = i1 == 0 ? length - 1 : i1 - 1;
    const float y = part > 0.0f ? line[i0] + (line[i1] - line[i0]) * (1.0f - part) : line[i1];
    // Written only after the read: at the longest delay i0 is write_ itself, which must still hold
    // the oldest sample.
    line[write_] = feedback() * y + x;
    return y;
}

float Modulation::phaser(ChannelMemory& m, float x, float v, float depth) const {
    // For v from 0.5 down to 0 the exponent runs from 0 to depth, so at full depth the corner
    // sweeps from 200 Hz to 2000 Hz.
    const float fc = std::min(200.0f * std::pow(10.0f, ((1.0f - 4.0f * v) * 0.5f + 0.5f) * depth), 0.45f * sample_rate_);
    const float a = all_pass_coefficient(fc, sample_rate_);
    float u = m.feedback * feedback() + x;
    for (AllPass& stage : m.stages) {
        const float y = a * u + stage.input - a * stage.output;
        // Each stage keeps its own last input and output, so u is stored before it becomes the
        // next stage's input.
        stage.input = u;
        stage.output = y;
        u = y;
    }
    m.feedback = u;
    return u;
}

float Modulation::vibe(ChannelMemory& m, float x, float s, float depth) const {
    static constexpr std::array<float, 4> kCorners = {80.0f, 250.0f, 700.0f, 2000.0f};
    const float c = std::pow(0.5f * s + 0.5f, 1.8f);
    // As s goes from −1 to 1, c goes from 0 to 1, and at full depth k goes from 1 to 3.5, moving
    // the 80 Hz corner up to 280 Hz.
    const float k = 2.5f * depth * c + 1.0f;
    float u = x;
    for (std::size_t j = 0; j < m.stages.size(); ++j) {
        const float a = all_pass_coefficient(std::min(k * kCorners[j], 0.45f * sample_rate_), sample_rate_);
        AllPass& stage = m.stages[j];
        const float y = a * u + stage.input - a * stage.output;
        stage.input = u;
        stage.output = y;
        u = y;
    }
    return u;
}

void Modulation::process(std::span<float> left, std::span<float> right) {
    depth_ramp_.update(depth());
    mix_ramp_.update(mix());
    lfo_.begin_block(static_cast<double>(rate()));
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float phase = lfo_.advance();
        const float d = depth_ramp_.advance();
        const float w = mix_ramp_.advance();
        for (int channel = 0; channel < 2; ++channel) {
            // The right channel runs a quarter cycle ahead: a phase of 0.9 becomes 0.15.
            const float p = channel == 0 ? phase : std::fmod(phase + 0.25f, 1.0f);
            const float s = std::sin(kTwoPi * p);
            float& sample = channel == 0 ? left[i] : right[i];
            const float x = sample;
            float y;
            switch (variant_) {
                case ModulationVariant::chorus:
                case ModulationVariant::flanger:
                    y = delayed(channel == 0 ? left_line_ : right_line_, x, s, d);
                    break;
                case ModulationVariant::phaser: y = phaser(channels_[channel], x, std::fabs(p - 0.5f), d); break;
                case ModulationVariant::vibe:
                default: y = vibe(channels_[channel], x, s, d); break;
            }
            sample = y * w + x * (1.0f - w);
        }
        // Moves on only after both channels have used the same position; the two lines are of
        // equal length.
        if (!left_line_.empty()) write_ = write_ + 1 == left_line_.size() ? 0 : write_ + 1;
    }
    lfo_.end_block(n);
    lane_drives_rate_ = false;
}

// write_ may stay where it is, since lines full of zeros read the same from anywhere.
void Modulation::reset() {
    std::fill(left_line_.begin(), left_line_.end(), 0.0f);
    std::fill(right_line_.begin(), right_line_.end(), 0.0f);
    channels_ = {};
    depth_ramp_.restart();
    mix_ramp_.restart();
}

}  // namespace ortle::audio
