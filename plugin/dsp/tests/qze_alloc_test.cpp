// The audio path allocates nothing: notes, MIDI, patch and tempo changes, the render with every
// voice and every effect busy, the effects chain on its own, an attached step sequencer, the
// impulse tools that run on the audio thread (convolution, progressive loading, streaming
// resampling), and the GYRE engine's setters, notes and render with all three layers busy.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "alloc_counter.hpp"
#include "qze.h"
#include "qze_support.hpp"

using ortle::base::testing::AllocationCounter;
using qze_test::Engine;

namespace {

// Switches on oscillators, noise, filters, modulation and effects together, so that an allocation
// in any of those paths shows up in the tests that use this patch.
qze_patch_t dense_patch() {
    qze_patch_t p;
    qze_patch_init(&p);
    for (int n = 0; n < 3; ++n) {
        p.osc[n].flags = OSC_ON;
        p.osc[n].drift = 40;
        p.osc[n].warp = 9000;
    }
    p.noise.amp = 4000;
    p.filt[0].type = QZE_FILTER_LADDER;
    p.filt[1].type = QZE_FILTER_LP4;
    p.serpar = 16000;
    p.modosc = {7, 1, 2, 3, 0, 0, 9000, 9000, 9000, 0};
    for (int k = 0; k < 4; ++k) p.lfo[k].wave = static_cast<uint8_t>(k * 2);
    // Sixteen routes, each with a different nonzero source and destination.
    for (int i = 0; i < 16; ++i) p.mod[i] = {static_cast<uint8_t>(1 + i), static_cast<uint8_t>(1 + i), 3000};
    p.fx.fuzz_amount = 10000;
    p.fx.tape_drive = 10000;
    p.fx.tape_wow = 8000;
    p.fx.ens_mode = QZE_ENS_I_II;
    p.fx.bbd_mix = 10000;
    p.fx.oil_mix = 10000;
    p.fx.rev_amount = 10000;
    return p;
}

TEST(AudioPath, AllocatesNothing) {
    Engine e;
    const qze_patch_t p = dense_patch();
    std::vector<int32_t> out(256);
    // Every message is sent as three bytes, so the channel pressure entry (0xD0) is padded with a
    // zero. Note 60 is released while the sustain pedal is down, then the pedal lifts, then
    // controller 123 ends all notes.
    const uint8_t messages[][3] = {{0x90, 60, 100}, {0xB0, 1, 64}, {0xB0, 18, 3}, {0xE0, 1, 90}, {0xD0, 40, 0},
                                   {0xB0, 64, 127}, {0x80, 60, 0},  {0xB0, 64, 0}, {0xB0, 123, 0}};
    // Counting starts only after the engine, patch and output buffer exist, so setup allocations
    // stay out of the totals.
    AllocationCounter counter;
    qze_set_patch(e.get(), &p);
    qze_set_tempo(e.get(), 40000);
    // Keys 40 to 59 are all started before the first render, and the slide below starts from one
    // of them.
    for (int n = 0; n < 20; ++n) qze_note_on(e.get(), 40 + n, 90);
    for (const auto &m : messages) qze_midi(e.get(), m, 3);
    qze_note_slide(e.get(), 45, 47, 90);
    for (int b = 0; b < 50; ++b) qze_render(e.get(), out.data());
    qze_all_notes_off(e.get());
    qze_render(e.get(), out.data());
    // Changes the reverb type and sync on a copy, then runs the effects chain without the engine's
    // render, including a call with zero frames.
    qze_fx_t fx = p.fx;
    fx.rev_type = QZE_REV_SPRING;
    fx.fx_sync = 0x59;
    qze_fx_process(e->fx, &fx, e->mix, 128);
    qze_fx_process(e->fx, &fx, e->mix, 0);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

TEST(AudioPath, SequencerConvolverLoaderAndResamplerAllocateNothing) {
    Engine e;
    qze_seq_t seq;
    std::memset(&seq, 0, sizeof seq);
    // A plain zero would name step 0, so the fields that mean nothing is playing need their own
    // markers.
    seq.step = seq.sounding = QZE_SEQ_NONE;
    seq.off_time = QZE_SEQ_NO_TIME;
    // The test owns the event storage; the sequencer only gets a pointer and a capacity, so the
    // vector must not be resized while attached.
    std::vector<qze_seq_event_t> events(64);
    seq.events = events.data();
    seq.event_capacity = 64;
    seq.pattern[0].length = 4;
    // Step 1 alone sets the top bit of its second byte, so both states of that bit are played.
    for (int i = 0; i < 4; ++i) seq.pattern[0].steps[i] = {static_cast<uint8_t>(60 + i), static_cast<uint8_t>(i == 1 ? 50 | 0x80 : 60)};
    seq.queue[0] = {QZE_SEQ_TEMPO, 0, 50000};
    seq.queue[1] = {QZE_SEQ_START, 0, 0};
    // Two commands are already queued, tempo before start, for the first render to find.
    seq.queue_write = 2;
    e->seq = &seq;

    std::vector<float> h(9000);
    for (size_t i = 0; i < h.size(); ++i) h[i] = std::sin(0.01f * static_cast<float>(i)) / (1.0f + 0.01f * static_cast<float>(i));
    const float *hc[2] = {h.data(), h.data()};
    qze_ir_t *ir = qze_impulse_load(hc, 2, 9000, 0.5f);
    // An empty target that the loader fills step by step inside the counted region, unlike ir,
    // which is complete beforehand.
    qze_ir_t *target = qze_ir_alloc(1, 9000);
    qze_ir_loader_t *loader = qze_ir_loader_create(9000);
    qze_convolver_t *conv = qze_convolver_create(2, 9000);
    qze_resampler_t rs{};
    ASSERT_EQ(qze_resampler_init(&rs, 44100, 48000), 1);
    std::vector<float> in(333, 0.25f), l(333), r(333);
    std::vector<int32_t> out(256);

    AllocationCounter counter;
    // The sequencer runs inside these renders, since it was attached to the engine above.
    for (int b = 0; b < 200; ++b) qze_render(e.get(), out.data());
    qze_convolver_set_offset(conv, 1429);
    qze_ir_loader_begin(loader, target, h.data(), 9000, 1.0f);
    const float *ins[2] = {in.data(), in.data()};
    float *outs[2] = {l.data(), r.data()};
    // The loader advances between convolver calls, so the target can be used while only partly
    // loaded. Switching between ir, target and null on successive blocks also exercises each
    // change of impulse.
    for (int b = 0; b < 60; ++b) {
        qze_ir_loader_step(loader, 2);
        qze_convolver_process(conv, b % 3 == 0 ? ir : (b % 3 == 1 ? target : nullptr), ins, outs, 333);
        qze_resampler_push(&rs, in.data(), in.data(), 128);
        // Reads more than the push supplies: 128 frames at 44100 Hz make about 139 at 48000 Hz, so
        // the resampler also runs short.
        qze_resampler_read(&rs, l.data(), r.data(), 333);
    }
    qze_convolver_reset(conv);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);

    // Detached first because seq and events are destroyed before the engine, which was declared
    // earlier. The frees below come after the checks, or they would be counted.
    e->seq = nullptr;
    qze_resampler_free(&rs);
    qze_convolver_free(conv);
    qze_ir_loader_free(loader);
    qze_spectrum_free(target);
    qze_spectrum_free(ir);
}

TEST(AudioPath, GyreSettersNotesAndRenderAllocateNothing) {
    // Builds the tables up front so that this work stays outside the counted region.
    qze_test::tables();
    qze_gyre_config_t cfg;
    qze_gyre_default_config(&cfg);
    cfg.layer_ir_seconds = 1.0f;
    qze_gyre_t *g = qze_gyre_create(&cfg);
    ASSERT_NE(g, nullptr);
    std::vector<float> frames(48000), imp(24000);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = 0.4f * std::sin(0.03f * static_cast<float>(i));
    for (size_t i = 0; i < imp.size(); ++i) imp[i] = std::sin(0.2f * static_cast<float>(i)) * std::exp(-0.0003f * static_cast<float>(i));
    // These structs point into the vectors and do not own the audio, so frames and imp must
    // outlive the engine's use of them.
    const qze_sample_t sample{frames.data(), nullptr, 1, 48000, 44100.0f, 60.0f};
    const qze_sample_t impulse{imp.data(), nullptr, 1, 24000, 48000.0f, 60.0f};
    const float *ch[2] = {imp.data(), imp.data()};
    qze_ir_t *parts = qze_impulse_load(ch, 1, 24000, 0.05f);
    qze_impulse_set_t *set = qze_impulse_prepare(&impulse, 48000.0f, 55, 70, 0.3f, 0.05f);
    ASSERT_NE(set, nullptr);
    qze_patch_t patch = dense_patch();
    std::vector<float> in(480), l(480), r(480);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * std::sin(0.1f * static_cast<float>(i));

    AllocationCounter counter;
    // Each layer gets a different kind of source: a sample on 0, a synth patch on 1 and the live
    // input on 2. Layers 0 and 1 also get an impulse.
    qze_gyre_set_layer_sample(g, 0, &sample);
    qze_gyre_set_layer_impulse(g, 0, &impulse, parts);
    qze_gyre_set_layer_impulse_data(g, 0, set);
    qze_gyre_set_layer_patch(g, 1, &patch);
    qze_gyre_set_layer_impulse(g, 1, &impulse, parts);
    qze_gyre_set_layer_inputs(g, 2, 1, 1, 1, 0.1f);
    // Sends every parameter through its setter at its default; the calls after it then move some
    // away from that.
    for (uint32_t p = 0; p < QZE_GYRE_PARAMS; ++p) qze_gyre_set_param(g, p, qze_gyre_param_info(p)->def);
    const float layer_values[][2] = {{QZE_L_KEYTRACK, 1}, {QZE_L_TAPE, 1},  {QZE_L_FILTER_TYPE, 1}, {QZE_L_TONE, 0.5f},
                                     {QZE_L_GRAIN, 0.4f}, {QZE_L_PITCH, 0.6f}, {QZE_L_MOTION, 0.3f}, {QZE_L_STRETCH, 1.5f},
                                     {QZE_L_LOOP, 1},     {QZE_L_MOD_SOURCE, 2}};
    for (int layer = 0; layer < 3; ++layer)
        for (const auto &v : layer_values) qze_test::set_layer(g, layer, static_cast<int>(v[0]), v[1]);
    qze_gyre_set_param(g, QZE_G_GYRE_PATH, 3.0f);
    qze_gyre_set_param(g, QZE_G_GYRE_SYNC, 2.0f);
    // Sources cycle through 1 to 20, and the stride of 37 scatters the destinations over 0 to 149
    // without a repeat in the first 150 slots.
    for (uint32_t s = 0; s < QZE_GYRE_SLOTS; ++s) qze_gyre_set_mod(g, s, 1 + s % 20, (s * 37) % 150, 0.3f);
    for (uint32_t s = 1; s <= 20; ++s) qze_gyre_set_source_value(g, s, 0.5f);
    qze_gyre_set_input_trim(g, 0.8f);
    qze_gyre_set_drift(g, 0.5f);
    qze_gyre_set_motion_hold(g, 0);
    qze_gyre_set_tempo(g, 133.0f);
    qze_gyre_reset(g);
    for (int b = 0; b < 400; ++b) {
        // A note starts every 20 blocks and ends 10 blocks later. The release repeats the key
        // formula with b - 10, so block 30 releases key 53, started at block 20.
        if (b % 20 == 0) qze_gyre_note_on(g, 52 + b % 19, 100);
        if (b % 20 == 10) qze_gyre_note_off(g, 52 + (b - 10) % 19);
        if (b == 200) qze_gyre_pitch_bend(g, 1.0f);
        // Block sizes vary between 37 and 476 frames, which fits the 480-frame buffers. Every
        // other block passes no right input, to cover the mono case.
        qze_gyre_render(g, in.data(), b % 2 ? in.data() : nullptr, l.data(), r.data(), 37 + (b * 61) % 440);
    }
    qze_gyre_all_notes_off(g);
    qze_gyre_render(g, in.data(), nullptr, l.data(), r.data(), 480);
    float x, y, w[4];
    qze_gyre_motion_state(g, &x, &y);
    qze_gyre_node_weights(g, x, y, w);
    // Voices must still be releasing one block after all notes off, which shows that the loop
    // rendered sounding voices and not silence.
    EXPECT_GT(qze_gyre_active_voices(g), 0);
    // Clearing a source is checked as well, so it has to happen before the counters are read.
    qze_gyre_clear_layer_source(g, 0);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);

    // The engine goes first, since it was handed set and parts; the test still owns both and frees
    // them afterwards.
    qze_gyre_destroy(g);
    qze_impulse_free(set);
    qze_spectrum_free(parts);
}

}  // namespace
