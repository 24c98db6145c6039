#pragma once
// The input decoding shared by the GYRE targets: a configuration, then a stream of the calls the
// plug-in makes of the engine with renders between them, each render checked. gyre_render_fuzz.cpp
// runs it on an instance at every rate with no limit on the frames; gyre_controls_fuzz.cpp on a
// small instance with a budget of frames. Those two things are what the caller gives.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "qze.h"

namespace ortle::fuzz::gyre {

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    float f32() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(byte()) << (8 * i);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
};

constexpr float kRates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f};

// A frame budget no input can spend (at most 1024 frames a render): every render gets the frames
// it asks for.
constexpr int64_t kNoFrameBudget = INT64_MAX;

// Audio read from the input: 16-bit values, so always finite.
inline std::vector<float> frames(Reader &r, int count) {
    std::vector<float> v(static_cast<size_t>(count));
    for (float &x : v) x = static_cast<float>(static_cast<int16_t>(r.u16())) / 32768.0f;
    return v;
}

// Changes the configuration read from the input before the instance is made; `shape` is the
// input's first byte, which picked the rate and the spectral and live-input switches.
using Instance = void (*)(qze_gyre_config_t &config, uint8_t shape);

// Reads the configuration (any rate of kRates, any voice counts, the live input when the shape
// asks), lets `instance` change it, makes the instance and runs the input's calls on it. All
// renders of the input share `frame_budget` frames; blocks past it render nothing.
inline int run(const uint8_t *data, size_t size, int64_t frame_budget, Instance instance) {
    Reader r{data, size};
    qze_gyre_config_t config;
    qze_gyre_default_config(&config);
    const uint8_t shape = r.byte();
    config.sample_rate = kRates[shape % 5];
    config.voices = static_cast<int8_t>(r.byte());
    config.conv_voices = static_cast<int8_t>(r.byte());
    config.layer_ir_seconds = 0.05f;
    config.voice_ir_seconds = 0.02f;
    config.spectral = (shape & 8) != 0;
    config.spectral_size = 256;
    config.spectral_hop = 64;
    config.live_input = (shape & 16) != 0;
    config.seed = static_cast<int32_t>(r.u16());
    if (instance != nullptr) instance(config, shape);
    qze_gyre_t *g = qze_gyre_create(&config);
    check(g != nullptr);
    const int voices = g->config.voices;

    // Borrowed objects live until the instance is destroyed.
    std::vector<std::vector<float>> buffers;
    std::vector<qze_ir_t *> impulses;
    qze_patch_t patch;
    qze_patch_init(&patch);

    std::vector<float> in_left(1024), in_right(1024), out_left(1024), out_right(1024);
    int64_t budget = frame_budget;
    while (r.more()) {
        const uint8_t op = r.byte();
        const uint32_t layer = r.byte() % 4;  // 3 is out of range on purpose
        switch (op % 16) {
        case 0: qze_gyre_set_param(g, r.u16() % 160, r.f32()); break;
        case 1: {
            const uint32_t slot = r.byte() % 40, source = r.byte() % 24, dest = r.u16() % 160;
            qze_gyre_set_mod(g, slot, source, dest, r.f32());
            break;
        }
        case 2: qze_gyre_set_source_value(g, r.byte() % 24, r.f32()); break;
        case 3: {
            const int note = static_cast<int8_t>(r.byte()) * 2;
            qze_gyre_note_on(g, note, static_cast<int16_t>(r.u16()) % 200);
            break;
        }
        case 4: qze_gyre_note_off(g, static_cast<int8_t>(r.byte()) * 2); break;
        case 5: qze_gyre_all_notes_off(g); break;
        case 6: qze_gyre_pitch_bend(g, r.f32()); break;
        case 7: {
            const int channels = 1 + (r.byte() & 1);
            const int count = r.byte() % 96;
            buffers.push_back(frames(r, count * channels));
            const std::vector<float> &b = buffers.back();
            const float *left = b.empty() ? nullptr : b.data();
            const float *right = channels == 2 && !b.empty() ? b.data() + count : nullptr;
            const qze_sample_t s{left, right, channels, count, kRates[r.byte() % 5],
                                 static_cast<float>(r.byte() % 128)};
            if ((op & 16) != 0) {
                qze_gyre_set_layer_sample(g, layer, &s);
            } else {
                const float *hc[2] = {left, right != nullptr ? right : left};
                qze_ir_t *ir = left != nullptr ? qze_impulse_load(hc, channels, count, 0.5f) : nullptr;
                if (ir != nullptr) impulses.push_back(ir);
                qze_gyre_set_layer_impulse(g, layer, &s, ir);
            }
            break;
        }
        case 8: qze_gyre_set_layer_patch(g, layer, (op & 16) != 0 ? &patch : nullptr); break;
        case 9: qze_gyre_clear_layer_source(g, layer); break;
        case 10: {
            const uint8_t bits = r.byte();
            qze_gyre_set_layer_inputs(g, layer, bits & 1, bits & 2, bits & 4, r.f32());
            break;
        }
        case 11: qze_gyre_set_input_trim(g, r.f32()); break;
        case 12: qze_gyre_set_drift(g, r.f32()); break;
        case 13: qze_gyre_set_motion_hold(g, r.byte() & 1); break;
        case 14: qze_gyre_set_tempo(g, r.f32()); break;
        default: {
            // A few counts of 0 or below too; blocks past the input's budget render nothing.
            const int asked = static_cast<int>(r.u16() % 1100) - 50;
            const int n = asked < budget ? asked : static_cast<int>(budget);
            const int count = n > 0 ? (n < 1024 ? n : 1024) : 0;
            budget -= count;
            for (int i = 0; i < count; ++i) {
                in_left[static_cast<size_t>(i)] = std::sin(0.05f * static_cast<float>(i)) * 0.5f;
                in_right[static_cast<size_t>(i)] = std::cos(0.03f * static_cast<float>(i)) * 0.5f;
            }
            const float *left_in = (op & 16) != 0 ? in_left.data() : nullptr;
            const float *right_in = (op & 32) != 0 ? in_right.data() : nullptr;
            qze_gyre_render(g, left_in, right_in, out_left.data(), out_right.data(), n > 1024 ? 1024 : n);
            for (int i = 0; i < count; ++i) {
                const float a = out_left[static_cast<size_t>(i)], b = out_right[static_cast<size_t>(i)];
                check(std::isfinite(a) && std::isfinite(b) && std::fabs(a) <= 2.0f && std::fabs(b) <= 2.0f);
            }
            const int active = qze_gyre_active_voices(g);
            check(active >= 0 && active <= 3 * (voices > 16 ? voices : 16));
            float x = 0, y = 0;
            qze_gyre_motion_state(g, &x, &y);
            check(std::fabs(x) <= 1.5f && std::fabs(y) <= 1.5f);
            break;
        }
        }
    }
    qze_gyre_destroy(g);
    for (qze_ir_t *ir : impulses) qze_spectrum_free(ir);
    return 0;
}

}  // namespace ortle::fuzz::gyre
