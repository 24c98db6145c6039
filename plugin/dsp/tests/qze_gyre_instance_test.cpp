// The GYRE instance: configuration and clamps, creation (everything or nothing), restart
// positions, reset, the layer and scalar setters, the tempo, and the node weights against numpy.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::Gyre;
using qze_test::make_gyre;
using qze_test::small_config;

namespace {

// The struct is filled with 0x5A first, so a field that the call left unwritten would keep that
// pattern and fail its comparison instead of passing by luck.
TEST(GyreInstance, DefaultConfiguration) {
    qze_gyre_config_t c;
    std::memset(&c, 0x5A, sizeof c);
    qze_gyre_default_config(&c);
    EXPECT_EQ(c.sample_rate, 48000.0f);
    EXPECT_EQ(c.voices, 16);
    EXPECT_EQ(c.layer_ir_seconds, 6.0f);
    EXPECT_EQ(c.conv_voices, 8);
    EXPECT_EQ(c.voice_ir_seconds, 1.5f);
    EXPECT_EQ(c.spectral_size, 1024);
    EXPECT_EQ(c.spectral_hop, 128);
    EXPECT_EQ(c.spectral, 1);
    EXPECT_EQ(c.seed, 2839);
    EXPECT_EQ(c.live_input, 1);
    // A null pointer must be accepted and do nothing; reaching the end of the test is the check.
    qze_gyre_default_config(nullptr);
}

// A null configuration and an explicitly filled default one must give the same instance: same
// stored configuration, same generator state and same parameter values. The second instance is
// then examined in detail.
TEST(GyreInstance, DefaultsAtFortyEightKilohertz) {
    qze_test::tables();
    Gyre none(qze_gyre_create(nullptr));
    ASSERT_NE(none, nullptr);
    qze_gyre_config_t c;
    qze_gyre_default_config(&c);
    Gyre given(qze_gyre_create(&c));
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(std::memcmp(&none->config, &given->config, sizeof c), 0);
    EXPECT_EQ(none->rng, given->rng);
    EXPECT_EQ(std::memcmp(none->values, given->values, sizeof none->values), 0);

    qze_gyre_t *g = given.get();
    EXPECT_EQ(g->rate, 48000.0f);
    // 256 is twice the default hop of 128. The 2048/256 case in SpectralSizesDecideCreation gives
    // 512, by the same ratio.
    EXPECT_EQ(g->spectral_latency, 256);
    EXPECT_EQ(g->tempo, 120.0f);
    EXPECT_EQ(g->input_trim, 1.0f);
    EXPECT_EQ(g->puck_drift, -1.0f);
    // 48064 is the 48000 samples of a live convolver plus 64.
    EXPECT_EQ(g->input_history_len, 48064);
    for (int p = 0; p < QZE_GYRE_PARAMS; ++p) EXPECT_EQ(g->values[p], qze_gyre_param_info(static_cast<uint32_t>(p))->def);

    // Convolvers sized for 288000 (layer), 72000 (voice) and 48000 (live) samples.
    Gyre keep;
    // Compares a convolver with a newly made one of the expected length, by channel count and the
    // capacity of its three stages, so the test need not repeat how a length is split into stages.
    // The reference is freed before returning.
    auto same_capacity = [](const qze_convolver_t *conv, int channels, int length) {
        qze_convolver_t *ref = qze_convolver_create(channels, length);
        bool same = conv->channels == ref->channels;
        for (int s = 0; s < 3; ++s) same = same && conv->stage[s].capacity == ref->stage[s].capacity;
        qze_convolver_free(ref);
        return same;
    };
    // The layer convolvers restart 1408 apart.
    const int64_t layer_restart[3] = {0, 1408, 2816};
    // Voice restarts count on across the layers in steps of 192 and wrap at 4096. Entry 8 * l + j
    // holds (8 * l + j) * 192 modulo 4096: layer 2, voice 5 is 21 * 192 = 4032, and voice 6 is 22
    // * 192 = 4224, which wraps to 128.
    const int64_t voice_restart[3][8] = {{0, 192, 384, 576, 768, 960, 1152, 1344},
                                         {1536, 1728, 1920, 2112, 2304, 2496, 2688, 2880},
                                         {3072, 3264, 3456, 3648, 3840, 4032, 128, 320}};
    for (int l = 0; l < 3; ++l) {
        const qze_gyre_layer_t &layer = g->layers[l];
        // 288000 is 6 s at 48000 Hz; the 72000 used for the voices below is 1.5 s.
        EXPECT_TRUE(same_capacity(layer.conv, 2, 288000));
        // A literal capacity pins the result itself. The helper alone would still pass if
        // qze_convolver_create changed its split, since both sides would change together.
        EXPECT_EQ(layer.conv->stage[2].capacity, 70);
        EXPECT_EQ(layer.conv->restart, layer_restart[l]);
        for (int j = 0; j < 8; ++j) {
            EXPECT_TRUE(same_capacity(layer.voice_conv[j], 1, 72000));
            EXPECT_EQ(layer.voice_conv[j]->restart, voice_restart[l][j]) << l << " " << j;
        }
        EXPECT_TRUE(same_capacity(layer.input_conv[0], 2, 48000));
        // Each layer has two live convolvers, 640 apart, and the layers follow at 1280, which
        // gives 0, 640, 1280, 1920, 2560 and 3200 over the three layers.
        EXPECT_EQ(layer.input_conv[0]->restart, 1280 * l);
        EXPECT_EQ(layer.input_conv[1]->restart, 1280 * l + 640);
        EXPECT_EQ(layer.input_loader->maxlen, 48000);
        // The offset moves by half a hop per layer and wraps at the hop: 0, 64, then 0 again, so
        // layers 0 and 2 share one.
        EXPECT_EQ(layer.spectral->offset, (64 * l) % 128);
        EXPECT_EQ(layer.last_note, 60);
        EXPECT_EQ(layer.last_velocity, 0.8f);
        EXPECT_EQ(layer.bump[0], 1.0f);
        EXPECT_EQ(layer.input_window, 0.25f);
        EXPECT_EQ(layer.input_slot, -1);
        EXPECT_NEAR(layer.base_ratio, 44100.0 / 48000.0, 1e-15);
    }
}

// Voices are held to 1..32 and convolver voices to 0 up to the voice count after its own clamp:
// {4, 12} keeps 4 of 12. A seed of 0 becomes 1, while -1 passes through as its unsigned bit
// pattern.
TEST(GyreInstance, ConfigurationClamps) {
    struct Case {
        int voices, conv_voices, seed;
        int voices_kept, conv_kept;
        uint32_t rng;
    };
    const Case cases[] = {
        {0, 0, 5, 1, 0, 5}, {100, 8, 0, 32, 8, 1}, {4, 12, 7, 4, 4, 7}, {4, -3, -1, 4, 0, 0xFFFFFFFFu}, {-5, 1, 9, 1, 1, 9},
    };
    for (const Case &c : cases) {
        qze_gyre_config_t cfg = small_config();
        cfg.voices = c.voices;
        cfg.conv_voices = c.conv_voices;
        cfg.seed = c.seed;
        auto g = make_gyre(cfg);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->config.voices, c.voices_kept);
        EXPECT_EQ(g->config.conv_voices, c.conv_kept);
        EXPECT_EQ(g->rng, c.rng);
        // With no convolver voices the array pointer itself is null, so code that walks voice_conv
        // has to check the pointer or the count first.
        for (const qze_gyre_layer_t &layer : g->layers) EXPECT_EQ(layer.voice_conv == nullptr, c.conv_kept == 0);
    }
}

