// The spectral processor on the audio thread: a short-time Fourier transform with an asymmetric
// window and a latency of two hops. Per hop it can pull the carrier's spectral envelope toward the
// modulator's (TONE), give it the modulator's fine structure and phases (GRAIN) or a copy of the
// modulator tuned onto a note's harmonics (PITCH); per sample it can make the carrier follow the
// modulator's level (MOTION). With nothing to do it passes the carrier through, delayed by the
// same two hops. No allocation; logarithms and powers of two in the per-bin loops use the fast
// forms.

#include "qze_gyre.h"

using qze_gyre::fastexp2;
using qze_gyre::fastlog2;

namespace {

float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// 2^u with u capped at 125, and 0 below -125.
float exp2_capped(float u) {
    if (u < -125.0f) return 0.0f;
    return fastexp2(u < 125.0f ? u : 125.0f);
}

// 2^-u for the unit phasor of a bin whose log2 magnitude is u: 0 when u is above 125, the
// exponent capped at 125.
float inverse_magnitude(float u) {
    if (u > 125.0f) return 0.0f;
    const float e = -u;
    return fastexp2(e < 125.0f ? e : 125.0f);
}

// The envelope smoother: the real cepstrum of a log magnitude, liftered, transformed back.
void smooth_envelope(qze_spectral_t *sp, const float *x, float *y) {
    const int n = sp->size;
    float *c = sp->cepstrum;
    qze_fft_inverse(sp->fft, x, sp->zero, c);
    c[0] *= sp->lift[0];
    for (int i = 1; i < n / 2; ++i) {
        c[i] *= sp->lift[i];
        c[n - i] *= sp->lift[i];
    }
    c[n / 2] = 0.0f;
    qze_fft_forward(sp->fft, c, y, sp->work);
}

// Forward transform of the windowed frame of `ring` starting at p; log2 magnitudes and the summed
// power.
float analyse(qze_spectral_t *sp, const float *ring, int p, float *re, float *im, float *mag) {
    const int n = sp->size;
    for (int i = 0; i < n; ++i) sp->frame[i] = ring[p + i] * sp->window[i];
    qze_fft_forward(sp->fft, sp->frame, re, im);
    float energy = 0.0f;
    for (int k = 0; k < sp->bins; ++k) {
        const float power = re[k] * re[k] + im[k] * im[k];
        mag[k] = 0.5f * fastlog2(power + 1e-24f);
        energy += power;
    }
    return energy;
}

// The PITCH stage's copy of the modulator with each partial moved onto the nearest harmonic of f.
void tune_modulator(qze_spectral_t *sp, float note_hz) {
    const int b = sp->bins;
    std::memset(sp->pv_re, 0, static_cast<size_t>(b) * sizeof(float));
    std::memset(sp->pv_im, 0, static_cast<size_t>(b) * sizeof(float));
    const float *mag = sp->mod_mag;
    int count = 0;
    if (b >= 5) {
        float top = -200.0f;
        for (int k = 1; k <= b - 2; ++k)
            if (mag[k] > top) top = mag[k];
        for (int k = 2; k <= b - 3; ++k)
            if (mag[k] > top - 12.0f && mag[k] > mag[k - 1] && mag[k] >= mag[k + 1]) sp->peaks[count++] = k;
    }
    const float d = sp->rate / static_cast<float>(sp->size);
    float f = note_hz;
    while (d > f) f *= 2.0f;
    const float advance = qze_gyre::kTwoPi * static_cast<float>(sp->hop) / sp->rate;
    for (int idx = 0; idx < count; ++idx) {
        const int k = sp->peaks[idx];
        const float a = mag[k - 1], c0 = mag[k], c = mag[k + 1];
        const float q = a - 2.0f * c0 + c;
        const float delta = q < -1e-9f ? (a - c) * 0.5f / q : 0.0f;
        int32_t n = qze_gyre::trunc_i32((static_cast<float>(k) + delta) * d / f + 0.5f);
        if (n < 1) n = 1;
        if (n >= sp->harmonics || static_cast<float>(n) * f > 0.48f * sp->rate) continue;
        if (sp->stamp[n] != sp->frame_no) {
            if (sp->stamp[n] == sp->frame_no - 1)
                sp->phase[n] += static_cast<float>(n) * f * advance;
            else
                sp->phase[n] = std::atan2(sp->mod_im[k], sp->mod_re[k]);
            sp->phase[n] = std::fmod(sp->phase[n], qze_gyre::kTwoPi);
            sp->stamp[n] = sp->frame_no;
        }
        int lo = k - 2;
        int hi = k + 2;
        if (idx > 0) {
            const int from = (sp->peaks[idx - 1] + k) / 2 + 1;
            if (from > lo) lo = from;
        }
        if (idx + 1 < count) {
            const int to = (sp->peaks[idx + 1] + k) / 2;
            if (to < hi) hi = to;
        }
        if (lo > hi) continue;
        const int t = qze_gyre::trunc_i32(static_cast<float>(n) * f / d + 0.5f);
        const float xr = sp->mod_re[k], xi = sp->mod_im[k];
        const float norm = std::sqrt(xr * xr + xi * xi) + 1e-30f;
        const float ur = xr / norm, ui = xi / norm;
        const float pr = std::cos(sp->phase[n]), pi = std::sin(sp->phase[n]);
        // conj(u) rotated by the harmonic's phase.
        const float rr = ur * pr + ui * pi;
        const float ri = ur * pi - ui * pr;
        for (int j = lo; j <= hi; ++j) {
            const int dest = j + t - k;
            if (dest < 1 || dest > b - 2) continue;
            const float yr = sp->mod_re[j], yi = sp->mod_im[j];
            sp->pv_re[dest] += yr * rr - yi * ri;
            sp->pv_im[dest] += yr * ri + yi * rr;
        }
    }
    for (int k = 0; k < b; ++k)
        sp->pv_mag[k] = 0.5f * fastlog2(sp->pv_re[k] * sp->pv_re[k] + sp->pv_im[k] * sp->pv_im[k] + 1e-24f);
}

// Blends a unit phasor toward another by `amount` and normalises; the other itself when the blend
// has almost no length.
void blend_phasor(float &ur, float &ui, float vr, float vi, float amount) {
    const float br = (1.0f - amount) * ur + amount * vr;
    const float bi = (1.0f - amount) * ui + amount * vi;
    const float len2 = br * br + bi * bi;
    if (len2 < 1e-12f) {
        ur = vr;
        ui = vi;
        return;
    }
    const float inv = 1.0f / std::sqrt(len2);
    ur = br * inv;
    ui = bi * inv;
}

void frame_step(qze_spectral_t *sp, const qze_spectral_controls_t &ctl, int p) {
    const int n = sp->size;
    const int h = sp->hop;
    const int b = sp->bins;
    sp->mod_energy = analyse(sp, sp->mod, p, sp->mod_re, sp->mod_im, sp->mod_mag);
    const float fn = static_cast<float>(n);
    const float gate = sp->mod_energy / (sp->mod_energy + 4e-9f * fn * fn);
    const float tone = gate * clamp01(ctl.tone);
    const float grain = gate * clamp01(ctl.grain);
    const float pitch = ctl.note_hz > 0.0f ? gate * clamp01(ctl.pitch) : 0.0f;
    const bool t_on = tone > 1e-6f, r_on = grain > 1e-6f, q_on = pitch > 1e-6f;
    const bool any = t_on || r_on || q_on;
    if (any) smooth_envelope(sp, sp->mod_mag, sp->mod_env);
    if (q_on) tune_modulator(sp, ctl.note_hz);

    for (int c = 0; c < 2; ++c) {
        float *cre = sp->car_re[c], *cim = sp->car_im[c], *cmag = sp->car_mag[c], *cenv = sp->car_env[c];
        sp->car_energy[c] = analyse(sp, sp->in[c], p, cre, cim, cmag);
        if (!any) {
            qze_fft_inverse(sp->fft, cre, cim, sp->frame);
        } else {
            smooth_envelope(sp, cmag, cenv);
            const float level = 0.5f * fastlog2((sp->car_energy[c] + 1e-20f) / (sp->mod_energy + 1e-20f));
            for (int k = 0; k < b; ++k) {
                const float hm = cmag[k];
                float e = cenv[k];
                float m = hm;
                if (t_on) {
                    const float o = (sp->mod_env[k] + level - e) * tone;
                    m = hm + o;
                    e = e + o;
                }
                if (!r_on && !q_on) {
                    const float s = exp2_capped(m - hm);
                    sp->res_re[k] = cre[k] * s;
                    sp->res_im[k] = cim[k] * s;
                    continue;
                }
                const float us = inverse_magnitude(hm);
                float ur = cre[k] * us, ui = cim[k] * us;
                if (r_on) {
                    const float vs = inverse_magnitude(sp->mod_mag[k]);
                    blend_phasor(ur, ui, sp->mod_re[k] * vs, sp->mod_im[k] * vs, grain);
                    m = m + grain * (e + sp->mod_mag[k] - sp->mod_env[k] - m);
                }
                if (q_on) {
                    const float ws = inverse_magnitude(sp->pv_mag[k]);
                    blend_phasor(ur, ui, sp->pv_re[k] * ws, sp->pv_im[k] * ws, pitch);
                    m = m + pitch * (e + sp->pv_mag[k] - sp->mod_env[k] - m);
                }
                const float s = exp2_capped(m);
                sp->res_re[k] = ur * s;
                sp->res_im[k] = ui * s;
            }
            sp->res_re[0] = cre[0];
            sp->res_im[0] = 0.0f;
            sp->res_im[b - 1] = 0.0f;
            qze_fft_inverse(sp->fft, sp->res_re, sp->res_im, sp->frame);
        }
        const float inv = 1.0f / fn;
        float *ola = sp->ola[c];
        const float *tail = sp->frame + (n - 2 * h);
        for (int j = 0; j < 2 * h; ++j) ola[j] += tail[j] * sp->synth[j] * inv;
    }
    sp->frame_no += 1;
}

// Moves the upper half of a 2H array to the front and clears the upper half.
void shift_half(float *a, int h) {
    std::memmove(a, a + h, static_cast<size_t>(h) * sizeof(float));
    std::memset(a + h, 0, static_cast<size_t>(h) * sizeof(float));
}

}  // namespace

