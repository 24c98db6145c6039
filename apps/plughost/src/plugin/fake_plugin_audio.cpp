// Runs on the plughost-audio thread: neither allocates, locks nor does I/O (the event order has
// room for a full block's 894 events; only a caller passing more makes it grow).
#include <algorithm>

#include "ortle/json/read/visit.hpp"
#include "plugin/event_order.hpp"
#include "plugin/fake_plugin.hpp"

namespace ortle::plughost {

void FakePlugin::set_param_index(std::uint32_t id, double value) {
    if (id == 0) gain_ = json::detail::narrow_to_float(value);
}

void FakePlugin::process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                         std::span<const MidiEvent> events) {
    // The events by frame, arrival order kept among equal frames.
    order_.clear();
    for (const MidiEvent& event : events) order_.push_back(&event);
    sort_events_by_frame(order_, 1);

    // A mono one hears the mean of the first two inputs and plays on every output.
    const float* mono_input[1] = {mono_in_.data()};
    if (mono_) {
        frames = std::min(frames, mono_in_.size());
        for (std::size_t k = 0; k < frames; ++k) {
            mono_in_[k] = inputs.empty()       ? 0.0f
                          : inputs.size() == 1 ? inputs[0][k]
                                               : 0.5f * (inputs[0][k] + inputs[1][k]);
        }
        inputs = mono_input;
    }
    const std::size_t channels = std::min({inputs.size(), outputs.size(), delay_.size()});
    const std::uint64_t start = position_;
    // One stretch of samples with the same held count: gained input, the note offset, the delay.
    auto render = [&](std::size_t from, std::size_t to, std::uint32_t held) {
        const float offset = held > 0 ? 0.25f : 0.0f;
        for (std::size_t ch = 0; ch < channels; ++ch) {
            const float* in = inputs[ch];
            float* out = outputs[ch];
            if (latency_ == 0) {
                for (std::size_t k = from; k < to; ++k) out[k] = in[k] * gain_ + offset;
                continue;
            }
            float* line = delay_[ch].data();
            std::uint64_t p = (start + from) % latency_;
            for (std::size_t k = from; k < to; ++k) {
                const float s = in[k] * gain_ + offset;
                out[k] = line[p];
                line[p] = s;
                p = p + 1 == latency_ ? 0 : p + 1;
            }
        }
    };

    std::size_t at = 0;
    std::uint32_t held = held_;
    for (const MidiEvent* ordered : order_) {
        const MidiEvent& event = *ordered;
        const unsigned kind = event.status >> 4;
        if (kind != 0x8 && kind != 0x9) continue;
        const std::size_t from = std::min<std::size_t>(event.frame, frames);
        if (from > at) {
            render(at, from, held);
            at = from;
        }
        if (kind == 0x9 && event.data2 > 0) {
            ++held;
        } else if (held > 0) {
            --held;
        }
    }
    render(at, frames, held);
    held_ = held;
    if (mono_) {
        for (std::size_t c = 1; c < outputs.size(); ++c) std::copy_n(outputs[0], frames, outputs[c]);
    }
    if (latency_ != 0) position_ = (position_ + frames) % latency_;
}

}  // namespace ortle::plughost