// Unsupported spectral sizes make creation fail; they are not rounded to a usable value. The
// configuration is changed step by step, so each case inherits the fields set before it.
TEST(GyreInstance, SpectralSizesDecideCreation) {
    qze_gyre_config_t cfg = small_config();
    cfg.spectral = 1;
    cfg.spectral_size = 1000;
    qze_test::tables();
    EXPECT_EQ(qze_gyre_create(&cfg), nullptr);
    cfg.spectral_size = 1024;
    cfg.spectral_hop = 96;
    EXPECT_EQ(qze_gyre_create(&cfg), nullptr);
    // The hop is still 96 here. With the spectral stage off there is no latency to make up for, so
    // the dry delay is not allocated either.
    cfg.spectral = 0;  // the same sizes are then ignored
    auto g = make_gyre(cfg);
    EXPECT_EQ(g->spectral_latency, 0);
    EXPECT_EQ(g->dry_delay[0], nullptr);
    for (const qze_gyre_layer_t &layer : g->layers) EXPECT_EQ(layer.spectral, nullptr);
    cfg.spectral = 1;
    cfg.spectral_size = 2048;
    cfg.spectral_hop = 256;
    auto h = make_gyre(cfg);
    EXPECT_EQ(h->spectral_latency, 512);
}

TEST(GyreInstance, CreationThatCannotAllocateLeavesNothing) {
    // Impulse lengths no memory holds: creation fails and frees what it made (the sanitizer
    // build reports any leak).
    qze_test::tables();
    // Only one of the two lengths is huge in each pass, so each is tried on its own.
    for (int which = 0; which < 2; ++which) {
        qze_gyre_config_t cfg = small_config();
        (which == 0 ? cfg.layer_ir_seconds : cfg.voice_ir_seconds) = 3.0e5f;
        EXPECT_EQ(qze_gyre_create(&cfg), nullptr);
    }
    qze_gyre_config_t cfg = small_config();
    cfg.sample_rate = 0.0f;  // no resampler to the rate
    EXPECT_EQ(qze_gyre_create(&cfg), nullptr);
    // NaN is tried apart from 0 because every ordered comparison with NaN is false: a test such as
    // rate <= 0 catches 0 but lets NaN through.
    cfg.sample_rate = NAN;
    EXPECT_EQ(qze_gyre_create(&cfg), nullptr);
    qze_gyre_destroy(nullptr);
}