extern "C" {

void qze_spectral_reset(qze_spectral_t *sp) {
    if (sp == nullptr) return;
    const size_t ring = static_cast<size_t>(sp->size + sp->hop) * sizeof(float);
    for (int c = 0; c < 2; ++c) {
        std::memset(sp->in[c], 0, ring);
        std::memset(sp->out[c], 0, static_cast<size_t>(sp->hop) * sizeof(float));
        std::memset(sp->ola[c], 0, static_cast<size_t>(2 * sp->hop) * sizeof(float));
    }
    std::memset(sp->mod, 0, ring);
    sp->fill = sp->offset;
    sp->read = sp->offset;
    sp->has_output = 0;
    sp->frame_no = 1;
    std::memset(sp->stamp, 0, static_cast<size_t>(sp->harmonics) * sizeof(int64_t));
    for (int i = 0; i < sp->gains_len; ++i) sp->gains[i] = 1.0f;
    sp->gains_pos = 0;
    sp->follow = 0.0f;
    sp->peak = 0.0f;
    sp->last_motion = 0.0f;
}

void qze_spectral_set_offset(qze_spectral_t *sp, int offset) {
    if (sp == nullptr) return;
    int v = offset <= -64 ? 0 : (offset / 64) * 64;
    if (v >= sp->hop || v < 0) v = 0;
    sp->offset = v;
    qze_spectral_reset(sp);
}

}  // extern "C"

