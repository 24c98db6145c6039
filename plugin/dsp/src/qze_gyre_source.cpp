// Pass 1 of a GYRE sub-block for one layer: its source signal from the live input, its own
// CINDERA engine (rendered in 128-frame blocks and streamed through the resampler) or its sample
// voices, with the tape stage's speed wobble before and its colouring after. Audio-thread code:
// fixed buffers only.

#include "qze_gyre.h"

namespace qze_gyre {

namespace {

// Renders at most this many engine blocks per sub-block (two at any usual rate).
constexpr int kMaxEngineBlocks = 64;

void live_source(qze_gyre_t *g, int l, int m) {
    qze_gyre_layer_t &layer = g->layers[l];
    const float sens = layer_value(g, l, QZE_L_VEL_SENS);
    // Full velocity gives 1 at any sensitivity. With sensitivity 0.6 and velocity 0.5 the gain is
    // 0.3 + 1 - 0.6 = 0.7.
    const float gain = sens * layer.last_velocity + 1.0f - sens;
    float *env = g->scratch.env;
    if (layer.input_gate) {
        qze_gyre_env_process(&layer.input_env, layer_value(g, l, QZE_L_ATTACK), layer_value(g, l, QZE_L_DECAY),
                             layer_value(g, l, QZE_L_SUSTAIN), layer_value(g, l, QZE_L_RELEASE), g->rate, env, m);
        for (int i = 0; i < m; ++i) env[i] *= gain;
    } else {
        // With the gate off the input passes at full level, untouched by notes or velocity.
        for (int i = 0; i < m; ++i) env[i] = 1.0f;
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < m; ++i) layer.src[c][i] = g->block_in[c][i] * env[i];
}

void patch_source(qze_gyre_t *g, int l, int m, float k) {
    qze_gyre_layer_t &layer = g->layers[l];
    // The tape wobble k bends the engine by changing the resampling step, as the engine itself
    // runs at a fixed rate.
    layer.resampler.step = layer.base_ratio * k;
    // Takes what earlier blocks left in the resampler first; the engine is rendered only while
    // samples are still lacking, so it runs ahead by less than a block.
    int got = qze_resampler_read(&layer.resampler, layer.src[0], layer.src[1], m);
    int32_t block[2 * QZE_BLOCK];
    // If the limit is ever reached, the remaining samples keep the zeros that layer_source put
    // there.
    for (int b = 0; got < m && b < kMaxEngineBlocks; ++b) {
        qze_render(layer.engine, block);
        for (int i = 0; i < QZE_BLOCK; ++i) {
            // The engine delivers left and right interleaved; 16384 becomes 0.5.
            layer.engine_out[0][i] = static_cast<float>(block[2 * i]) * (1.0f / 32768.0f);
            layer.engine_out[1][i] = static_cast<float>(block[2 * i + 1]) * (1.0f / 32768.0f);
        }
        qze_resampler_push(&layer.resampler, layer.engine_out[0], layer.engine_out[1], QZE_BLOCK);
        got += qze_resampler_read(&layer.resampler, layer.src[0] + got, layer.src[1] + got, m - got);
    }
    // A 5 Hz DC blocker per channel.
    const float r = 1.0f - kTwoPi * 5.0f / g->rate;
    for (int c = 0; c < 2; ++c) {
        float x1 = layer.dc_x[c], y1 = layer.dc_y[c];
        for (int i = 0; i < m; ++i) {
            const float x = layer.src[c][i];
            // Passes changes and lets a constant offset die away. At 48 kHz r is about 0.99935.
            // The state is kept per layer, so sub-blocks join without a step.
            y1 = r * y1 + x - x1;
            x1 = x;
            layer.src[c][i] = y1;
        }
        layer.dc_x[c] = x1;
        layer.dc_y[c] = std::fabs(y1) < 1e-20f ? 0.0f : y1;
    }
}

void sample_voices(qze_gyre_t *g, int l, int m, float k) {
    qze_gyre_layer_t &layer = g->layers[l];
    const qze_sample_t &s = layer.source;
    const double frames = s.frames;
    Region region;
    region.start = layer_value(g, l, QZE_L_LOOP_START) * frames;
    region.end = std::fmin(layer_value(g, l, QZE_L_LOOP_END) * frames, frames);
    // Keeps the loop at least 64 frames long where the sample allows it, also when the end is set
    // before the start. For 10000 frames with LOOP START 0.9 and LOOP END 0.2, the end moves from
    // 2000 to 9064.
    if (region.end < region.start + 64.0) region.end = std::fmin(region.start + 64.0, frames);
    region.length = region.end - region.start;
    // The crossfade reads up to xfade frames before the loop start, so it may not be longer than
    // the audio there.
    region.xfade = std::fmin(region.start, layer_value(g, l, QZE_L_XFADE) * region.length);
    region.loop = switched_on(layer_value(g, l, QZE_L_LOOP));
    region.reverse = switched_on(layer_value(g, l, QZE_L_REVERSE));

    // Everything here is in semitones; FINE is in cents, hence the division by 100.
    const float tune = layer_value(g, l, QZE_L_TUNE) + layer_value(g, l, QZE_L_FINE) / 100.0f + g->bend;
    const float drift_depth = 0.12f * global(g, QZE_G_DRIFT);
    const float attack = layer_value(g, l, QZE_L_ATTACK), decay = layer_value(g, l, QZE_L_DECAY);
    const float sustain = layer_value(g, l, QZE_L_SUSTAIN), release = layer_value(g, l, QZE_L_RELEASE);
    const float sens = layer_value(g, l, QZE_L_VEL_SENS);
    const float stretch = layer_value(g, l, QZE_L_STRETCH);
    // Within 1% of normal speed the plain player is used, which avoids the cost and the overlap of
    // grains.
    const bool plain = std::fabs(stretch - 1.0f) <= 0.01f;
    const bool keytrack = switched_on(layer_value(g, l, QZE_L_KEYTRACK));
    const float body = layer_value(g, l, QZE_L_BODY);
    const float fm = static_cast<float>(m);
    float *left = g->scratch.voice[0];
    float *right = g->scratch.voice[1];
    float *env = g->scratch.env;

    for (int vi = 0; vi < g->config.voices; ++vi) {
        qze_gyre_voice_t &v = layer.voice[vi];
        if (!v.active) continue;
        walk(v.drift[0], g->rng, fm, 3.0f, g->rate);
        smooth(v.drift[1], v.drift[0], fm, g->rate);
        const float semis = (static_cast<float>(v.note) - s.root) + tune + drift_depth * v.drift[1];
        // Note 72 on a sample with root 60, recorded at 44.1 kHz and played at 48 kHz, steps
        // 0.91875 * 2 = 1.8375 frames per sample.
        const double step = static_cast<double>(s.rate / g->rate) * std::exp2(static_cast<double>(semis) / 12.0) * k;
        // Runs even when the sample is finished, so the envelope can still reach stage 0.
        qze_gyre_env_process(&v.env, attack, decay, sustain, release, g->rate, env, m);
        const float gain = sens * v.velocity + 1.0f - sens;
        if (!v.done && s.frames > 1) {
            if (plain)
                play_plain(v, s, region, step, left, right, m);
            else
                play_stretch(v, s, region, step, k, stretch, g->rate, left, right, m);
        } else {
            std::memset(left, 0, static_cast<size_t>(m) * sizeof(float));
            std::memset(right, 0, static_cast<size_t>(m) * sizeof(float));
        }
        for (int i = 0; i < m; ++i) {
            const float a = env[i] * gain;
            left[i] *= a;
            right[i] *= a;
        }
        // A looped voice ends only through its envelope; an unlooped one also ends with its
        // sample.
        bool ends = v.env.stage == 0 || (!region.loop && v.done);
        if (keytrack && v.impulse != nullptr && vi < g->config.conv_voices) {
            float *mono = g->scratch.mono;
            // The key-tracked impulse takes the voice as mono and returns two channels, which
            // replace left and right in proportion to BODY.
            for (int i = 0; i < m; ++i) mono[i] = (left[i] + right[i]) * 0.5f;
            const float *const ins[2] = {mono, nullptr};
            float *const outs[2] = {g->scratch.result[0], g->scratch.result[1]};
            qze_convolver_process(layer.voice_conv[vi], v.impulse, ins, outs, m);
            for (int i = 0; i < m; ++i) {
                // Ramps BODY across the sub-block to avoid a step. Every voice starts from the
                // same body_mix, so it must not be updated inside the voice loop.
                const float b = layer.body_mix + (body - layer.body_mix) * static_cast<float>(i + 1) / fm;
                left[i] += (outs[0][i] - left[i]) * b;
                right[i] += (outs[1][i] - right[i]) * b;
            }
            if (ends) {
                // The voice stays active until the impulse has rung out. An impulse of 4800 with m
                // = 64 first gives 4737, then 4673, and the voice is freed once the count reaches
                // zero or less.
                v.tail = v.tail == 0 ? qze_ir_length(v.impulse) + 1 - m : v.tail - m;
                if (v.tail > 0) {
                    ends = false;
                    // Marking the sample as done makes the following sub-blocks feed silence to
                    // the convolver, even for a looped voice whose envelope has finished.
                    v.done = 1;
                    v.env.stage = 0;
                }
            }
        }
        for (int i = 0; i < m; ++i) {
            layer.src[0][i] += left[i];
            layer.src[1][i] += right[i];
        }
        // Cleared last, after this sub-block's audio has been added; from here choose_voice may
        // hand the voice out again.
        if (ends) v.active = 0;
    }
}

void tape_colour(qze_gyre_t *g, int l, int m) {
    qze_gyre_layer_t &layer = g->layers[l];
    const float r = g->rate;
    // A peaking filter at 95 Hz with up to 6 dB of boost. The divisor is 40 because the peak gain
    // is the square of this factor: BUMP 1 gives 1.41, about 2 at the peak, and BUMP 0 gives 1,
    // which leaves the signal unchanged.
    const float big = std::pow(10.0f, 6.0f * layer_value(g, l, QZE_L_BUMP) / 40.0f);
    const float w = kTwoPi * 95.0f / r;
    const float alpha = std::sin(w) / 1.8f;
    const float c = std::cos(w);
    const float a0 = 1.0f + alpha / big;
    float *bump = layer.bump;
    bump[0] = (1.0f + alpha * big) / a0;
    bump[1] = -2.0f * c / a0;
    bump[2] = (1.0f - alpha * big) / a0;
    bump[3] = -2.0f * c / a0;
    bump[4] = (1.0f - alpha / big) / a0;
    const float kt = 1.0f - std::exp(-kTwoPi * 12500.0f / r);
    const float level = 0.012f * layer_value(g, l, QZE_L_HISS);
    for (int i = 0; i < m; ++i) {
        const bool presence = std::fabs(layer.src[0][i]) + std::fabs(layer.src[1][i]) > 1e-4f;
        // The hiss follows the signal: the gate opens with a time constant of 500 samples and
        // closes with one of 20000, about 10 ms and 0.4 s at 48 kHz.
        layer.hiss_gate += ((presence ? 1.0f : 0.0f) - layer.hiss_gate) * (presence ? 0.002f : 0.00005f);
        const float u = draw(g->rng);
        layer.hiss_lp += (u - layer.hiss_lp) * 0.6f;
        // Subtracting the low-passed noise leaves its upper part. Both channels get the same hiss.
        const float hiss = (u - layer.hiss_lp) * level * layer.hiss_gate;
        for (int ch = 0; ch < 2; ++ch) {
            float &z1 = layer.bump_state[ch];
            float &z2 = layer.bump_state[2 + ch];
            float &lp = layer.tape_lp[ch];
            const float x = layer.src[ch][i];
            const float y = bump[0] * x + z1;
            // Needs z2 from the previous sample, so z2 may be updated only afterwards.
            z1 = bump[1] * x - bump[3] * y + z2;
            z2 = bump[2] * x - bump[4] * y;
            lp += (y - lp) * kt;
            // Hiss is added after the saturation, so loud signals do not squash it.
            layer.src[ch][i] = 0.91f * qze_gyre_saturate(1.1f * lp) + hiss;
        }
    }
    // Clears tiny leftovers, so the feedback does not keep decaying through ever smaller numbers
    // in silence.
    for (float &z : layer.bump_state)
        if (std::fabs(z) < 1e-20f) z = 0.0f;
    for (float &z : layer.tape_lp)
        if (std::fabs(z) < 1e-20f) z = 0.0f;
}

}  // namespace

void layer_source(qze_gyre_t *g, int l, int m) {
    qze_gyre_layer_t &layer = g->layers[l];
    // Sample voices add into src and a layer without a source writes nothing, so old audio would
    // remain without this.
    std::memset(layer.src, 0, sizeof layer.src);
    const bool tape = switched_on(layer_value(g, l, QZE_L_TAPE));
    float k = 1.0f;
    if (tape) {
        const float fm = static_cast<float>(m);
        for (int i = 0; i < 2; ++i) {
            // Two speed cycles, at 0.55 Hz and 6.3 Hz, move once per sub-block, so the speed
            // factor is constant within one.
            layer.tape_phase[i] += (i == 0 ? 0.55f : 6.3f) * fm / g->rate;
            layer.tape_phase[i] -= std::floor(layer.tape_phase[i]);
        }
        walk(layer.tape_noise, g->rng, fm, 0.8f, g->rate);
        // At full WOW the slow sine alone changes the speed by 0.45% either way; full FLUTTER adds
        // 0.12%.
        k = 1.0f + 0.0045f * layer_value(g, l, QZE_L_WOW) * (std::sin(kTwoPi * layer.tape_phase[0]) + 0.4f * layer.tape_noise) +
            0.0012f * layer_value(g, l, QZE_L_FLUTTER) * std::sin(kTwoPi * layer.tape_phase[1]);
    }
    // Live input cannot be played faster or slower, so it does not get k and takes only the tape's
    // colouring.
    if (layer.input_source)
        live_source(g, l, m);
    else if (layer.source_kind == 2)
        patch_source(g, l, m, k);
    else if (layer.source_kind == 1 && layer.has_source_sample && g->config.voices > 0)
        sample_voices(g, l, m, k);
    if (tape) tape_colour(g, l, m);
}

}  // namespace qze_gyre