// Sources, parameters, modulation, tempo and switches are set away from their defaults and audio
// is rendered, so that what reset clears can be told from what it must keep.
TEST(GyreInstance, ResetReturnsTheSignalStateOnly) {
    qze_gyre_config_t cfg = small_config();
    cfg.live_input = 1;
    auto g = make_gyre(cfg);
    std::vector<float> frames(4800);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = std::sin(0.05f * static_cast<float>(i));
    const qze_sample_t s{frames.data(), nullptr, 1, 4800, 48000.0f, 60.0f};
    qze_gyre_set_layer_sample(g.get(), 0, &s);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_PATH, 1.0f);
    qze_gyre_set_mod(g.get(), 3, 9, 24, 0.5f);
    qze_gyre_set_tempo(g.get(), 90.0f);
    qze_gyre_set_layer_inputs(g.get(), 1, 0, 1, 0, 0.1f);
    qze_gyre_note_on(g.get(), 60, 100);
    const auto out = qze_test::render(g.get(), 1000, 100);
    EXPECT_EQ(g->frame_count, 1000);
    const uint32_t rng = g->rng;
    const double phase = g->motion_phase;
    // Shows that the phase really moved; without this, the zero expected after the reset would
    // prove nothing.
    EXPECT_NE(phase, 0.0);
    qze_gyre_reset(g.get());
    EXPECT_EQ(g->frame_count, 0);
    // Computed weights are shares between 0 and 1, so -1 cannot be mistaken for one.
    for (float w : g->weights) EXPECT_EQ(w, -1.0f);
    EXPECT_EQ(qze_gyre_active_voices(g.get()), 0);
    EXPECT_EQ(g->motion_phase, 0.0);
    // Parameter values survive, but the effective ones are marked as not ready and have to be
    // worked out again by the next render.
    EXPECT_EQ(g->values_ready, 0);
    EXPECT_EQ(g->values[QZE_G_GYRE_PATH], 1.0f);
    EXPECT_EQ(g->mods[3].source, 9);
    // The generator is not reseeded, so the random sequence goes on from where it was before the
    // reset.
    EXPECT_EQ(g->rng, rng);
    EXPECT_EQ(g->tempo, 90.0f);
    EXPECT_EQ(g->layers[0].source_kind, 1);
    // The switch for the live impulse stays on while the impulse captured through it is dropped:
    // no slot is in use and the capture state is back at 0.
    EXPECT_EQ(g->layers[1].input_impulse, 1);
    EXPECT_EQ(g->layers[1].input_slot, -1);
    EXPECT_EQ(g->layers[1].capture_state, 0);
    for (const qze_gyre_layer_t &layer : g->layers) {
        EXPECT_EQ(layer.held, 0);
        EXPECT_EQ(layer.body_mix, 0.0f);
        EXPECT_EQ(layer.filter_env.stage, 0);
    }
    for (int i = 0; i < g->input_history_len; ++i) ASSERT_EQ(g->input_history[i], 0.0f);
}

