// Pass 2 of a GYRE sub-block for one layer: the impulse (the layer's own, blended by BODY, or
// one captured continuously from the live input and crossfaded between two slots), the spectral
// stage with its modulator, the filter with its envelope, then level, constant-power pan and a
// soft clip. Also the two layer filters. Audio-thread code: fixed buffers only.

#include "qze_gyre.h"

namespace qze_gyre {

namespace {

// The BODY ramp from the previous sub-block's value.
inline float body_at(float from, float to, int i, int m) {
    // Using i + 1 makes the sub-block's last sample land exactly on `to`, so the next ramp
    // continues without a step. From 0 to 1 with m = 4 the values are 0.25, 0.5, 0.75 and 1.
    return from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(m);
}

// Copies the last len samples before input_history_pos out of the ring, fades both ends, works out
// a gain from their energy and hands them to the loader for slot `next`. The slot becomes usable
// only when captured_impulse has stepped the loader to its end.
void capture_start(qze_gyre_t *g, qze_gyre_layer_t &layer, int next) {
    const float rate = g->rate;
    int32_t len = trunc_i32(static_cast<double>(layer.input_window) * rate);
    // Creation makes the ring 64 samples longer than the live length that sizes input_frames, the
    // parts and the loader, so this cap keeps the copy inside them. At 48 kHz the ring is 48064
    // samples and len at most 48000. The floor of 64 comes after the cap and matches the smallest
    // input_frames buffer.
    if (len > g->input_history_len - 64) len = g->input_history_len - 64;
    if (len < 65) len = 64;
    float *frames = layer.input_frames;
    const int32_t size = g->input_history_len;
    int32_t at = g->input_history_pos - len;
    if (at < 0) at += size;
    for (int32_t i = 0; i < len; ++i) {
        frames[i] = g->input_history[at];
        if (++at >= size) at = 0;
    }
    // A 2 ms fade-in, 96 samples at 48 kHz, with the first sample multiplied by zero so that the
    // impulse does not start with a click.
    const int32_t fi = trunc_i32(0.002 * rate);
    for (int32_t i = 0; i < fi && i < len; ++i) frames[i] *= static_cast<float>(i) / static_cast<float>(fi);
    // The fade-out is the shorter of a tenth of the capture and 20 ms. At 48 kHz a 12000-sample
    // capture gets 960 samples (1200 against 960), a 4800-sample one gets 480. The last sample
    // ends at zero.
    const int32_t a = trunc_i32(0.1 * len);
    const int32_t b = trunc_i32(0.02 * rate);
    const int32_t fo = a < b ? a : b;
    for (int32_t i = len - fo; i < len; ++i)
        if (i >= 0) frames[i] *= static_cast<float>(len - 1 - i) / static_cast<float>(fo);
    // Loud and quiet captures are brought to a like strength by dividing by the root of their
    // energy. The floor keeps near-silence from being blown up: with len 12000 it is 0.12, so the
    // gain cannot pass about 2.31.
    double energy = 0.0;
    for (int32_t i = 0; i < len; ++i) energy += static_cast<double>(frames[i]) * frames[i];
    const double floor = 1e-5 * len;
    const auto gain = static_cast<float>(0.8 / std::sqrt(energy > floor ? energy : floor));
    // The ready flag has to fall before the loader starts on this slot's parts, because
    // captured_impulse passes the convolver null parts while it is clear.
    layer.input_ready[next] = 0;
    qze_ir_loader_begin(layer.input_loader, layer.input_parts[next], frames, len, gain);
    layer.capture_len = len;
    layer.capture_state = 1;
    layer.capture_count = 0;
}

// Runs a cycle held in capture_state: 0 starts a capture, 1 steps the loader, 2 lets the new slot
// settle unheard, 3 crossfades to it, then 0 again, so the impulse keeps following the input.
// input_slot is the slot now sounding, or -1 before the first crossfade has ended.
void captured_impulse(qze_gyre_t *g, qze_gyre_layer_t &layer, float body, int m) {
    // The capture goes to the slot that is not sounding: slot 0 first, then the two in turn.
    const int next = layer.input_slot < 0 ? 0 : 1 - layer.input_slot;
    if (layer.capture_state == 0) capture_start(g, layer, next);
    // One loader step per sub-block spreads the preparation of a long impulse over many calls
    // instead of doing it in one.
    if (layer.capture_state == 1 && qze_ir_loader_step(layer.input_loader, 2) != 0) {
        layer.input_ready[next] = 1;
        layer.capture_state = 2;
        layer.capture_count = 0;
    }
    const float *const ins[2] = {layer.src[0], layer.src[1]};
    // Both convolvers are fed on each call, whichever slot is heard, so the new one is already
    // running when its fade begins.
    for (int s = 0; s < 2; ++s) {
        float *const outs[2] = {g->scratch.capture[s][0], g->scratch.capture[s][1]};
        qze_convolver_process(layer.input_conv[s], layer.input_ready[s] ? layer.input_parts[s] : nullptr, ins, outs, m);
    }
    // Before the first crossfade has ended, cur and next are both 0, but out_gain is then zero, so
    // slot 0 is not added twice.
    const int cur = layer.input_slot > 0 ? layer.input_slot : 0;
    const bool fading = layer.capture_state == 3;
    for (int i = 0; i < m; ++i) {
        // Outside the fade x stays 0, which gives the old slot full gain and the new one none.
        // During the fade x climbs to 1 over 2048 samples on a sine and cosine pair; halfway both
        // gains are about 0.707, which holds the power steady.
        float x = 0.0f;
        if (fading) {
            x = static_cast<float>(layer.capture_count + i + 1) / 2048.0f;
            if (x > 1.0f) x = 1.0f;
        }
        const float in_gain = std::sin(x * kPi * 0.5f);
        const float out_gain = layer.input_slot < 0 ? 0.0f : std::cos(x * kPi * 0.5f);
        const float b = body_at(layer.body_mix, body, i, m);
        for (int c = 0; c < 2; ++c) {
            const float result = in_gain * g->scratch.capture[next][c][i] + out_gain * g->scratch.capture[cur][c][i];
            // BODY mixes from the dry source to the convolved result. Until a first slot fades in
            // the result is zero, so BODY 1 gives silence there and BODY 0.25 leaves three
            // quarters of the source.
            layer.wet[c][i] = layer.src[c][i] + (result - layer.src[c][i]) * b;
        }
    }
    if (layer.capture_state == 2) {
        layer.capture_count += m;
        // The settling time depends on the capture length: 12000 samples wait 4096, 1000 wait 512,
        // and 512 or fewer wait 64.
        const int32_t settle = layer.capture_len >= 4097 ? 4096 : (layer.capture_len >= 513 ? 512 : 64);
        if (layer.capture_count >= settle) {
            layer.capture_state = 3;
            layer.capture_count = 0;
        }
    } else if (layer.capture_state == 3) {
        layer.capture_count += m;
        if (layer.capture_count >= 2048) {
            // By now x has reached 1, so making `next` the sounding slot does not change the
            // output. The old slot is marked unready, and state 0 makes the next call begin a
            // capture into it.
            if (layer.input_slot >= 0) layer.input_ready[layer.input_slot] = 0;
            layer.input_slot = next;
            layer.capture_state = 0;
            layer.capture_count = 0;
        }
    }
}

// Fills layer.wet from layer.src by one of three routes: the captured impulse, which takes
// precedence over the layer's own, a plain copy, or the layer's convolver blended by BODY.
void impulse_stage(qze_gyre_t *g, int l, int m) {
    qze_gyre_layer_t &layer = g->layers[l];
    const float body = layer_value(g, l, QZE_L_BODY);
    if (layer.input_impulse && layer.input_conv[0] != nullptr) {
        // The bypass tests both the new BODY and the previous one, so a move down to zero still
        // finishes its ramp through the convolver before the copy takes over.
        captured_impulse(g, layer, body, m);
    } else if (layer.impulse_parts == nullptr ||
               (switched_on(layer_value(g, l, QZE_L_KEYTRACK)) && layer.impulse_set != nullptr &&
                layer.source_kind == 1 && !layer.input_source) ||
               (body <= 1e-5f && layer.body_mix <= 1e-5f)) {
        layer.conv_active = 0;
        std::memcpy(layer.wet, layer.src, sizeof layer.wet);
    } else {
        // Coming back from the bypass, the convolver still holds input from before it; the reset
        // stops that old sound from ringing out.
        if (!layer.conv_active) {
            qze_convolver_reset(layer.conv);
            layer.conv_active = 1;
        }
        const float *const ins[2] = {layer.src[0], layer.src[1]};
        float *const outs[2] = {g->scratch.result[0], g->scratch.result[1]};
        qze_convolver_process(layer.conv, layer.impulse_parts, ins, outs, m);
        for (int i = 0; i < m; ++i) {
            const float b = body_at(layer.body_mix, body, i, m);
            for (int c = 0; c < 2; ++c) layer.wet[c][i] = layer.src[c][i] + (outs[c][i] - layer.src[c][i]) * b;
        }
    }
    layer.body_mix = body;
}

// Chooses a modulator and runs the spectral processor on layer.wet in place. With a live impulse
// the modulator is the mono input, otherwise another layer's source, a scan of this layer's
// impulse, or silence.
void spectral_stage(qze_gyre_t *g, int l, int m) {
    qze_gyre_layer_t &layer = g->layers[l];
    float *mod = layer.mod_in;
    if (layer.input_impulse) {
        std::memcpy(mod, g->input_mono, static_cast<size_t>(m) * sizeof(float));
    } else {
        // MOD_SOURCE counts from 1, so 0 becomes -1 and selects no layer, and a layer that names
        // itself also falls through to the scan. The other layer is read from src, not wet, so the
        // order in which layers run through this chain does not matter.
        const int s = trunc_i32(layer_value(g, l, QZE_L_MOD_SOURCE)) - 1;
        if (s >= 0 && s <= 2 && s != l) {
            const qze_gyre_layer_t &other = g->layers[s];
            for (int i = 0; i < m; ++i) mod[i] = (other.src[0][i] + other.src[1][i]) * 0.5f;
        } else if (layer.has_impulse) {
            play_scan(g, l, mod, m);
        } else {
            std::memset(mod, 0, static_cast<size_t>(m) * sizeof(float));
        }
    }
    qze_spectral_controls_t ctl;
    ctl.tone = layer_value(g, l, QZE_L_TONE);
    ctl.grain = layer_value(g, l, QZE_L_GRAIN);
    ctl.pitch = layer_value(g, l, QZE_L_PITCH);
    ctl.motion = layer_value(g, l, QZE_L_MOTION);
    // FINE is in hundredths of a semitone; the rest add in semitones. Note 60 with TUNE 12 gives
    // 72, and 440 * 2^(3/12) is about 523.3 Hz.
    const float note = static_cast<float>(layer.last_note) + layer_value(g, l, QZE_L_TUNE) +
                       layer_value(g, l, QZE_L_FINE) / 100.0f + g->bend;
    ctl.note_hz = 440.0f * std::exp2((note - 69.0f) / 12.0f);
    ctl.force = 0;
    const float *const ins[2] = {layer.wet[0], layer.wet[1]};
    float *const outs[2] = {layer.wet[0], layer.wet[1]};
    qze_spectral_process(layer.spectral, &ctl, ins, mod, outs, m);
}

void filter_stage(qze_gyre_t *g, int l, int m) {
    qze_gyre_layer_t &layer = g->layers[l];
    // The envelope runs before the type test, so it keeps its place in time while the filter is
    // off. Only its value at the end of the sub-block is used, and the cutoff is constant within a
    // sub-block.
    const float e = qze_gyre_env_process(&layer.filter_env, layer_value(g, l, QZE_L_FENV_A),
                                         layer_value(g, l, QZE_L_FENV_D), layer_value(g, l, QZE_L_FENV_S),
                                         layer_value(g, l, QZE_L_FENV_R), g->rate, nullptr, m);
    const int type = trunc_i32(layer_value(g, l, QZE_L_FILTER_TYPE));
    if (type == 0) return;
    // The exponent is in octaves: FENV_AMT 1 with the envelope at 0.5 adds three, or eight times
    // the cutoff. Results that are too high are held back in prewarp.
    const float fc = layer_value(g, l, QZE_L_CUTOFF) *
                     std::exp2(6.0f * layer_value(g, l, QZE_L_FENV_AMT) * e + 0.5f * global(g, QZE_G_DRIFT) * layer.drift[1]);
    float *const channels[2] = {layer.wet[0], layer.wet[1]};
    const float reso = layer_value(g, l, QZE_L_RESO);
    const float fdrive = layer_value(g, l, QZE_L_FDRIVE);
    if (type == 1) {
        qze_gyre_ladder_process(layer.ladder_state, fc, reso, fdrive, g->rate, channels, 2, m);
        return;
    }
    // The ladder applies its own drive, so this saturation serves only the other types. At FDRIVE
    // 1 the signal goes in 4 times larger and comes out scaled by 1.3 / 4 = 0.325; near zero drive
    // the step is skipped and the signal stays linear.
    const float dg = 1.0f + 3.0f * fdrive;
    if (dg > 1.001f) {
        const float post = (1.0f + 0.1f * (dg - 1.0f)) / dg;
        for (float *ch : channels)
            for (int i = 0; i < m; ++i) ch[i] = qze_gyre_saturate(dg * ch[i]) * post;
    }
    qze_gyre_svf_process(layer.svf_state, type - 2, fc, reso, g->rate, channels, 2, m);
}

void level_stage(qze_gyre_t *g, int l, int m) {
    qze_gyre_layer_t &layer = g->layers[l];
    // The root of 2 cancels the pan law's centre loss: at pan 0 each side gets exactly LEVEL, at
    // pan 1 the right gets about 1.414 times LEVEL and the left nothing. Pan must stay within -1
    // to 1 for the square roots to be real.
    const float level = layer_value(g, l, QZE_L_LEVEL) * std::sqrt(2.0f);
    const float pan = layer_value(g, l, QZE_L_PAN);
    const float target[2] = {level * std::sqrt((1.0f - pan) * 0.5f), level * std::sqrt((1.0f + pan) * 0.5f)};
    for (int c = 0; c < 2; ++c) {
        // Each side ramps from the gain the last sub-block ended on. A reset zeroes pan_gain, so
        // the first sub-block after it fades in.
        const float from = layer.pan_gain[c];
        for (int i = 0; i < m; ++i) {
            const float gain = from + (target[c] - from) * static_cast<float>(i + 1) / static_cast<float>(m);
            layer.wet[c][i] = qze_gyre_soft_clip(layer.wet[c][i] * gain);
        }
        layer.pan_gain[c] = target[c];
    }
}

// tan(pi f / rate) with f held between 10 Hz and 0.45 of the rate.
float prewarp(float cutoff, float rate) {
    float f;
    // Written as a negated test so that a NaN cutoff also ends at 10 Hz. The upper limit keeps the
    // tangent away from its pole at half the rate.
    if (!(cutoff >= 10.0f))
        f = 10.0f;
    else
        f = cutoff < 0.45f * rate ? cutoff : 0.45f * rate;
    return std::tan(kPi * f / rate);
}

// Decaying filter states would otherwise sink into denormal floats, which can be very slow to
// compute with.
inline void flush(float &v) {
    if (std::fabs(v) < 1e-20f) v = 0.0f;
}

}  // namespace

// The order matters: impulse_stage is what fills layer.wet for this sub-block, and the later
// stages rework it in place.
void layer_chain(qze_gyre_t *g, int l, int m) {
    impulse_stage(g, l, m);
    if (g->layers[l].spectral != nullptr) spectral_stage(g, l, m);
    filter_stage(g, l, m);
    level_stage(g, l, m);
}

}  // namespace qze_gyre

