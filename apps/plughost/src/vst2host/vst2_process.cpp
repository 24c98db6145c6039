// One block through a VST2 effect on the plughost-audio thread: MIDI, inputs, processReplacing,
// outputs. Nothing is allocated.
#include <algorithm>
#include <cstring>

#include "plugin/input_channels.hpp"
#include "vst2host/vst2_plugin.hpp"

namespace ortle::plughost {

void Vst2Plugin::process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                         std::span<const MidiEvent> events) {
    frames = std::min<std::size_t>(frames, context_->block_size);
    if (!events.empty()) {
        const std::size_t count = std::min(events.size(), vst2::max_block_events);
        for (std::size_t i = 0; i < count; ++i) {
            auto* record = static_cast<vst2::MidiEventRecord*>(events_->events[i]);
            *record = vst2::MidiEventRecord{};
            record->type = vst2::kVstMidiType;
            record->byte_size = static_cast<std::int32_t>(sizeof(vst2::MidiEventRecord));
            record->delta_frames = static_cast<std::int32_t>(std::min<std::uint32_t>(events[i].frame, INT32_MAX));
            record->flags = vst2::kVstMidiEventIsRealtime;
            record->midi_data[0] = events[i].status;
            record->midi_data[1] = events[i].data1;
            record->midi_data[2] = events[i].data2;
        }
        events_->count = static_cast<std::int32_t>(count);
        dispatch(vst2::effProcessEvents, 0, 0, events_.get(), 0.0f);
    }
    const std::size_t bytes = frames * sizeof(float);
    // The first two inputs are the effect's main ones (one alone: a mono effect), any after them
    // its side chain (plugin/input_channels.hpp).
    const std::size_t main_count = std::min<std::size_t>(inputs_.size(), 2);
    for (std::size_t k = 0; k < inputs_.size(); ++k) {
        if (k < main_count) {
            feed_input(inputs, main_input_channel, k, main_count, inputs_[k].get(), frames);
        } else {
            feed_input(inputs, side_chain_input_channel, k - main_count, inputs_.size() - main_count, inputs_[k].get(),
                       frames);
        }
    }
    if (effect_->process_float != nullptr) {
        effect_->process_float(effect_, input_pointers_.data(), output_pointers_.data(), static_cast<std::int32_t>(frames));
    } else {
        for (auto& output : outputs_) std::memset(output.get(), 0, bytes);  // an effect without processReplacing is silent
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (i < outputs_.size()) {
            std::memcpy(outputs[i], outputs_[i].get(), bytes);
        } else if (!outputs_.empty()) {
            std::memcpy(outputs[i], outputs_[0].get(), bytes);  // a mono effect fills every channel
        } else {
            std::memset(outputs[i], 0, bytes);
        }
    }
}

}  // namespace ortle::plughost