// Setting a sample replaces the layer's source and stops its voices, even when the sample is
// refused.
TEST(GyreInstance, LayerSources) {
    auto g = make_gyre();
    std::vector<float> frames(100, 0.5f);
    const qze_sample_t good{frames.data(), nullptr, 1, 100, 48000.0f, 60.0f};
    const qze_sample_t empty{frames.data(), nullptr, 1, 0, 48000.0f, 60.0f};
    const qze_sample_t no_data{nullptr, nullptr, 1, 100, 48000.0f, 60.0f};
    struct Case {
        const qze_sample_t *sample;
        int kind;
    };
    // A good sample comes before each bad one, so every refusal has to take the kind from 1 back
    // to 0. Two bad ones in a row would let the second pass without doing anything.
    const Case cases[] = {{&good, 1}, {&empty, 0}, {&good, 1}, {&no_data, 0}, {&good, 1}, {nullptr, 0}};
    for (const Case &c : cases) {
        // Set again in each round, because the previous call has cleared it.
        g->layers[2].voice[3].active = 1;
        qze_gyre_set_layer_sample(g.get(), 2, c.sample);
        EXPECT_EQ(g->layers[2].source_kind, c.kind);
        EXPECT_EQ(g->layers[2].has_source_sample, c.kind);
        EXPECT_EQ(g->layers[2].voice[3].active, 0);
    }
    qze_gyre_set_layer_sample(g.get(), 3, &good);  // past the last layer: nothing

    qze_patch_t p;
    qze_patch_init(&p);
    p.master = 1234;
    qze_gyre_set_layer_patch(g.get(), 1, &p);
    EXPECT_EQ(g->layers[1].source_kind, 2);
    EXPECT_EQ(g->layers[1].engine->patch.master, 1234);
    // A null patch is ignored and the layer stays on its patch, unlike a null sample, which clears
    // the source.
    qze_gyre_set_layer_patch(g.get(), 1, nullptr);
    EXPECT_EQ(g->layers[1].source_kind, 2);
    qze_gyre_clear_layer_source(g.get(), 1);
    EXPECT_EQ(g->layers[1].source_kind, 0);
}

// The layer stores the pointers it is given. The caller keeps ownership of the impulse parts and
// of the set, and has to free them itself.
TEST(GyreInstance, LayerImpulses) {
    auto g = make_gyre();
    std::vector<float> frames(500, 0.1f);
    const float *ch[2] = {frames.data(), frames.data()};
    qze_ir_t *parts = qze_impulse_load(ch, 1, 500, 1.0f);
    const qze_sample_t s{frames.data(), nullptr, 1, 500, 48000.0f, 60.0f};
    // A nonzero scan position makes the return to 0 visible when a new impulse arrives.
    g->layers[0].scan_pos = 77.0;
    qze_gyre_set_layer_impulse(g.get(), 0, &s, parts);
    EXPECT_EQ(g->layers[0].has_impulse, 1);
    EXPECT_EQ(g->layers[0].impulse_parts, parts);
    EXPECT_EQ(g->layers[0].scan_pos, 0.0);
    qze_gyre_set_layer_impulse(g.get(), 0, nullptr, nullptr);
    EXPECT_EQ(g->layers[0].has_impulse, 0);
    EXPECT_EQ(g->layers[0].impulse_parts, nullptr);

    qze_impulse_set_t set{60, 60, nullptr};
    qze_ir_t *one[1] = {parts};
    set.impulses = one;
    // A voice may still point at an impulse from the earlier data, so installing a set has to
    // clear that pointer, or the voice would go on reading memory the caller may free.
    g->layers[0].voice[1].impulse = parts;
    qze_gyre_set_layer_impulse_data(g.get(), 0, &set);
    EXPECT_EQ(g->layers[0].impulse_set, &set);
    EXPECT_EQ(g->layers[0].voice[1].impulse, nullptr);
    // The layer still refers to the set, and through it to these parts, when they are freed here.
    // The instance is destroyed later, at the end of the scope, so its destruction must not touch
    // or free them.
    qze_spectrum_free(parts);
}

