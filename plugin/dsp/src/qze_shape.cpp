// Impulse shaping in the time domain: a window of the source (optionally reversed), a
// transposition by resampling, a 6-second cap, a speed wobble and a narrowed band for wear, a
// decay tilt, a low-pass closing over the impulse, fades, and an optional energy normalisation.
// The result buffers come from malloc; the caller frees them.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qze_dsp.h"

namespace {

constexpr float kTwoPiF = 6.2831855f;

// The negated comparison also sends NaN to lo.
float clamp_unit(float v, float lo) {
    if (!(v > lo)) return lo;
    return v > 1.0f ? 1.0f : v;
}

// The speed wobble of wear: the channel read again at a wandering position.
void wobble(float *x, int32_t n, float rate, float age) {
    auto *scratch = static_cast<float *>(std::malloc(static_cast<size_t>(n) * sizeof(float)));
    if (scratch == nullptr) return;
    double pos = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        const auto i = static_cast<int64_t>(pos);
        // Interpolation needs the next sample too, so reads at or past the last one give silence.
        scratch[j] = i + 1 < n ? x[i] + (x[i + 1] - x[i]) * static_cast<float>(pos - static_cast<double>(i)) : 0.0f;
        // At age 1 the reading speed stays between 0.9945 and 1.0055.
        pos += 1.0 + 0.004 * age * std::sin(4.39822971 * j / rate) + 0.0015 * age * std::sin(32.04424503 * j / rate);
        if (pos < 0.0) pos = 0.0;
    }
    std::memcpy(x, scratch, static_cast<size_t>(n) * sizeof(float));
    std::free(scratch);
}

}  // namespace

