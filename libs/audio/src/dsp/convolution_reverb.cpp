/*
 * Makes the impulses of the convolution reverb, from a synthesised room or from samples handed in,
 * and loads them into one Convolver per side. A room is filtered, decaying noise with optional
 * early reflections; its seeds come from the preset, so the same preset and sample rate give the
 * same room. Both constructors and build_room end in install, which also limits the length.
 */
#include "ortle/audio/dsp/convolution_reverb.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

namespace {

constexpr std::array<RoomPreset, 6> kRooms = {{
    {"Small Room", 0.45f, true, 0.55f},
    {"Studio Room", 0.8f, true, 0.6f},
    {"Chamber", 1.3f, true, 0.7f},
    {"Plate", 1.8f, false, 0.9f},
    {"Concert Hall", 2.6f, true, 0.6f},
    {"Cathedral", 4.5f, true, 0.45f},
}};

constexpr std::array<float, 6> kReflectionLevels = {0.6f, 0.45f, 0.3375f, 0.253125f, 0.18984375f, 0.14238281f};

// 32-bit xorshift; each draw advances the state and gives a value in −1..1.
class Xorshift {
public:
    // The seed must not be 0, a state xorshift never leaves.
    explicit Xorshift(std::uint32_t seed) : x_(seed) {}
    float draw() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return 2.0f * static_cast<float>(x_) * 0x1p-32f - 1.0f;
    }

private:
    std::uint32_t x_;
};

}  // namespace

std::span<const RoomPreset, 6> room_presets() { return kRooms; }

std::vector<float> noise_impulse(std::size_t n, float r, float d, float b, bool early_reflections, std::uint32_t seed) {
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    std::vector<float> out(n);
    Xorshift random(seed);
    float lp = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / r;
        // exp(-6.91) is about 0.001, so the noise has fallen by 60 dB at t = d.
        const float envelope = std::exp(-6.91f * t / d);
        // The low-pass corner falls from b * 14000 + 1500 Hz towards 1500 Hz, so the tail gets
        // darker as it decays.
        const float cutoff = std::exp(-2.0f * t / d) * (b * 14000.0f) + 1500.0f;
        const float a = 1.0f - std::exp(-two_pi * cutoff / r);
        lp = lp + (random.draw() - lp) * a;
        out[i] = std::min(t / 0.005f, 1.0f) * envelope * lp;
    }
    if (early_reflections) {
        const float t0 = std::sqrt(d) * 0.025f;
        for (std::size_t k = 0; k < kReflectionLevels.size(); ++k) {
            // Reflection k lands between k and k + 1 times t0, after a first 4 ms; for d = 0.45,
            // t0 is about 16.8 ms. These draws continue the noise's sequence, so reordering them
            // changes how the rooms sound.
            const float u = random.draw();
            const auto position =
                base::saturate_cast<std::size_t>(((std::abs(u) + static_cast<float>(k)) * t0 + 0.004f) * r);
            if (position < n) out[position] += random.draw() > 0.0f ? kReflectionLevels[k] : -kReflectionLevels[k];
        }
    }
    float energy = 0.0f;
    for (float v : out) energy += v * v;
    // Scaling to unit energy keeps rooms of different lengths at comparable levels; the floor
    // avoids dividing an all-zero impulse by zero.
    const float norm = std::max(std::sqrt(energy), 1e-9f);
    for (float& v : out) v /= norm;
    return out;
}

std::pair<std::vector<float>, std::vector<float>> room_impulse(int preset, std::uint32_t sample_rate) {
    const auto index = static_cast<std::uint32_t>(std::clamp(preset, 0, 5));
    const RoomPreset& room = kRooms[index];
    const float rate = static_cast<float>(sample_rate);
    // Runs a fifth past the decay time, to about -72 dB: 4.5 s gives 259200 taps at 48 kHz.
    const auto length = base::saturate_cast<std::size_t>(room.decay * 1.2f * rate);
    // Different seeds give the two sides different noise, and so stereo width; neither seed is 0
    // for an index of 0 to 5.
    return {noise_impulse(length, rate, room.decay, room.brightness, room.early_reflections, index ^ 0x12345678u),
            noise_impulse(length, rate, room.decay, room.brightness, room.early_reflections,
                          (index << 3) ^ 0x87654321u)};
}

ConvolutionReverb::ConvolutionReverb(std::uint32_t sample_rate)
    : ConvolutionReverb(sample_rate, {}, {}, false) {
    const auto [left, right] = room_impulse(room(), sample_rate);
    install(left, right);
}

ConvolutionReverb::ConvolutionReverb(std::uint32_t sample_rate, std::span<const float> left,
                                     std::span<const float> right, bool from_file)
    : left_(std::span<const float>{}),
      right_(std::span<const float>{}),
      ring_(2 * (base::saturate_cast<std::size_t>(0.2f * static_cast<float>(sample_rate)) + 1), 0.0f),
      sample_rate_(static_cast<float>(sample_rate)),
      mix_ramp_(static_cast<float>(sample_rate)),
      from_file_(from_file) {
    // Needs ring_ and sample_rate_, which the initialisers have set: derive limits the predelay by
    // the ring size. The ring holds interleaved stereo frames, 0.2 s plus one.
    for (std::size_t i = 0; i < kConvolutionReverbParams.size(); ++i) derive(i);
    install(left, right);
}

void ConvolutionReverb::install(std::span<const float> left, std::span<const float> right) {
    // Ten seconds at most. Convolver takes what it needs from the spans while it is built, so the
    // caller can free them afterwards.
    const auto most = base::saturate_cast<std::size_t>(10.0f * sample_rate_);
    left = left.first(std::min(left.size(), most));
    right = right.first(std::min(right.size(), most));
    left_ = Convolver(left);
    right_ = Convolver(right);
    left_length_ = left.size();
    right_length_ = right.size();
}

void ConvolutionReverb::build_room() {
    const auto [left, right] = room_impulse(room(), static_cast<std::uint32_t>(sample_rate_));
    install(left, right);
}

std::unique_ptr<ConvolutionReverb> new_convolution_reverb(std::uint32_t sample_rate) {
    return std::make_unique<ConvolutionReverb>(sample_rate);
}

std::unique_ptr<ConvolutionReverb> new_convolution_reverb_from(std::uint32_t sample_rate, std::span<const float> left,
                                                               std::span<const float> right, bool from_file) {
    return std::make_unique<ConvolutionReverb>(sample_rate, left, right, from_file);
}

}  // namespace ortle::audio