// The arguments after the layer are source, impulse, gate and window. The first half uses an
// instance without live-input objects, the second one that has them.
TEST(GyreInstance, LiveInputSwitches) {
    qze_gyre_config_t without = small_config();
    auto g = make_gyre(without);
    qze_gyre_set_layer_inputs(g.get(), 0, 1, 1, 1, 0.01f);
    EXPECT_EQ(g->layers[0].input_source, 1);
    EXPECT_EQ(g->layers[0].input_impulse, 0);  // no live-input objects in this instance
    EXPECT_EQ(g->layers[0].input_gate, 1);
    EXPECT_EQ(g->layers[0].input_window, 0.05f);
    EXPECT_EQ(g->input_capture, 0);
    struct Window {
        float given, stored;
    };
    // The window is held to 0.05..1, and NaN lands on the lower limit.
    for (const Window &w : {Window{3.0f, 1.0f}, Window{0.5f, 0.5f}, Window{-1.0f, 0.05f}, Window{NAN, 0.05f}}) {
        qze_gyre_set_layer_inputs(g.get(), 0, 1, 0, 0, w.given);
        EXPECT_EQ(g->layers[0].input_window, w.stored) << w.given;
    }

    qze_gyre_config_t with = small_config();
    with.live_input = 1;
    auto h = make_gyre(with);
    // A key already down sounds the input at once when it becomes the source.
    qze_gyre_note_on(h.get(), 64, 90);
    // Stage 1 is the attack: the envelope starts without another note-on because the key from the
    // line above is still held.
    qze_gyre_set_layer_inputs(h.get(), 1, 1, 0, 1, 0.25f);
    EXPECT_EQ(h->layers[1].input_env.stage, 1);
    // Capture is one flag for the whole instance. It goes on with the first layer that uses the
    // input as its impulse and is off once no layer does.
    qze_gyre_set_layer_inputs(h.get(), 2, 0, 1, 0, 0.25f);
    EXPECT_EQ(h->input_capture, 1);
    // Marks in the history and its position reveal whether a later call clears them.
    h->input_history[5] = 0.5f;
    h->input_history_pos = 9;
    qze_gyre_set_layer_inputs(h.get(), 0, 0, 1, 0, 0.25f);  // already capturing: history kept
    EXPECT_EQ(h->input_history[5], 0.5f);
    qze_gyre_set_layer_inputs(h.get(), 0, 0, 0, 0, 0.25f);
    qze_gyre_set_layer_inputs(h.get(), 2, 0, 0, 0, 0.25f);
    EXPECT_EQ(h->input_capture, 0);
    // Any nonzero switch counts as on. As no layer was capturing, the history restarts from
    // silence, so old input cannot leak into the new impulse.
    qze_gyre_set_layer_inputs(h.get(), 2, 0, 7, 0, 0.25f);  // on again: a fresh history
    EXPECT_EQ(h->input_capture, 1);
    EXPECT_EQ(h->input_history[5], 0.0f);
    EXPECT_EQ(h->input_history_pos, 0);
}