namespace {

// One piece of a call, ending at or before the hop boundary.
void process_piece(qze_spectral_t *sp, const qze_spectral_controls_t &ctl, const float *const in[2], const float *mod,
                   float *const out[2], int count) {
    const int n = sp->size;
    const int h = sp->hop;
    const int at = n + sp->fill;
    for (int c = 0; c < 2; ++c) std::memcpy(sp->in[c] + at, in[c], static_cast<size_t>(count) * sizeof(float));
    if (mod != nullptr)
        std::memcpy(sp->mod + at, mod, static_cast<size_t>(count) * sizeof(float));
    else
        std::memset(sp->mod + at, 0, static_cast<size_t>(count) * sizeof(float));

    // Output: the resynthesised block, or the input of two hops ago.
    for (int c = 0; c < 2; ++c) {
        const float *from = sp->has_output ? sp->out[c] + sp->read : sp->in[c] + (at - 2 * h);
        std::memmove(out[c], from, static_cast<size_t>(count) * sizeof(float));
    }
    sp->read += count;

    // MOTION: the follower runs on every sample; its gains reach the output 2H samples later.
    const float motion = clamp01(ctl.motion);
    const float last = sp->last_motion;
    const bool apply = motion > 0.0f || last > 0.0f;
    for (int i = 0; i < count; ++i) {
        const float a = std::fabs(sp->mod[at + i]);
        sp->follow += (a - sp->follow) * (a > sp->follow ? sp->attack : sp->release);
        sp->peak = sp->follow > sp->peak ? sp->follow : sp->peak * sp->decay;
        const float held = sp->peak > 1e-5f ? sp->peak : 1e-5f;
        const float r = sp->follow / held;
        const float gain = sp->gains[sp->gains_pos];
        sp->gains[sp->gains_pos] = r < 1.0f ? r : 1.0f;
        if (++sp->gains_pos >= sp->gains_len) sp->gains_pos = 0;
        if (apply) {
            const float k = last + (motion - last) * static_cast<float>(i + 1) / static_cast<float>(count);
            const float scale = (1.0f - k) + k * gain;
            out[0][i] *= scale;
            out[1][i] *= scale;
        }
    }
    sp->last_motion = motion;

    sp->fill += count;
    if (sp->fill < h) return;

    const bool active = ctl.force != 0 || ctl.tone > 1e-6f || ctl.grain > 1e-6f ||
                        (ctl.pitch > 1e-6f && ctl.note_hz > 0.0f);
    if (active) {
        if (!sp->has_output) {
            std::memset(sp->ola[0], 0, static_cast<size_t>(2 * h) * sizeof(float));
            std::memset(sp->ola[1], 0, static_cast<size_t>(2 * h) * sizeof(float));
            frame_step(sp, ctl, 0);
            shift_half(sp->ola[0], h);
            shift_half(sp->ola[1], h);
        }
        frame_step(sp, ctl, h);
        for (int c = 0; c < 2; ++c) {
            std::memcpy(sp->out[c], sp->ola[c], static_cast<size_t>(h) * sizeof(float));
            shift_half(sp->ola[c], h);
        }
        sp->has_output = 1;
    } else {
        sp->has_output = 0;
    }
    const size_t keep = static_cast<size_t>(n) * sizeof(float);
    for (int c = 0; c < 2; ++c) std::memmove(sp->in[c], sp->in[c] + h, keep);
    std::memmove(sp->mod, sp->mod + h, keep);
    sp->fill = 0;
    sp->read = 0;
}

}  // namespace

extern "C" {

void qze_spectral_process(qze_spectral_t *sp, const qze_spectral_controls_t *controls, const float *const in[2],
                          const float *mod, float *const out[2], int count) {
    if (sp == nullptr || count <= 0) return;
    const qze_spectral_controls_t ctl = controls != nullptr ? *controls : qze_spectral_controls_t{};
    // A call that would cross a hop boundary is taken in pieces that end on it.
    for (int done = 0; done < count;) {
        int piece = sp->hop - sp->fill;
        if (piece > count - done) piece = count - done;
        const float *const ins[2] = {in[0] + done, in[1] + done};
        float *const outs[2] = {out[0] + done, out[1] + done};
        process_piece(sp, ctl, ins, mod != nullptr ? mod + done : nullptr, outs, piece);
        done += piece;
    }
}

}  // extern "C"
