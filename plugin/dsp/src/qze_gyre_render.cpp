// The GYRE block render on the audio thread: sub-blocks of at most 64 samples on a grid counted
// since the reset, each running, in a fixed order, the effective parameters, the input stage,
// the LFOs, the layers' drift walks, the puck, the three sources, the three processing chains,
// the dry path (delayed to match the spectral stage) and the weighted mix with drive and master.
// Denormals are flushed for the call and the caller's floating-point control is restored on
// every way out. No allocation, no lock, no system call.

#include "qze_gyre.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace qze_gyre {

#if defined(QZE_TEST_HOOKS)
void (*sub_block_hook)(const qze_gyre_t *g, int m) = nullptr;
#endif

namespace {

// Flush-to-zero and denormals-are-zero for the scope, the previous control word back after.
class FlushDenormals {
public:
#if defined(__SSE__)
    FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved_); }

private:
    unsigned int saved_;
#endif
};

void input_stage(qze_gyre_t *g, const float *in_left, const float *in_right, int offset, int m) {
    float *left = g->scratch.in[0];
    float *right = g->scratch.in[1];
    g->block_in[0] = left;
    g->block_in[1] = right;
    const float trim = g->input_trim;
    for (int i = 0; i < m; ++i) {
        const float l = in_left != nullptr ? in_left[offset + i] * trim : 0.0f;
        const float r = in_right != nullptr ? in_right[offset + i] * trim : l;
        left[i] = l;
        right[i] = r;
        g->input_mono[i] = (l + r) * 0.5f;
    }
    if (g->input_capture && g->input_history != nullptr) {
        for (int i = 0; i < m; ++i) {
            g->input_history[g->input_history_pos] = g->input_mono[i];
            if (++g->input_history_pos >= g->input_history_len) g->input_history_pos = 0;
        }
    }
}

void lfos(qze_gyre_t *g, int m) {
    float *phase[2] = {&g->lfo1_phase, &g->lfo2_phase};
    const int rate[2] = {QZE_G_LFO1_RATE, QZE_G_LFO2_RATE};
    for (int k = 0; k < 2; ++k) {
        float &p = *phase[k];
        p += global(g, rate[k]) * static_cast<float>(m) / g->rate;
        p -= std::floor(p);
        g->sources[QZE_GSRC_LFO1 + k] = std::sin(kTwoPi * p);
    }
}

void drift_walks(qze_gyre_t *g, int m) {
    const float fm = static_cast<float>(m);
    for (qze_gyre_layer_t &layer : g->layers) {
        walk(layer.drift[0], g->rng, fm, 4.0f, g->rate);
        smooth(layer.drift[1], layer.drift[0], fm, g->rate);
        walk(layer.drift[2], g->rng, fm, 5.0f, g->rate);
        smooth(layer.drift[3], layer.drift[2], fm, g->rate);
    }
}

void mix(qze_gyre_t *g, const float target[4], float *out_left, float *out_right, int offset, int m) {
    float *out[2] = {out_left + offset, out_right + offset};
    const int latency = g->spectral_latency;
    const float drive = 1.0f + 3.0f * global(g, QZE_G_DRIVE);
    const float after = global(g, QZE_G_MASTER) / std::sqrt(drive);
    const qze_gyre_layer_t *layers = g->layers;
    for (int i = 0; i < m; ++i) {
        float dry[2];
        for (int c = 0; c < 2; ++c) dry[c] = layers[0].src[c][i] + layers[1].src[c][i] + layers[2].src[c][i];
        if (latency > 0) {
            for (int c = 0; c < 2; ++c) {
                float &slot = g->dry_delay[c][g->dry_delay_pos];
                const float delayed = slot;
                slot = dry[c];
                dry[c] = delayed;
            }
            if (++g->dry_delay_pos >= latency) g->dry_delay_pos = 0;
        }
        const float t = static_cast<float>(i + 1) / static_cast<float>(m);
        float w[4];
        for (int k = 0; k < 4; ++k) w[k] = g->weights[k] + (target[k] - g->weights[k]) * t;
        for (int c = 0; c < 2; ++c) {
            const float sum = w[0] * layers[0].wet[c][i] + w[1] * layers[1].wet[c][i] + w[2] * layers[2].wet[c][i] +
                              w[3] * qze_gyre_soft_clip(dry[c]);
            out[c][i] = qze_gyre_soft_clip(sum * drive) * after;
        }
    }
}

}  // namespace

}  // namespace qze_gyre

using namespace qze_gyre;

extern "C" void qze_gyre_render(qze_gyre_t *g, const float *in_left, const float *in_right, float *out_left,
                                float *out_right, int n) {
    if (g == nullptr || out_left == nullptr || out_right == nullptr || n <= 0) return;
    const FlushDenormals flushing;
    for (int offset = 0; offset < n;) {
        int m = QZE_GYRE_SUB - static_cast<int>(g->frame_count % QZE_GYRE_SUB);
        if (m > n - offset) m = n - offset;
        update_effective(g, m);
        input_stage(g, in_left, in_right, offset, m);
        lfos(g, m);
        drift_walks(g, m);
        float target[4];
        puck_motion(g, m, target);
        if (g->weights[0] < 0.0f)
            for (int k = 0; k < 4; ++k) g->weights[k] = target[k];
        for (int l = 0; l < QZE_GYRE_LAYERS; ++l) layer_source(g, l, m);
        for (int l = 0; l < QZE_GYRE_LAYERS; ++l) layer_chain(g, l, m);
        mix(g, target, out_left, out_right, offset, m);
        for (int k = 0; k < 4; ++k) g->weights[k] = target[k];
#if defined(QZE_TEST_HOOKS)
        if (sub_block_hook != nullptr) sub_block_hook(g, m);
#endif
        g->frame_count += m;
        offset += m;
    }
}