// Each setter treats bad input its own way: trim falls back to 1, drift is limited, and tempo
// keeps its last good value.
TEST(GyreInstance, ScalarSetters) {
    auto g = make_gyre();
    struct Case {
        float given, trim, drift;
    };
    // Trim is kept from 0 up to but not including 100; anything else, NaN included, gives 1. Drift
    // is capped at 1, and a negative value or NaN becomes -1 and not 0: -0.3 gives -1.
    const Case cases[] = {{-1.0f, 1.0f, -1.0f}, {150.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.4f, 0.4f, 0.4f},
                          {1.7f, 1.7f, 1.0f},   {99.5f, 99.5f, 1.0f}, {100.0f, 1.0f, 1.0f}, {-0.3f, 1.0f, -1.0f},
                          {NAN, 1.0f, -1.0f},   {INFINITY, 1.0f, 1.0f}};
    for (const Case &c : cases) {
        qze_gyre_set_input_trim(g.get(), c.given);
        qze_gyre_set_drift(g.get(), c.given);
        EXPECT_EQ(g->input_trim, c.trim) << c.given;
        EXPECT_EQ(g->puck_drift, c.drift) << c.given;
    }
    qze_gyre_set_motion_hold(g.get(), 5);
    EXPECT_EQ(g->motion_hold, 1);
    qze_gyre_set_motion_hold(g.get(), 0);
    EXPECT_EQ(g->motion_hold, 0);

    struct Tempo {
        float given, kept;
    };
    // Only tempos strictly between 1 and 1000 are taken. The order of the rows matters, because a
    // refused value leaves the one accepted before it: 0 comes after 999.9 and so reads back
    // 999.9.
    const Tempo tempos[] = {{90.0f, 90.0f},    {1.0f, 90.0f},   {1000.0f, 90.0f}, {1.001f, 1.001f}, {999.9f, 999.9f},
                            {0.0f, 999.9f},     {-60.0f, 999.9f}, {NAN, 999.9f},  {INFINITY, 999.9f}, {140.0f, 140.0f}};
    for (const Tempo &t : tempos) {
        qze_gyre_set_tempo(g.get(), t.given);
        EXPECT_EQ(g->tempo, t.kept) << t.given;
    }
    qze_gyre_reset(g.get());
    EXPECT_EQ(g->tempo, 140.0f);
    // Starting at 9 shows that both outputs are written.
    float x = 9, y = 9;
    g->puck_x = 0.25f;
    g->puck_y = -0.5f;
    qze_gyre_motion_state(g.get(), &x, &y);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, -0.5f);
}

