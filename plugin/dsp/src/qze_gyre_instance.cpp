// The GYRE instance's reset and setters, called on the audio thread in sequence with the render:
// layer sources, impulses and live-input switches, the input trim, puck drift, motion hold and
// tempo, and the node weights. Sources, impulses and sets are borrowed, never copied; nothing
// here allocates.

#include "qze_gyre.h"

using qze_gyre::clear_voices;

namespace {

// A descriptor is present when it has frames to read.
bool present(const qze_sample_t *s) { return s != nullptr && s->left != nullptr && s->frames > 0; }

// Returns the capture cycle to its start. Slot -1 means nothing captured is sounding, and state 0
// makes the next captured_impulse call begin afresh, dropping any load in progress.
void reset_capture(qze_gyre_layer_t &layer) {
    for (qze_convolver_t *conv : layer.input_conv)
        if (conv != nullptr) qze_convolver_reset(conv);
    layer.input_ready[0] = layer.input_ready[1] = 0;
    layer.input_slot = -1;
    layer.capture_state = 0;
    layer.capture_count = 0;
}

}  // namespace

extern "C" {

// Clears what is sounding or remembered from past audio, but keeps parameter values, sources,
// impulses and the live-input switches.
void qze_gyre_reset(qze_gyre_t *g) {
    if (g == nullptr) return;
    g->frame_count = 0;
    for (qze_gyre_layer_t &layer : g->layers) {
        clear_voices(layer);
        if (layer.conv != nullptr) qze_convolver_reset(layer.conv);
        layer.conv_active = 0;
        if (layer.voice_conv != nullptr)
            for (int j = 0; j < g->config.conv_voices; ++j) qze_convolver_reset(layer.voice_conv[j]);
        qze_spectral_reset(layer.spectral);
        if (layer.engine != nullptr) qze_all_notes_off(layer.engine);
        std::memset(layer.svf_state, 0, sizeof layer.svf_state);
        std::memset(layer.ladder_state, 0, sizeof layer.ladder_state);
        layer.filter_env = {};
        layer.hiss_gate = 0.0f;
        std::memset(layer.bump_state, 0, sizeof layer.bump_state);
        std::memset(layer.tape_lp, 0, sizeof layer.tape_lp);
        layer.hiss_lp = 0.0f;
        std::memset(layer.dc_x, 0, sizeof layer.dc_x);
        std::memset(layer.dc_y, 0, sizeof layer.dc_y);
        layer.body_mix = 0.0f;
        std::memset(layer.pan_gain, 0, sizeof layer.pan_gain);
        layer.held = 0;
        layer.input_env = {};
        reset_capture(layer);
    }
    if (g->input_history != nullptr)
        std::memset(g->input_history, 0, static_cast<size_t>(g->input_history_len) * sizeof(float));
    g->input_history_pos = 0;
    // The delay lines are created only for a latency above zero, so the same test guards them
    // here.
    if (g->spectral_latency > 0) {
        std::memset(g->dry_delay[0], 0, static_cast<size_t>(g->spectral_latency) * sizeof(float));
        std::memset(g->dry_delay[1], 0, static_cast<size_t>(g->spectral_latency) * sizeof(float));
    }
    g->dry_delay_pos = 0;
    // Until this flag is set again, qze_gyre_node_weights reads node positions from values, not
    // effective.
    g->values_ready = 0;
    g->motion_phase = 0.0;
    // A negative weight marks them as not yet set, since qze_gyre_node_weights gives positive
    // ones.
    for (float &w : g->weights) w = -1.0f;
}

// Voices are cleared before the descriptor changes, so none carries on with a position in the old
// sample. A descriptor that is null or has no frames leaves the layer without a source.
void qze_gyre_set_layer_sample(qze_gyre_t *g, uint32_t layer, const qze_sample_t *sample) {
    if (g == nullptr || layer >= QZE_GYRE_LAYERS) return;
    qze_gyre_layer_t &l = g->layers[layer];
    clear_voices(l);
    if (present(sample)) {
        l.source = *sample;
        l.has_source_sample = 1;
        l.source_kind = 1;
    } else {
        l.has_source_sample = 0;
        l.source_kind = 0;
    }
}

void qze_gyre_set_layer_patch(qze_gyre_t *g, uint32_t layer, const qze_patch_t *patch) {
    if (g == nullptr || layer >= QZE_GYRE_LAYERS || patch == nullptr) return;
    qze_gyre_layer_t &l = g->layers[layer];
    // The engine is given the layer's own copy of the patch. memmove also allows the caller to
    // pass that very copy back in.
    std::memmove(&l.patch, patch, sizeof l.patch);
    qze_all_notes_off(l.engine);
    qze_set_patch(l.engine, &l.patch);
    clear_voices(l);
    l.source_kind = 2;
}

// Only source_kind is cleared; the stored sample descriptor and patch stay as they were.
void qze_gyre_clear_layer_source(qze_gyre_t *g, uint32_t layer) {
    if (g == nullptr || layer >= QZE_GYRE_LAYERS) return;
    clear_voices(g->layers[layer]);
    g->layers[layer].source_kind = 0;
}

// The sample and the parts are stored independently: impulse_stage convolves with the parts, while
// has_impulse lets spectral_stage use the scan. The scan restarts at zero because its old position
// belongs to the previous impulse.
void qze_gyre_set_layer_impulse(qze_gyre_t *g, uint32_t layer, const qze_sample_t *sample, const qze_ir_t *parts) {
    if (g == nullptr || layer >= QZE_GYRE_LAYERS) return;
    qze_gyre_layer_t &l = g->layers[layer];
    if (present(sample)) {
        l.impulse = *sample;
        l.has_impulse = 1;
    } else {
        l.has_impulse = 0;
    }
    l.impulse_parts = parts;
    l.scan_pos = 0.0;
}

void qze_gyre_set_layer_impulse_data(qze_gyre_t *g, uint32_t layer, const qze_impulse_set_t *set) {
    if (g == nullptr || layer >= QZE_GYRE_LAYERS) return;
    qze_gyre_layer_t &l = g->layers[layer];
    l.impulse_set = set;
    // Voices may still point at an impulse from the previous set, so the pointers are dropped
    // along with it.
    for (int v = 0; v < g->config.voices; ++v) l.voice[v].impulse = nullptr;
}

// Repeating a call with the same switches disturbs nothing: voices, envelope and capture are reset
// only when their own switch changes, while gate and window are stored each time.
void qze_gyre_set_layer_inputs(qze_gyre_t *g, uint32_t layer, int source_on, int impulse_on, int gate, float window) {
    if (g == nullptr || layer >= QZE_GYRE_LAYERS) return;
    qze_gyre_layer_t &l = g->layers[layer];
    const int32_t source = source_on != 0 ? 1 : 0;
    // Without live-input convolvers the request is turned off here, so an instance created without
    // live input never enters the capture path.
    const int32_t impulse = impulse_on != 0 && l.input_conv[0] != nullptr ? 1 : 0;
    if (source != l.input_source) {
        clear_voices(l);
        qze_all_notes_off(l.engine);
        l.input_env = {};
        // Notes already held open the live input's envelope at once, with no need to be played
        // again.
        if (source == 1 && l.held > 0) qze_gyre_env_gate(&l.input_env, 1);
        l.input_source = source;
    }
    if (impulse != l.input_impulse) {
        reset_capture(l);
        l.input_impulse = impulse;
    }
    l.input_gate = gate != 0 ? 1 : 0;
    // The negated test sends NaN to the lower limit too. The upper limit of 1 s matches the live
    // buffers' length.
    if (!(window >= 0.05f))
        window = 0.05f;
    else if (window > 1.0f)
        window = 1.0f;
    l.input_window = window;
    // input_capture is on while at least one layer wants a live impulse. The history is wiped only
    // as it goes from off to on: old input cannot then end up in a new impulse, and a layer
    // already capturing keeps its history when another joins.
    const int32_t was = g->input_capture;
    g->input_capture = 0;
    for (const qze_gyre_layer_t &each : g->layers)
        if (each.input_impulse != 0) g->input_capture = 1;
    if (was == 0 && g->input_capture == 1 && g->input_history != nullptr) {
        std::memset(g->input_history, 0, static_cast<size_t>(g->input_history_len) * sizeof(float));
        g->input_history_pos = 0;
    }
}

void qze_gyre_set_input_trim(qze_gyre_t *g, float gain) {
    if (g == nullptr) return;
    // Values outside the range, and NaN, give unity gain instead of being clamped: 150 becomes 1,
    // not 100.
    g->input_trim = gain >= 0.0f && gain < 100.0f ? gain : 1.0f;
}

void qze_gyre_set_drift(qze_gyre_t *g, float amount) {
    if (g == nullptr) return;
    // A negative or NaN amount stores -1, while amounts over 1 are held at 1.
    if (!(amount >= 0.0f))
        g->puck_drift = -1.0f;
    else
        g->puck_drift = amount > 1.0f ? 1.0f : amount;
}

void qze_gyre_set_motion_hold(qze_gyre_t *g, int on) {
    if (g == nullptr) return;
    g->motion_hold = on != 0 ? 1 : 0;
}

void qze_gyre_set_tempo(qze_gyre_t *g, float bpm) {
    if (g == nullptr) return;
    // A tempo outside the range, or NaN, is ignored and the previous one stays.
    if (bpm > 1.0f && bpm < 1000.0f) g->tempo = bpm;
}

// Weights the three nodes and the dry point by inverse distance from (x, y), raised to the
// sharpness p; the four results add up to 1.
void qze_gyre_node_weights(const qze_gyre_t *g, float x, float y, float weights[4]) {
    if (g == nullptr || weights == nullptr) return;
    float p = g->effective[QZE_G_BLEND_SHARP];
    // An effective sharpness below 1 or NaN falls back to the set value, or to 2 if that is not
    // positive.
    if (!(p >= 1.0f)) p = g->values[QZE_G_BLEND_SHARP] > 0.0f ? g->values[QZE_G_BLEND_SHARP] : 2.0f;
    const float *v = g->values_ready != 0 ? g->effective : g->values;
    // Only the X indices are listed; each Y parameter must directly follow its X in the
    // enumeration.
    const int at[4] = {QZE_G_NODE1_X, QZE_G_NODE2_X, QZE_G_NODE3_X, QZE_G_DRY_X};
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const float dx = x - v[at[k]];
        const float dy = y - v[at[k] + 1];
        const float d2 = dx * dx + dy * dy;
        // Half of p on the squared distance gives distance to the power p without a square root.
        // The small constant prevents a division by zero right on a node. With p = 2, distances
        // 0.5 and 1 give about 4 and 1.
        weights[k] = 1.0f / (std::pow(d2, 0.5f * p) + 0.0001f);
        sum += weights[k];
    }
    for (int k = 0; k < 4; ++k) weights[k] /= sum;
}

// Either output pointer may be null, and a null instance leaves both outputs unwritten.
void qze_gyre_motion_state(const qze_gyre_t *g, float *x, float *y) {
    if (g == nullptr) return;
    if (x != nullptr) *x = g->puck_x;
    if (y != nullptr) *y = g->puck_y;
}

}  // extern "C"
