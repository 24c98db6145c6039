// The MIDI sequence the VST3 render comparisons play, block by block at 48 kHz in 512-frame
// blocks: notes (one ended by velocity 0), a CC 1 sweep and a pitch bend; its render through the
// plug-in host; and the measures that compare two renders.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vst3host/vst3_plugin.hpp"

namespace fernhollow::testing {

constexpr int render_block_frames = 512;
constexpr int render_blocks = 40;

struct SequenceEvent {
    int block;
    std::uint32_t frame;
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
};

inline std::vector<std::vector<SequenceEvent>> render_sequence() {
    std::vector<std::vector<SequenceEvent>> out(render_blocks);
    const auto add = [&](int block, std::uint32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        out[static_cast<std::size_t>(block)].push_back({block, frame, status, data1, data2});
    };
    add(0, 100, 0x90, 48, 110);
    add(0, 300, 0x90, 64, 90);
    add(3, 37, 0x90, 67, 70);
    for (int b = 4; b < 36; ++b) {
        add(b, 400, 0xB0, 1, static_cast<std::uint8_t>(b * 4 - 16));
        if (b >= 10 && b < 30) add(b, 128, 0xE0, static_cast<std::uint8_t>(b * 3), static_cast<std::uint8_t>(64 + b));
    }
    add(30, 5, 0x80, 48, 40);
    add(33, 250, 0x90, 64, 0);
    add(36, 0, 0x80, 67, 0);
    return out;
}

inline double largest_difference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return INFINITY;
    double top = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) top = std::max(top, std::fabs(static_cast<double>(a[i]) - b[i]));
    return top;
}

inline double peak(const std::vector<float>& samples) {
    double top = 0.0;
    for (const float s : samples) top = std::max(top, std::fabs(static_cast<double>(s)));
    return top;
}

// The left channel of a sequence through the plug-in host's VST3 plug-in, silence in, after
// `settle_blocks` blocks of silence with `between` run after each.
template <typename Between>
std::vector<float> play_through_host(ortle::plughost::Vst3Plugin& plugin,
                                     const std::vector<std::vector<SequenceEvent>>& sequence, int settle_blocks,
                                     Between between) {
    std::vector<float> silence(render_block_frames, 0.0f), left(render_block_frames), right(render_block_frames), heard;
    const float* inputs[] = {silence.data(), silence.data()};
    float* outputs[] = {left.data(), right.data()};
    for (int i = 0; i < settle_blocks; ++i) {
        plugin.process(inputs, outputs, render_block_frames, {});
        between();
    }
    for (const auto& events : sequence) {
        std::vector<ortle::plughost::MidiEvent> midi;
        for (const SequenceEvent& e : events) {
            ortle::plughost::MidiEvent m;
            m.frame = e.frame;
            m.status = e.status;
            m.data1 = e.data1;
            m.data2 = e.data2;
            midi.push_back(m);
        }
        plugin.process(inputs, outputs, render_block_frames, midi);
        heard.insert(heard.end(), left.begin(), left.end());
    }
    return heard;
}

}  // namespace fernhollow::testing
