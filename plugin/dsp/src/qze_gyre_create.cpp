// Creating and destroying a GYRE instance: the configuration and its clamps, every buffer,
// engine, resampler, convolver, spectral processor and live-input object, all made here at
// creation (nothing later allocates), with restart positions that keep the transforms of the
// different convolvers and spectral frames off the same 64-sample sub-blocks. Any failure frees
// what was built and gives no instance.

#include <cstdlib>

#include "qze_gyre.h"

namespace {

using qze_gyre::trunc_i32;

// Samples of a buffer `seconds` long at `rate`; below 2 becomes 1.
int32_t length_for(float seconds, float rate) {
    const int32_t n = trunc_i32(static_cast<double>(seconds) * rate);
    return n < 2 ? 1 : n;
}

// Zeroed memory, so the buffers start silent; a null result is for the caller to turn into a
// failure.
float *floats(int32_t count) { return static_cast<float *>(std::calloc(static_cast<size_t>(count), sizeof(float))); }

// Builds one layer and reports whether all of it succeeded. On failure it frees nothing: the
// instance was zeroed, so what was not reached is still null, and qze_gyre_destroy releases the
// rest.
bool make_layer(qze_gyre_t *g, int l, int32_t layer_len, int32_t voice_len, int32_t live_len) {
    const qze_gyre_config_t &cfg = g->config;
    qze_gyre_layer_t &layer = g->layers[l];
    bool ok = true;

    layer.engine = static_cast<qze_engine_t *>(std::calloc(1, qze_state_size()));
    if (layer.engine == nullptr) ok = false;
    // The engine side is taken at 44100 Hz and resampled to the instance rate; base_ratio keeps
    // the resampler's initial step.
    if (ok && qze_resampler_init(&layer.resampler, 44100.0, g->rate) == 0) ok = false;
    layer.base_ratio = layer.resampler.step;
    if (layer.engine != nullptr) qze_init(layer.engine);

    layer.conv = qze_convolver_create(2, layer_len);
    if (layer.conv == nullptr) ok = false;

    const int cv = cfg.conv_voices;
    if (cv > 0) {
        // The table is zeroed, so entries after a failed create stay null and destroy can walk its
        // whole length.
        layer.voice_conv = static_cast<qze_convolver_t **>(std::calloc(static_cast<size_t>(cv), sizeof(qze_convolver_t *)));
        if (layer.voice_conv == nullptr) ok = false;
        for (int j = 0; ok && j < cv; ++j) {
            layer.voice_conv[j] = qze_convolver_create(1, voice_len);
            if (layer.voice_conv[j] == nullptr) ok = false;
        }
    }

    if (cfg.spectral != 0) {
        layer.spectral = qze_spectral_create(g->rate, cfg.spectral_size, cfg.spectral_hop);
        if (layer.spectral == nullptr) ok = false;
    }

    if (layer.conv != nullptr) qze_convolver_set_offset(layer.conv, 1429 * l);
    if (ok && cv > 0) {
        // Spreads the voice convolvers in steps of 64 samples across a 4096-sample cycle. With 8
        // voices 4096 / 24 is 170, rounded down to 128, plus 64 gives 192, so layer 1's first
        // voice starts at 1536. The added 64 keeps the step above zero for large voice counts.
        const int step = (4096 / (3 * cv)) / 64 * 64 + 64;
        for (int j = 0; j < cv; ++j) qze_convolver_set_offset(layer.voice_conv[j], ((l * cv + j) * step) % 4096);
    }
    // The modulo uses the hop stored in the created object. With a hop of 128, layer 1 starts at
    // 64 and a layer 2 would be back at 0.
    if (layer.spectral != nullptr) qze_spectral_set_offset(layer.spectral, (64 * l) % layer.spectral->hop);

    // Starting values that are not zero. qze_gyre_reset leaves these fields alone, so they have to
    // be set here.
    layer.last_note = 60;
    layer.last_velocity = 0.8f;
    layer.bump[0] = 1.0f;
    layer.input_window = 0.25f;

    if (cfg.live_input != 0) {
        const bool before = ok;
        // The second slot is tried only when the first has both its convolver and its parts. Each
        // slot has one-channel parts under a two-channel convolver, since the capture is mono.
        if (ok) {
            layer.input_conv[0] = qze_convolver_create(2, live_len);
            if (layer.input_conv[0] != nullptr) {
                qze_convolver_set_offset(layer.input_conv[0], 1280 * l);
                layer.input_parts[0] = qze_ir_alloc(1, live_len);
            }
            if (layer.input_conv[0] != nullptr && layer.input_parts[0] != nullptr) {
                layer.input_conv[1] = qze_convolver_create(2, live_len);
                if (layer.input_conv[1] != nullptr) {
                    qze_convolver_set_offset(layer.input_conv[1], 1280 * l + 640);
                    layer.input_parts[1] = qze_ir_alloc(1, live_len);
                }
            }
        }
        layer.input_loader = qze_ir_loader_create(live_len);
        // The capture never copies fewer than 64 samples, whatever the rate.
        layer.input_frames = floats(live_len > 64 ? live_len : 64);
        ok = before && layer.input_conv[0] != nullptr && layer.input_parts[0] != nullptr &&
             layer.input_conv[1] != nullptr && layer.input_parts[1] != nullptr && layer.input_loader != nullptr &&
             layer.input_frames != nullptr;
    }
    return ok;
}

}  // namespace

