// Creating and freeing a spectral processor: the size checks, every array, the FFT plan, the
// asymmetric analysis window, the synthesis window that completes it to a Hann window over the
// last two hops, and the envelope smoother's lifter. Runs outside the audio thread.

#include <cmath>
#include <cstdlib>

#include "qze_gyre.h"

namespace {

// Builds the processor in one zeroed block and fills its tables in dependency order: sizes first,
// then arrays, then the analysis window, from which the synthesis window is divided out. Failed
// allocations are gathered in one flag and undone through the ordinary free function, which
// therefore has to cope with a half-built object. The final reset needs the sizes and arrays in
// place.
constexpr double kPi = 3.14159265358979323846;

bool power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

template <typename T>
T *zeroed(int64_t count) {
    return static_cast<T *>(std::calloc(static_cast<size_t>(count), sizeof(T)));
}

}  // namespace

extern "C" {

qze_spectral_t *qze_spectral_create(float rate, int size, int hop) {
    // A hop of 512 needs a size of at least 2048, since 3 * 512 exceeds 1024.
    if (!power_of_two(size) || size < 64 || !power_of_two(hop) || hop % 64 != 0) return nullptr;
    if (static_cast<int64_t>(3) * hop > size) return nullptr;
    auto *sp = zeroed<qze_spectral_t>(1);
    if (sp == nullptr) return nullptr;
    const int n = size;
    const int h = hop;
    const int b = n / 2 + 1;
    sp->rate = rate;
    sp->size = n;
    sp->hop = h;
    sp->bins = b;
    const float q = 0.0012f * rate;
    // Written negated so that a NaN rate also takes the floor of 12. The n / 4 cap keeps the
    // taper, which ends at 2L, inside the n / 2 weights; 48000 Hz gives 57 if the cap allows.
    if (!(q >= 12.0f))
        sp->lifter = 12;
    else
        sp->lifter = q < static_cast<float>(n / 4) ? static_cast<int32_t>(q) : n / 4;
    sp->harmonics = 2 * b + 2;
    // As long as the latency, so a gain meets the sample it was measured beside.
    sp->gains_len = 2 * h;

    sp->fft = qze_fft_create(static_cast<uint32_t>(n));
    bool ok = sp->fft != nullptr;
    auto grab = [&ok](float *&p, int64_t count) {
        p = zeroed<float>(count);
        ok = ok && p != nullptr;
    };
    grab(sp->window, n);
    grab(sp->synth, 2 * h);
    grab(sp->lift, n / 2);
    for (int c = 0; c < 2; ++c) {
        grab(sp->in[c], n + h);
        grab(sp->out[c], h);
        grab(sp->ola[c], 2 * h);
        grab(sp->car_re[c], b);
        grab(sp->car_im[c], b);
        grab(sp->car_mag[c], b);
        grab(sp->car_env[c], b);
    }
    grab(sp->mod, n + h);
    grab(sp->frame, n);
    grab(sp->res_re, b);
    grab(sp->res_im, b);
    grab(sp->mod_re, b);
    grab(sp->mod_im, b);
    grab(sp->mod_mag, b);
    grab(sp->mod_env, b);
    grab(sp->pv_re, b);
    grab(sp->pv_im, b);
    grab(sp->pv_mag, b);
    grab(sp->cepstrum, n);
    grab(sp->zero, b);
    grab(sp->work, b);
    grab(sp->phase, sp->harmonics);
    grab(sp->gains, sp->gains_len);
    sp->stamp = zeroed<int64_t>(sp->harmonics);
    sp->peaks = zeroed<int32_t>(b);
    if (!ok || sp->stamp == nullptr || sp->peaks == nullptr) {
        qze_spectral_free(sp);
        return nullptr;
    }

    // A rising half of a Hann window over N - H samples, then a falling half over H.
    for (int i = 0; i < n; ++i) {
        // The root below makes this sin(x / 2). For N = 2048 and H = 512 it peaks at 1 at i = 1536
        // and is 0.707 at 1792.
        const double x = i < n - h ? kPi * i / (n - h) : kPi * (i - n + 2 * h) / h;
        sp->window[i] = static_cast<float>(std::sqrt(0.5 - 0.5 * std::cos(x)));
    }
    for (int j = 0; j < 2 * h; ++j) {
        // Analysis times synthesis gives this Hann window, whose values at j and j + H sum to 1,
        // so overlapped hops add up to unity gain.
        const double hann = 0.5 - 0.5 * std::cos(kPi * j / h);
        const float w = sp->window[n - 2 * h + j];
        sp->synth[j] = w > 1e-9f ? static_cast<float>(hann / w) : 0.0f;
    }
    // The smoother's cepstral weights, 1/N included: kept below L, a half cosine from L to 2L.
    const int l = sp->lifter;
    for (int i = 0; i < n / 2; ++i) {
        double w = 0.0;
        if (i < l)
            w = 1.0;
        else if (i < 2 * l)
            w = (std::cos((i - l) * kPi / l) + 1.0) * 0.5;
        sp->lift[i] = static_cast<float>(w / n);
    }
    // One-pole coefficients for time constants of 1 ms, 12 ms and, for the peak's decay, 1.5 s.
    sp->attack = 1.0f - std::exp(-1.0f / (0.001f * rate));
    sp->release = 1.0f - std::exp(-1.0f / (0.012f * rate));
    sp->decay = std::exp(-1.0f / (1.5f * rate));
    qze_spectral_reset(sp);
    return sp;
}

void qze_spectral_free(qze_spectral_t *sp) {
    if (sp == nullptr) return;
    qze_fft_free(sp->fft);
    // An array added to the create function must be released here too; entries still null are
    // harmless to free.
    float *arrays[] = {sp->window,  sp->synth,   sp->lift,     sp->mod,     sp->frame,  sp->res_re, sp->res_im,
                       sp->mod_re,  sp->mod_im,  sp->mod_mag,  sp->mod_env, sp->pv_re,  sp->pv_im,  sp->pv_mag,
                       sp->cepstrum, sp->zero,   sp->work,     sp->phase,   sp->gains};
    for (float *p : arrays) std::free(p);
    for (int c = 0; c < 2; ++c) {
        std::free(sp->in[c]);
        std::free(sp->out[c]);
        std::free(sp->ola[c]);
        std::free(sp->car_re[c]);
        std::free(sp->car_im[c]);
        std::free(sp->car_mag[c]);
        std::free(sp->car_env[c]);
    }
    std::free(sp->stamp);
    std::free(sp->peaks);
    std::free(sp);
}

int qze_spectral_latency(const qze_spectral_t *sp) { return sp != nullptr ? 2 * sp->hop : 0; }

}  // extern "C"
