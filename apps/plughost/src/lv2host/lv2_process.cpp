// One block through an LV2 instance, on the plughost-audio thread. Every buffer was made at load:
// nothing here allocates (the MIDI order holds a full block's 894 events), waits on a lock (the
// interface's writes are taken only when their lock is free) or maps a URID.
#include <algorithm>
#include <cstring>

#include "lv2host/lv2_plugin.hpp"
#include "plugin/event_order.hpp"
#include "plugin/input_channels.hpp"

namespace ortle::plughost {

namespace {

std::span<std::uint8_t> bytes_of(std::vector<std::uint64_t>& words) {
    return {reinterpret_cast<std::uint8_t*>(words.data()), words.size() * 8};
}

}  // namespace

// The order is fixed: input sequences are filled and finished, output buffers reset and audio fed
// before run, and results are read after it. Control values the interface wrote are stored before
// run, so they count in this same block.
void Lv2Plugin::process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                        std::span<const MidiEvent> events) {
    if (!silent_run_) blocks_fed_ = true;
    // Keeps the copies below within the audio buffers; without such buffers the frame count stays
    // as given.
    if (!audio_buffers_.empty()) frames = std::min<std::size_t>(frames, block_size_);
    const auto frames32 = static_cast<std::uint32_t>(frames);
    // A zero-frame block would otherwise wrap 0 - 1 to 4294967295.
    const std::uint32_t last_frame = frames32 == 0 ? 0 : frames32 - 1;

    // The atom inputs' sequences, the message input's changed parameters first.
    writers_.clear();
    // writers_[i] belongs to atom_inputs_[i], the pairing writer_of relies on. No writer is added
    // later, so the pointers it returns stay valid for the block.
    for (const std::uint32_t port : atom_inputs_) writers_.emplace_back(bytes_of(atom_buffers_[port_buffer_[port]]), urids_);
    auto writer_of = [&](std::uint32_t port) -> Lv2SequenceWriter* {
        for (std::size_t i = 0; i < atom_inputs_.size(); ++i) {
            if (atom_inputs_[i] == port) return &writers_[i];
        }
        return nullptr;
    };
    Lv2SequenceWriter* messages = message_input_ ? writer_of(*message_input_) : nullptr;
    for (std::size_t i = 0; i < parameter_changed_.size(); ++i) {
        if (parameter_changed_[i] == 0) continue;
        // Cleared even without a message input, so a change is not kept for a later block.
        parameter_changed_[i] = 0;
        if (messages == nullptr) continue;
        std::uint8_t body[lv2_patch_set_bytes];
        write_patch_set(std::span<std::uint8_t, lv2_patch_set_bytes>(body), urids_, parameter_urids_[i],
                        parameter_encodings_[i], parameter_values_[i]);
        messages->append(0, urids_.object, body);
    }

    // The interface's writes: 4-byte floats to control inputs, atoms to atom inputs.
    ui_writes_->try_drain([&](const Lv2UiWrite& write) {
        if (write.protocol == 0 && write.bytes.size() == 4) {
            if (write.port < control_values_.size() && description_.ports[write.port].kind == Lv2PortKind::control &&
                description_.ports[write.port].input) {
                std::memcpy(&control_values_[write.port], write.bytes.data(), 4);
            }
        } else if (write.protocol == event_transfer_ && write.protocol != 0 && write.bytes.size() >= 8) {
            if (Lv2SequenceWriter* writer = writer_of(write.port)) {
                std::uint32_t size = 0;
                std::uint32_t type = 0;
                std::memcpy(&size, write.bytes.data(), 4);
                std::memcpy(&type, write.bytes.data() + 4, 4);
                // The first 8 bytes are the atom's size and type. The stated size is capped by
                // what arrived: 20 bytes claiming a body of 16 pass on 12.
                const std::size_t body = std::min<std::size_t>(write.bytes.size() - 8, size);
                writer->append(0, type, std::span(write.bytes.data() + 8, body));
            }
        }
    });

    if (midi_input_) {
        Lv2SequenceWriter* writer = writer_of(*midi_input_);
        midi_order_.clear();
        for (const MidiEvent& event : events) midi_order_.push_back(&event);
        // Atom sequences need frame times that never go back. Entries appended above are at frame
        // 0, so they may stay in front; sorting pointers leaves the caller's events as they are.
        sort_events_by_frame(midi_order_, 1);
        for (const MidiEvent* event : midi_order_) {
            const std::uint8_t body[3] = {event->status, event->data1, event->data2};
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, so data2 is
            // left out.
            const std::size_t size = event->status >= 0xC0 && event->status <= 0xDF ? 2 : 3;
            // A frame past the block moves to its last one: 500 becomes 479 in a 480-frame block.
            // The first refused append ends the loop, so later events are dropped too.
            if (!writer->append(std::min(event->frame, last_frame), urids_.midi_event, std::span(body, size))) break;
        }
    }
    for (Lv2SequenceWriter& writer : writers_) writer.finish();
    // The plug-in overwrites this header with its own sequence, so it is written anew before each
    // run.
    for (const std::uint32_t port : atom_outputs_) write_output_chunk(bytes_of(atom_buffers_[port_buffer_[port]]), urids_);

    // Main inputs take the track's channels, side-chain ports the key's (plugin/input_channels.hpp).
    std::size_t side_count = 0;
    for (const std::uint32_t port : audio_inputs_) side_count += description_.ports[port].side_chain ? 1 : 0;
    const std::size_t main_count = audio_inputs_.size() - side_count;
    std::size_t main_at = 0, side_at = 0;
    for (const std::uint32_t port : audio_inputs_) {
        float* buffer = audio_buffers_[port_buffer_[port]].get();
        if (description_.ports[port].side_chain) {
            feed_input(inputs, side_chain_input_channel, side_at++, side_count, buffer, frames);
        } else {
            feed_input(inputs, main_input_channel, main_at++, main_count, buffer, frames);
        }
    }

    descriptor_->run(instance_, frames32);
    features_->worker.deliver(true);

    if (!parameter_values_.empty()) {
        for (const std::uint32_t port : atom_outputs_) {
            read_patch_sets(bytes_of(atom_buffers_[port_buffer_[port]]), urids_, [&](const Lv2PatchValue& set) {
                for (std::size_t i = 0; i < parameter_urids_.size(); ++i) {
                    if (parameter_urids_[i] == set.property) {
                        // parameter_changed_ stays untouched, so a value the plug-in reported is
                        // not sent back to it. Of several sets for one property, the last read
                        // wins.
                        parameter_values_[i] = static_cast<float>(set.value);
                        break;
                    }
                }
            });
        }
    }

    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Outputs past the plug-in's own repeat its first: a mono plug-in fills both sides of a
        // stereo track.
        const std::size_t port = i < audio_outputs_.size() ? i : 0;
        if (audio_outputs_.empty()) {
            std::fill_n(outputs[i], frames, 0.0f);
        } else {
            std::copy_n(audio_buffers_[port_buffer_[audio_outputs_[port]]].get(), frames, outputs[i]);
        }
    }
}

}  // namespace ortle::plughost