extern "C" {

void qze_gyre_default_config(qze_gyre_config_t *config) {
    if (config == nullptr) return;
    config->sample_rate = 48000.0f;
    config->voices = 16;
    config->layer_ir_seconds = 6.0f;
    config->conv_voices = 8;
    config->voice_ir_seconds = 1.5f;
    config->spectral_size = 1024;
    config->spectral_hop = 128;
    config->spectral = 1;
    config->seed = 2839;
    config->live_input = 1;
}

// Clamps the configuration, builds all layers and shared buffers, then sets the defaults and
// resets. A null config means the defaults of qze_gyre_default_config.
qze_gyre_t *qze_gyre_create(const qze_gyre_config_t *config) {
    qze_gyre_config_t cfg;
    if (config != nullptr)
        cfg = *config;
    else
        qze_gyre_default_config(&cfg);
    // The voice count is settled before it limits conv_voices: 0 voices with 8 conv_voices ends as
    // 1 and 1.
    if (cfg.voices <= 0) cfg.voices = 1;
    if (cfg.voices > QZE_GYRE_MAX_VOICES) cfg.voices = QZE_GYRE_MAX_VOICES;
    if (cfg.conv_voices > cfg.voices) cfg.conv_voices = cfg.voices;
    if (cfg.conv_voices < 0) cfg.conv_voices = 0;

    qze_tables_ready();
    qze_gyre_param_info(0);

    auto *g = static_cast<qze_gyre_t *>(std::calloc(1, sizeof(qze_gyre_t)));
    if (g == nullptr) return nullptr;
    // The clamped configuration must be stored before any layer is made, because make_layer and
    // qze_gyre_destroy both take the length of voice_conv from it.
    g->config = cfg;
    g->rate = cfg.sample_rate;

    const int32_t layer_len = length_for(cfg.layer_ir_seconds, g->rate);
    const int32_t voice_len = length_for(cfg.voice_ir_seconds, g->rate);
    // One second of samples, the same as the longest window qze_gyre_set_layer_inputs accepts.
    const int32_t live_len = trunc_i32(g->rate);

    bool ok = true;
    for (int l = 0; l < QZE_GYRE_LAYERS; ++l)
        if (!make_layer(g, l, layer_len, voice_len, live_len)) ok = false;

    if (cfg.live_input != 0) {
        // The extra 64 samples are what capture_start holds back from its longest copy; the test
        // avoids integer overflow at extreme rates.
        g->input_history_len = live_len < INT32_MAX - 64 ? live_len + 64 : INT32_MAX;
        g->input_history = floats(g->input_history_len);
        if (g->input_history == nullptr) ok = false;
    }
    g->input_trim = 1.0f;
    // Negative stands for no drift amount, the same value qze_gyre_set_drift stores for a negative
    // one.
    g->puck_drift = -1.0f;

    if (cfg.spectral != 0 && g->layers[0].spectral != nullptr) {
        // Layer 0 can speak for all, since each layer's processor is created with the same rate,
        // size and hop.
        g->spectral_latency = qze_spectral_latency(g->layers[0].spectral);
        if (g->spectral_latency > 0) {
            g->dry_delay[0] = floats(g->spectral_latency);
            g->dry_delay[1] = floats(g->spectral_latency);
            if (g->dry_delay[0] == nullptr || g->dry_delay[1] == nullptr) ok = false;
        }
    } else {
        g->spectral_latency = 0;
    }

    if (!ok) {
        qze_gyre_destroy(g);
        return nullptr;
    }
    const qze_gyre_param_t *d = qze_gyre::descriptors();
    for (int p = 0; p < QZE_GYRE_PARAMS; ++p) g->values[p] = d[p].def;
    // A seed of 0 becomes 1, so the generator state never starts at zero.
    g->rng = cfg.seed != 0 ? static_cast<uint32_t>(cfg.seed) : 1u;
    g->tempo = 120.0f;
    // The reset comes last because it reads the configuration, the latency and the buffers set up
    // above.
    qze_gyre_reset(g);
    return g;
}

// Also takes a half-built instance from a failed create. The voice convolvers go before the table
// that holds them, and g goes last because its config gives the table's length.
void qze_gyre_destroy(qze_gyre_t *g) {
    if (g == nullptr) return;
    for (qze_gyre_layer_t &layer : g->layers) {
        std::free(layer.engine);
        qze_resampler_free(&layer.resampler);
        qze_convolver_free(layer.conv);
        if (layer.voice_conv != nullptr)
            for (int j = 0; j < g->config.conv_voices; ++j) qze_convolver_free(layer.voice_conv[j]);
        std::free(layer.voice_conv);
        qze_spectral_free(layer.spectral);
        qze_convolver_free(layer.input_conv[0]);
        qze_spectrum_free(layer.input_parts[0]);
        qze_convolver_free(layer.input_conv[1]);
        qze_spectrum_free(layer.input_parts[1]);
        qze_ir_loader_free(layer.input_loader);
        std::free(layer.input_frames);
    }
    std::free(g->input_history);
    std::free(g->dry_delay[0]);
    std::free(g->dry_delay[1]);
    std::free(g);
}

}  // extern "C"