extern "C" {

// Zero is neutral for the remaining settings: a length of 0, for example, runs to the end of the
// source.
void qze_shape_defaults(qze_shape_t *s) {
    std::memset(s, 0, sizeof *s);
    s->fadeOut = 0.01f;
    s->normalize = 1;
}

// Returns the frames per channel, or 0 if there is no result. For a mono source out[1] stays null.
// Null settings select the defaults.
int qze_shape_impulse(const qze_sample_t *sample, float rate, const qze_shape_t *settings, float *out[2]) {
    out[0] = nullptr;
    out[1] = nullptr;
    if (sample == nullptr || sample->frames <= 0 || !(rate > 0.0f) || sample->left == nullptr) return 0;
    qze_shape_t defaults;
    qze_shape_defaults(&defaults);
    const qze_shape_t &set = settings != nullptr ? *settings : defaults;
    // A second channel that is not there is not read.
    const int channels = sample->channels >= 2 && sample->right != nullptr ? 2 : 1;
    const int32_t frames = sample->frames;

    int32_t start = qze_dsp::trunc_i32(set.start * sample->rate);
    // Clamping in this order leaves a start inside the source, and n ends up at least 1, however
    // far out the settings are.
    if (start > frames - 1) start = frames - 1;
    if (start < 0) start = 0;
    int32_t n = frames - start;
    if (set.length > 0.0f) {
        const int32_t asked = qze_dsp::trunc_i32(set.length * sample->rate);
        if (asked < n) n = asked;
    }
    if (n < 1) n = 1;
    // Output samples per source sample: with equal rates, pitch 12 gives 0.5.
    const double rho = static_cast<double>(rate / sample->rate) / std::pow(2.0, static_cast<double>(set.pitch) / 12.0);

    int32_t produced = 0;
    for (int c = 0; c < channels; ++c) {
        const float *src = c == 0 ? sample->left : sample->right;
        auto *copy = static_cast<float *>(std::malloc(static_cast<size_t>(n) * sizeof(float)));
        if (copy == nullptr) return 0;
        // Reversal comes before the shaping, so tilt, damping and fades still run forward in the
        // result. Start 10 with n 4 reads 13, 12, 11, 10.
        for (int32_t k = 0; k < n; ++k) copy[k] = set.reverse ? src[start + n - 1 - k] : src[start + k];
        // With a ratio of practically one the copy itself becomes the result and passes to the
        // caller.
        if (std::fabs(rho - 1.0) < 1e-9) {
            out[c] = copy;
            produced = n;
            continue;
        }
        int32_t length = 0;
        float *resampled = qze_resample(copy, n, rho, &length);
        std::free(copy);
        if (resampled == nullptr) {
            // A channel not yet filled is null, which free accepts.
            std::free(out[0]);
            std::free(out[1]);
            out[0] = nullptr;
            out[1] = nullptr;
            return 0;
        }
        out[c] = resampled;
        produced = length;
    }

    const int32_t limit = qze_dsp::trunc_i32(6.0f * rate);
    // The cap shortens only the count; the buffers keep their allocated size, and frames past
    // total are left unshaped.
    const int32_t total = produced < limit ? produced : limit;
    if (total <= 0) return 0;
    const float duration = static_cast<float>(total) / rate;
    const float T = duration > 0.001f ? duration : 0.001f;

    float tilt = set.tilt;
    // Only NaN differs from itself, and the clamp below would let it through.
    if (!(tilt == tilt)) tilt = 0.0f;
    tilt = tilt < -1.0f ? -1.0f : (tilt > 1.0f ? 1.0f : tilt);
    const float damp = clamp_unit(set.damp, 0.0f);
    const float age = clamp_unit(set.age, 0.0f);
    // One-pole coefficients for the worn band, which narrows from 20 Hz to 18 kHz at age near 0
    // down to 180 Hz to 4 kHz at age 1.
    const float k_low = 1.0f - std::exp(-kTwoPiF * (18000.0f - 14000.0f * age) / rate);
    const float k_high = 1.0f - std::exp(-kTwoPiF * (20.0f + 160.0f * age) / rate);
    const int32_t fade_in = qze_dsp::trunc_i32(set.fadeIn * rate);
    const int32_t fade_out = qze_dsp::trunc_i32(set.fadeOut * rate);

    for (int c = 0; c < channels; ++c) {
        float *x = out[c];
        if (age > 0.0f) wobble(x, total, rate, age);
        float lp = 0.0f, band_h = 0.0f, band_l = 0.0f;
        for (int32_t j = 0; j < total; ++j) {
            const float t = static_cast<float>(j) / rate;
            float v = x[j];
            // Tilt 1 decays to about 0.018 at the end, while tilt -1 grows to about 55 times.
            if (tilt != 0.0f) v *= std::exp(-4.0f * tilt * t / T);
            if (damp > 0.0f) {
                // At damp 1 the cutoff has fallen to 1125 Hz halfway through, and the 150 Hz floor
                // takes over before the end.
                float cutoff = 18000.0f * std::exp2(-8.0f * damp * t / T);
                if (cutoff < 150.0f) cutoff = 150.0f;
                lp = lp + (1.0f - std::exp(-kTwoPiF * cutoff / rate)) * (v - lp);
                v = lp;
            }
            if (age > 0.0f) {
                band_h = band_h + (v - band_h) * k_low;
                band_l = band_l + (band_h - band_l) * k_high;
                // Subtracting the lower low-pass from the upper one leaves the band between them.
                v = band_h - band_l;
            }
            if (j < fade_in) v *= static_cast<float>(j) / static_cast<float>(fade_in);
            // The last frame is exactly zero: a fade of 4 frames scales by 0.75, 0.5, 0.25 and 0.
            if (fade_out > 0 && j >= total - fade_out)
                v *= static_cast<float>(total - 1 - j) / static_cast<float>(fade_out);
            x[j] = v;
        }
    }

    if (set.normalize) {
        double energy = 0.0;
        for (int c = 0; c < channels; ++c)
            for (int32_t j = 0; j < total; ++j) energy += static_cast<double>(out[c][j]) * out[c][j];
        // One gain from the mean channel energy preserves the stereo balance: energies 3 and 5
        // average 4, giving gain 0.5. Near silence is left unscaled, as the gain would become
        // enormous.
        energy /= channels;
        if (energy > 1e-20) {
            const auto gain = static_cast<float>(1.0 / std::sqrt(energy));
            for (int c = 0; c < channels; ++c)
                for (int32_t j = 0; j < total; ++j) out[c][j] *= gain;
        }
    }
    return total;
}

}  // extern "C"