// Each weight is 1 / (distance^sharpness + 1e-4), divided by the sum of all four. Entries 0 to 2
// belong to the nodes and entry 3 to DRY.
TEST(GyreInstance, NodeWeightsAgainstNumpy) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy not found";
    auto g = make_gyre();
    // The puck on DRY with the three nodes 0.5 away at sharpness 2.
    qze_gyre_set_param(g.get(), QZE_G_DRY_X, 0.0f);
    qze_gyre_set_param(g.get(), QZE_G_DRY_Y, 0.0f);
    qze_gyre_set_param(g.get(), QZE_G_NODE1_X, 0.5f);
    qze_gyre_set_param(g.get(), QZE_G_NODE1_Y, 0.0f);
    qze_gyre_set_param(g.get(), QZE_G_NODE2_X, -0.5f);
    qze_gyre_set_param(g.get(), QZE_G_NODE2_Y, 0.0f);
    qze_gyre_set_param(g.get(), QZE_G_NODE3_X, 0.0f);
    qze_gyre_set_param(g.get(), QZE_G_NODE3_Y, 0.5f);
    float w[4];
    qze_gyre_node_weights(g.get(), 0.0f, 0.0f, w);
    // At distance 0 the DRY term is 1 / 1e-4 = 10000. Each node gives 1 / (0.5^2 + 1e-4) = 1 /
    // 0.2501, about 3.998, so DRY gets 10000 / 10011.995 = 0.9988 and each node about 0.0004.
    const float dry = 10000.0f / (10000.0f + 3.0f / 0.2501f);
    EXPECT_NEAR(w[3], dry, 1e-6f);
    EXPECT_NEAR(w[3], 0.9988f, 1e-4f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], (1.0f - dry) / 3.0f, 1e-6f);

    // Random nodes, puck positions and sharpness (base values of a fresh instance; effective
    // values after a render), against the formula in float64.
    std::vector<double> cases;
    std::vector<float> got;
    uint32_t r = 77;
    // The top 24 bits of the state are scaled to -1 up to but not including 1. The fixed start
    // value makes the cases the same on every run.
    auto next = [&r] {
        r = r * 1664525u + 1013904223u;
        return static_cast<float>(r >> 8) / 8388608.0f - 1.0f;
    };
    for (int i = 0; i < 200; ++i) {
        float nodes[8];
        for (float &v : nodes) v = next();
        // Sharpness runs from 1 up to 6.
        const float sharp = 1.0f + 2.5f * (next() + 1.0f);
        // Even rounds read a new instance that has not rendered. Odd rounds reuse it with new
        // parameters, then reset and render one sample so that the effective values are in use.
        if (i % 2 == 0) g = make_gyre();
        // Relies on the eight position parameters being consecutive, as x and y pairs for nodes 1
        // to 3 and then DRY. The script's reshape to four pairs assumes the same order.
        for (int k = 0; k < 8; ++k) qze_gyre_set_param(g.get(), static_cast<uint32_t>(QZE_G_NODE1_X + k), nodes[k]);
        qze_gyre_set_param(g.get(), QZE_G_BLEND_SHARP, sharp);
        if (i % 2 == 1) {
            qze_gyre_reset(g.get());
            float out[64];
            qze_gyre_render(g.get(), nullptr, nullptr, out, out, 1);
        }
        const float x = 1.5f * next(), y = 1.5f * next();
        qze_gyre_node_weights(g.get(), x, y, w);
        // Eight coordinates, sharpness, x and y make the 11 columns the script reshapes to.
        cases.insert(cases.end(), nodes, nodes + 8);
        cases.push_back(sharp);
        cases.push_back(x);
        cases.push_back(y);
        got.insert(got.end(), w, w + 4);
    }
    // The script raises the squared distance to half the sharpness, which equals the distance to
    // the full sharpness.
    const auto res = qze_test::numpy(
        "c = loadf('c').reshape(-1, 11)\n"
        "g = loadf('g').reshape(-1, 4)\n"
        "nodes = c[:, :8].reshape(-1, 4, 2)\n"
        "d2 = (c[:, 9:10] - nodes[:, :, 0]) ** 2 + (c[:, 10:11] - nodes[:, :, 1]) ** 2\n"
        "w = 1 / (d2 ** (c[:, 8:9] / 2) + 1e-4)\n"
        "w = w / w.sum(axis=1, keepdims=True)\n"
        "print('worst', np.max(np.abs(w - g)))\n"
        "print('sum', np.max(np.abs(g.sum(axis=1) - 1)))\n",
        {}, {{"c", cases}, {"g", qze_test::doubles(got)}});
    ASSERT_TRUE(res.ran) << res.error;
    EXPECT_LT(res.at("worst"), 2e-5);
    EXPECT_LT(res.at("sum"), 1e-5);

    // Sharpness below 1 (effective values still zero before the first render) falls back to the
    // base value, and to 2 when that is not above 0.
    auto fresh = make_gyre();
    qze_gyre_set_param(fresh.get(), QZE_G_BLEND_SHARP, 4.0f);
    float a[4], b[4];
    qze_gyre_node_weights(fresh.get(), 0.3f, 0.1f, a);
    fresh->effective[QZE_G_BLEND_SHARP] = 4.0f;
    fresh->values_ready = 1;
    // With every base value copied, both calls see the same numbers, so a (from the base values)
    // must equal b (from the effective ones).
    std::memcpy(fresh->effective, fresh->values, sizeof fresh->values);
    qze_gyre_node_weights(fresh.get(), 0.3f, 0.1f, b);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(a[k], b[k]);
    // Base and effective sharpness are now both 0, which leaves only the fallback of 2. Storing 2
    // as the base value afterwards must give the same weights.
    fresh->values[QZE_G_BLEND_SHARP] = 0.0f;
    fresh->values_ready = 0;
    fresh->effective[QZE_G_BLEND_SHARP] = 0.0f;
    qze_gyre_node_weights(fresh.get(), 0.3f, 0.1f, a);
    fresh->values[QZE_G_BLEND_SHARP] = 2.0f;
    qze_gyre_node_weights(fresh.get(), 0.3f, 0.1f, b);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(a[k], b[k]);
}

}  // namespace
