// Keytracked impulse sets: one prepared impulse per note, the sample resampled to the note's
// pitch relative to its root, capped in length with a 5 ms fade where the cap cut it. Built
// outside the audio thread; any failure frees everything and gives no set.

#include <cmath>
#include <cstdlib>

#include "qze_dsp.h"

extern "C" {

qze_impulse_set_t *qze_impulse_prepare(const qze_sample_t *sample, float rate, int lo, int hi, float max_seconds,
                                       float gain) {
    if (sample == nullptr || hi < lo || sample->frames <= 0) return nullptr;
    auto *set = static_cast<qze_impulse_set_t *>(std::calloc(1, sizeof(qze_impulse_set_t)));
    // The difference is taken in 64 bits so that a wide range cannot overflow int. Both ends
    // count: 60 to 72 gives 13 entries.
    const size_t entries = static_cast<size_t>(static_cast<int64_t>(hi) - lo + 1);
    auto **impulses = set != nullptr ? static_cast<qze_ir_t **>(std::calloc(entries, sizeof(qze_ir_t *))) : nullptr;
    if (set == nullptr || impulses == nullptr) {
        std::free(set);
        std::free(impulses);
        return nullptr;
    }
    set->lo = lo;
    set->hi = hi;
    set->impulses = impulses;

    const int32_t cap = qze_dsp::trunc_i32(max_seconds * rate);
    const int32_t fade = qze_dsp::trunc_i32(0.005f * rate);
    for (size_t i = 0; i < entries; ++i) {
        const int note = static_cast<int>(lo + static_cast<int64_t>(i));
        const float semis = static_cast<float>(note) - sample->root;
        // Output frames per input frame. At equal rates a note 12 semitones above the root gives
        // 0.5, half the length and twice the pitch.
        const double rho = static_cast<double>(rate / sample->rate) / std::pow(2.0, static_cast<double>(semis) / 12.0);
        // Only the input that can survive the cap is resampled, plus 64 frames of margin. With a
        // cap of 48000 and rho = 0.5 that is 96064 frames. The comparison stays in double because
        // the value may exceed int32.
        const double wanted = std::trunc(static_cast<double>(cap) / rho) + 64.0;
        int32_t taken = wanted < static_cast<double>(sample->frames) ? qze_dsp::trunc_i32(wanted) : sample->frames;
        if (taken < 0) taken = 0;

        float *bufs[2] = {nullptr, nullptr};
        int32_t length = 0;
        if (sample->channels >= 1) bufs[0] = qze_resample(sample->left, taken, rho, &length);
        if (sample->channels >= 2 && bufs[0] != nullptr) {
            int32_t right = 0;
            bufs[1] = qze_resample(sample->right, taken, rho, &right);
            length = right;
        }
        if (length > cap) length = cap;
        const int channels = bufs[1] != nullptr ? 2 : 1;
        // Reaching the cap is taken as the sign of a cut. The factor is 0 on the last sample and
        // rises backwards, so the end lands on silence.
        if (fade > 0 && length > fade && length == cap) {
            for (int c = 0; c < channels; ++c)
                for (int32_t j = 0; j < fade; ++j)
                    bufs[c][length - 1 - j] *= static_cast<float>(j) / static_cast<float>(fade);
        }
        qze_ir_t *ir = nullptr;
        // A stereo sample needs both buffers; otherwise a failed right channel would pass as mono.
        if (bufs[0] != nullptr && (sample->channels < 2 || bufs[1] != nullptr))
            ir = qze_impulse_load(bufs, channels, length, gain);
        // qze_impulse_load keeps only its own head and spectra, so the buffers can go whether or
        // not it succeeded.
        std::free(bufs[0]);
        std::free(bufs[1]);
        if (ir == nullptr) {
            // Entries not yet built are still null from calloc, which qze_spectrum_free accepts.
            qze_impulse_free(set);
            return nullptr;
        }
        impulses[i] = ir;
    }
    return set;
}

void qze_impulse_free(qze_impulse_set_t *set) {
    if (set == nullptr) return;
    if (set->impulses != nullptr && set->hi >= set->lo) {
        const size_t entries = static_cast<size_t>(static_cast<int64_t>(set->hi) - set->lo + 1);
        for (size_t i = 0; i < entries; ++i) qze_spectrum_free(set->impulses[i]);
    }
    std::free(set->impulses);
    std::free(set);
}

}  // extern "C"
