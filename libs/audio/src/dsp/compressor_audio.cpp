// The compressor on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/compressor.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/level_detector.hpp"

namespace ortle::audio {

void Compressor::set_param(std::size_t index, float value) { params_.store(index, value); }

// Keyed picks at compile time whether the level comes from the key or from the signal itself.
// Without a key the detector spans alias the output, so the level for i is taken before sample i
// is scaled.
template <bool Keyed>
void Compressor::run(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                     std::span<const float> key_right) {
    makeup_ramp_.update(params_[kMakeup]);
    const float ca = std::exp(-1.0f / (sample_rate_ * std::max(params_[kAttack], 0.1f) * 0.001f));
    const float cr = std::exp(-1.0f / (sample_rate_ * std::max(params_[kRelease], 1.0f) * 0.001f));
    // Zero or negative: dB of reduction per dB over the threshold. Ratio 4 gives -0.75, so 8 dB
    // over asks for -6 dB.
    const float slope = 1.0f / std::max(params_[kRatio], 1.0f) - 1.0f;
    const float knee = std::max(params_[kKnee], 0.0f);
    const float threshold = params_[kThreshold];
    const std::span<const float> detect_left = Keyed ? key_left : std::span<const float>(left);
    const std::span<const float> detect_right = Keyed ? key_right : std::span<const float>(right);

    float deepest = 0.0f;
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float m = makeup_ramp_.advance();
        const float level = detected_level<Keyed>(detect_left, detect_right, i);
        // The floor stands for -180 dB and keeps log10 off zero; fmax also turns a NaN level into
        // it.
        const float l = 20.0f * std::log10(std::fmax(level, 1e-9f));
        const float over = l - threshold;
        float g;
        if (2.0f * over < -knee) {
            g = 0.0f;
        } else if (knee > 0.0f && 2.0f * over <= knee) {
            // In the knee the reduction grows as a square and meets the straight line at the upper
            // end: knee 6 and ratio 4 give -0.5625 dB at the threshold and -2.25 dB at 3 dB over.
            const float into = over + knee / 2.0f;
            g = into * into * slope / (2.0f * knee);
        } else {
            g = over * slope;
        }
        // A target below the envelope means more reduction, so attack applies; otherwise release.
        const float c = envelope_ > g ? ca : cr;
        envelope_ = (envelope_ - g) * c + g;
        if (envelope_ < deepest) deepest = envelope_;
        const float gain = std::pow(10.0f, (m + envelope_) / 20.0f);
        left[i] *= gain;
        right[i] *= gain;
    }
    // The meter gets the block's deepest reduction as a positive number, 0 when there was none.
    meter_->store(0.0f - deepest);
}

void Compressor::process(std::span<float> left, std::span<float> right) { run<false>(left, right, {}, {}); }

void Compressor::process_sidechain(std::span<float> left, std::span<float> right, std::span<const float> key_left,
                                   std::span<const float> key_right) {
    run<true>(left, right, key_left, key_right);
}

void Compressor::reset() {
    envelope_ = 0.0f;
    makeup_ramp_.restart();
}

}  // namespace ortle::audio