using qze_gyre::flush;
using qze_gyre::prewarp;

extern "C" {

// A state-variable filter with trapezoidal integrators, run in place. Mode 0 is low-pass, 1
// band-pass and any other value high-pass. state holds the first integrator of both channels, then
// the second of both, which is why channels past two are left alone.
void qze_gyre_svf_process(float state[4], int mode, float cutoff, float resonance, float rate, float *const *channels,
                          int channel_count, int n) {
    if (state == nullptr || channels == nullptr || channel_count < 1) return;
    const int count = channel_count > 2 ? 2 : channel_count;
    const float g = prewarp(cutoff, rate);
    // k is the damping, from 2 at no resonance to 0.04 at full, with 1.02 halfway; it never
    // reaches zero, where the filter would ring for ever.
    const float k = resonance < 0.0f ? 2.0f : 2.0f - 1.96f * (resonance < 1.0f ? resonance : 1.0f);
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    for (int c = 0; c < count; ++c) {
        float ic1 = state[c], ic2 = state[2 + c];
        float *x = channels[c];
        for (int i = 0; x != nullptr && i < n; ++i) {
            const float v0 = x[i];
            const float w = v0 - ic2;
            const float band = a1 * ic1 + a2 * w;
            const float low = ic2 + a2 * ic1 + a3 * w;
            // The trapezoidal update: the new state is twice the output minus the old state. Both
            // states must be updated after band and low are computed from the old ones.
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            x[i] = mode == 0 ? low : (mode == 1 ? k * band : v0 - k * band - low);
        }
        flush(ic1);
        flush(ic2);
        state[c] = ic1;
        state[2 + c] = ic2;
    }
}

// A four-pole low-pass ladder with saturation at its input, run in place, with four states per
// channel.
void qze_gyre_ladder_process(float state[8], float cutoff, float resonance, float drive, float rate,
                             float *const *channels, int channel_count, int n) {
    if (state == nullptr || channels == nullptr || channel_count < 1) return;
    const int count = channel_count > 2 ? 2 : channel_count;
    const float g = prewarp(cutoff, rate);
    const float G = g / (1.0f + g);
    // Feedback stops at 3.98, just under the 4 at which a four-pole ladder oscillates by itself.
    const float k = resonance < 0.0f ? 0.0f : (resonance < 1.0f ? resonance : 1.0f) * 4.0f * 0.995f;
    const float dg = drive < 0.0f ? 1.0f : 1.0f + 7.0f * (drive < 1.0f ? drive : 1.0f);
    // Make-up gain: divides the drive back out and adds up to about 3 times for the level that
    // feedback takes away.
    const float og = (1.0f + 0.5f * k) / dg;
    const float g2 = G * G, g3 = g2 * G, g4 = g3 * G;
    for (int c = 0; c < count; ++c) {
        float *s = state + 4 * c;
        float *x = channels[c];
        for (int i = 0; x != nullptr && i < n; ++i) {
            // sum is what the four stages would put out from their states alone. Dividing by 1 + k
            // * g4 then solves the feedback within the same sample, without a delay. The 0.5 here
            // and the 2 below leave small signals unchanged and limit the stage input to 2 either
            // way.
            const float sum = (g3 * s[0] + g2 * s[1] + G * s[2] + s[3]) / (1.0f + g);
            const float u = 0.5f * (dg * x[i] - k * sum) / (1.0f + k * g4);
            float in = 2.0f * qze_gyre_saturate(u);
            for (int st = 0; st < 4; ++st) {
                const float v = (in - s[st]) * G;
                const float out = s[st] + v;
                s[st] = out + v;
                in = out;
            }
            x[i] = in * og;
        }
        for (int st = 0; st < 4; ++st) flush(s[st]);
    }
}

}  // extern "C"
