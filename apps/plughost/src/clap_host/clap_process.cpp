// One block through a CLAP plug-in, on the audio thread: nothing is allocated and nothing locked;
// every array was made at load (prepare_clap_block).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "clap_host/clap_plugin.hpp"
#include "plugin/event_order.hpp"
#include "plugin/input_channels.hpp"

namespace ortle::plughost {

namespace {

// Bounds both the input event list and the number of output events accepted per block. Parameter
// changes and MIDI events share it, so 1000 pending changes leave room for 24 MIDI events.
constexpr std::size_t event_capacity = 1024;
// Up to this many MIDI events are put in order by insertion; longer lists by a merge.
constexpr std::size_t insertion_limit = 20;

// data2 / 127.0 for every data byte, divided once rather than per event.
constexpr auto velocities = [] {
    // 256 entries, so that a data byte above 127 still indexes inside the table.
    std::array<double, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<double>(i) / 127.0;
    return table;
}();

// Each member begins with the CLAP header, so the address of header is a valid event pointer
// whichever member has been filled in.
union EventSlot {
    clap_event_header_t header;
    clap_event_param_value_t param;
    clap_event_note_t note;
    clap_event_midi_t midi;
};

}  // namespace

// Everything process() needs for a block. The audio buffers point into the pointer vectors and the
// event lists carry this object's address as ctx, so after prepare_clap_block neither the object
// may move nor those vectors grow.
struct ClapBlockWork {
    // Freeing goes by this list and not by output_pointers, because the latter may hold the
    // caller's own channels after a block.
    std::vector<float*> owned;                 // every channel buffer, inputs first, freed at the end
    // Index in owned at which the output buffers begin.
    std::size_t inputs_owned = 0;
    std::vector<std::uint8_t> input_silent;    // per input channel: zeroed and not written since
    std::vector<float*> input_pointers;        // per input port, its channels in a row
    std::vector<float*> output_pointers;
    std::vector<clap_audio_buffer_t> inputs;   // data32 points into input_pointers
    std::vector<clap_audio_buffer_t> outputs;
    std::vector<EventSlot> slots;              // event_capacity
    // Entries from in_count on may be left over from an earlier block. in_get never hands them
    // out.
    std::vector<const clap_event_header_t*> in_list;
    std::uint32_t in_count = 0;
    std::uint32_t out_count = 0;
    clap_input_events_t in_events{};
    clap_output_events_t out_events{};
    std::vector<const MidiEvent*> midi;        // max_block_midi
    std::vector<const MidiEvent*> scratch;
    clap_process_t process{};
    std::string start_refused_line;

    // The buffers come from aligned_alloc, so they go back through free and not delete.
    ~ClapBlockWork() {
        for (float* buffer : owned) std::free(buffer);
    }
};

void ClapBlockWorkFree::operator()(ClapBlockWork* work) const noexcept { delete work; }

namespace {

std::uint32_t in_size(const clap_input_events_t* list) {
    return static_cast<const ClapBlockWork*>(list->ctx)->in_count;
}
const clap_event_header_t* in_get(const clap_input_events_t* list, uint32_t index) {
    const auto* work = static_cast<const ClapBlockWork*>(list->ctx);
    return index < work->in_count ? work->in_list[index] : nullptr;
}
// The plug-in's own events are taken and dropped: meters come from its parameter values.
bool out_try_push(const clap_output_events_t* list, const clap_event_header_t*) {
    // The counter restarts at 0 each block. Once 1024 events have been accepted the plug-in is
    // told false for the rest of that block.
    auto* work = static_cast<ClapBlockWork*>(list->ctx);
    if (work->out_count >= event_capacity) return false;
    ++work->out_count;
    return true;
}

float* channel_buffer(std::uint32_t max_frames) {
    // Rounds up to whole 64-byte groups of 16 floats, since aligned_alloc wants a size that is a
    // multiple of the alignment: 100 frames give 112 samples, or 448 bytes. A maximum of 0 still
    // gives 16 samples.
    const std::size_t samples = (std::max<std::size_t>(max_frames, 1) + 15) / 16 * 16;
    void* memory = std::aligned_alloc(64, samples * sizeof(float));
    if (memory == nullptr) throw std::bad_alloc();
    std::memset(memory, 0, samples * sizeof(float));
    return static_cast<float*>(memory);
}

// A stable ordering by frame: merges of runs, using `scratch` as the second array.
void merge_by_frame(std::span<const MidiEvent*> events, std::span<const MidiEvent*> scratch) {
    const std::size_t n = events.size();
    const MidiEvent** from = events.data();
    const MidiEvent** to = scratch.data();
    // Each pass merges neighbouring runs of width and then swaps the roles of the two arrays.
    // Frames 5, 2, 9 become 2, 5, 9 in the first pass, where the 9 has no partner and is just
    // copied. The strict comparison takes the left run on equal frames, which is what keeps the
    // order stable.
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t middle = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t a = left, b = middle, out = left;
            while (a < middle && b < right) to[out++] = from[b]->frame < from[a]->frame ? from[b++] : from[a++];
            while (a < middle) to[out++] = from[a++];
            while (b < right) to[out++] = from[b++];
        }
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in scratch and must be copied back. 21 to 32
    // events take five passes, so they end here with a copy.
    if (from != events.data()) std::copy(from, from + n, events.data());
}

}  // namespace

// Must run before process(), which returns at once while block_work is empty. The new work is
// handed to the plug-in only at the end, so an exception on the way leaves the previous one in
// place.
void prepare_clap_block(ClapPlugin& plugin) {
    auto work = std::unique_ptr<ClapBlockWork, ClapBlockWorkFree>(new ClapBlockWork);
    std::size_t input_channels = 0, output_channels = 0;
    for (const std::uint32_t channels : plugin.input_port_channels) input_channels += channels;
    for (const std::uint32_t channels : plugin.output_port_channels) output_channels += channels;
    work->input_pointers.reserve(input_channels);
    work->output_pointers.reserve(output_channels);
    for (std::size_t i = 0; i < input_channels; ++i) {
        work->owned.push_back(channel_buffer(plugin.max_frames));
        work->input_pointers.push_back(work->owned.back());
    }
    work->inputs_owned = input_channels;
    work->input_silent.assign(input_channels, 1);  // the buffers start zeroed
    for (std::size_t i = 0; i < output_channels; ++i) {
        work->owned.push_back(channel_buffer(plugin.max_frames));
        work->output_pointers.push_back(work->owned.back());
    }
    // Each port takes the next stretch of the flat pointer array: ports of 2 and 1 channels start
    // at entries 0 and 2. This comes after the arrays are filled, so the addresses taken here stay
    // good.
    std::size_t at = 0;
    for (const std::uint32_t channels : plugin.input_port_channels) {
        // The null member is the 64-bit sample pointer: audio is exchanged as 32-bit floats only.
        work->inputs.push_back({work->input_pointers.data() + at, nullptr, channels, 0, 0});
        at += channels;
    }
    at = 0;
    for (const std::uint32_t channels : plugin.output_port_channels) {
        work->outputs.push_back({work->output_pointers.data() + at, nullptr, channels, 0, 0});
        at += channels;
    }
    work->slots.resize(event_capacity);
    work->in_list.resize(event_capacity);
    // The address stays valid when the unique_ptr is moved into the plug-in, because only the
    // pointer moves and not the object.
    work->in_events = {work.get(), in_size, in_get};
    work->out_events = {work.get(), out_try_push};
    work->midi.resize(max_block_midi);
    work->scratch.resize(max_block_midi);
    // Built here because joining strings allocates, which the audio thread must not do.
    work->start_refused_line =
        "ortle-plughost: " + plugin.display_name + ": could not start processing (Failed to start plugin processing)\n";
    plugin.block_work = std::move(work);
}

void ClapPlugin::process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                         std::span<const MidiEvent> events) {
    if (!activated || instance == nullptr || !block_work) return;
    ClapBlockWork& work = *block_work;
    // Captures frames by reference. The refusal path calls it before frames is limited below, so
    // the whole block is zeroed.
    const auto silence = [&] {
        for (float* out : outputs) std::fill_n(out, frames, 0.0f);
    };
    if (!start_asked) {
        // CLAP wants start_processing on the audio thread, before the first process.
        start_asked = true;
        if (instance->start_processing != nullptr) {
            // Asked once only, since start_asked is already set. A refusal is remembered in
            // start_refused and every later block is silent without calling the plug-in.
            started = instance->start_processing(instance);
            if (!started) {
                start_refused = true;
                const std::string& line = work.start_refused_line;
                [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
            }
        }
    }
    if (start_refused) {
        silence();
        return;
    }
    // The owned channel buffers hold only max_frames samples, so a longer block is cut to that.
    frames = std::min<std::size_t>(frames, max_frames);
    const auto n = static_cast<std::uint32_t>(frames);

    // Input ports: port 0 from channels 0 and 1, port 1 (a side chain) from channels 2 and 3, a
    // mono port hearing both of its pair (plugin/input_channels.hpp); others silent. A silent
    // channel is zeroed once, over its whole buffer, and left so while it stays silent (plug-ins
    // do not write their input buffers).
    const std::size_t given = inputs.size();
    // Runs across all ports without restarting, because input_silent is one flat list over the
    // channels of every port.
    std::size_t channel_at = 0;
    for (std::size_t port = 0; port < work.inputs.size(); ++port) {
        const clap_audio_buffer_t& buffer = work.inputs[port];
        const std::size_t first = port == 0 ? main_input_channel : side_chain_input_channel;
        for (std::uint32_t j = 0; j < buffer.channel_count; ++j, ++channel_at) {
            // With two channels given, a side chain starting at channel 2 fails first < given and
            // stays silent. In a port of more than two channels, only the first two are fed.
            const bool fed = port < 2 && first < given && (j < 2 || buffer.channel_count == 1);
            std::uint8_t& silent = work.input_silent[channel_at];
            if (fed) {
                feed_input(inputs, first, j, buffer.channel_count, buffer.data32[j], frames);
                silent = 0;
            } else if (silent == 0) {
                // Clears max_frames and not just frames, because a later silent block may be
                // longer and will not be cleared again.
                std::fill_n(buffer.data32[j], max_frames, 0.0f);
                silent = 1;
            }
        }
    }

    work.out_count = 0;
    // Counted here and stored once, so the count stays out of memory while events are written.
    std::uint32_t count = 0;
    EventSlot* const slots = work.slots.data();
    const clap_event_header_t** const list = work.in_list.data();
    // Claims the next slot and lists its header straight away, so the caller must fill in the slot
    // it gets. A null result means the block's event list is full.
    const auto next_slot = [&count, slots, list]() -> EventSlot* {
        if (count >= event_capacity) return nullptr;
        EventSlot* slot = &slots[count];
        list[count] = &slot->header;
        ++count;
        return slot;
    };
    // Parameter changes go first, at time 0, so notes in the same block meet the new values and
    // the list stays in time order, as CLAP requires.
    for (const ClapPendingParam& change : pending_params) {
        EventSlot* slot = next_slot();
        if (slot == nullptr) break;
        slot->param.header = {sizeof(clap_event_param_value_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        slot->param.param_id = change.id;
        // A null cookie makes the plug-in find the parameter by its id.
        slot->param.cookie = nullptr;
        // -1 is the CLAP wildcard. With note, port, channel and key all left open, the change
        // applies to the parameter as a whole.
        slot->param.note_id = -1;
        slot->param.port_index = -1;
        slot->param.channel = -1;
        slot->param.key = -1;
        slot->param.value = change.value;
    }
    pending_params.clear();

    const std::size_t midi_count = std::min(events.size(), work.midi.size());
    if (midi_count > 0) {
        const std::span<const MidiEvent*> order(work.midi.data(), midi_count);
        // Pointers are sorted instead of events, which keeps the moves small and leaves the
        // caller's list untouched.
        for (std::size_t i = 0; i < midi_count; ++i) order[i] = &events[i];
        if (midi_count <= insertion_limit) sort_events_by_frame(order, 1);
        else merge_by_frame(order, std::span(work.scratch.data(), midi_count));
        // An event's time must lie inside the block: in a block of 128 frames, an event at frame
        // 200 is sent at 127. Limiting after the sort cannot disturb the order.
        const std::uint32_t last = n > 0 ? n - 1 : 0;
        for (const MidiEvent* event : order) {
            EventSlot* slot = next_slot();
            if (slot == nullptr) break;
            const std::uint32_t time = std::min(event->frame, last);
            const std::uint8_t kind = event->status & 0xF0;
            if (kind == 0x90 || kind == 0x80) {
                // MIDI treats a note-on of velocity 0 as a note-off. Bytes 0x93, 60, 0 become a
                // note-off for key 60 on channel 3, while 0x93, 60, 64 become a note-on with
                // velocity of about 0.504.
                const bool on = kind == 0x90 && event->data2 > 0;
                slot->note.header = {sizeof(clap_event_note_t), time, CLAP_CORE_EVENT_SPACE_ID,
                                     static_cast<std::uint16_t>(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
                slot->note.note_id = -1;
                slot->note.port_index = 0;
                slot->note.channel = static_cast<std::int16_t>(event->status & 0x0F);
                slot->note.key = event->data1;
                slot->note.velocity = velocities[event->data2];  // 0.0 for a note-on of velocity 0
            } else {
                // Whatever is not a note, such as a controller or pitch bend, is passed on as its
                // raw three bytes.
                slot->midi.header = {sizeof(clap_event_midi_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
                slot->midi.port_index = 0;
                slot->midi.data[0] = event->status;
                slot->midi.data[1] = event->data1;
                slot->midi.data[2] = event->data2;
            }
        }
    }

    // The first output port writes straight into the block's channels where there is one for it.
    std::uint32_t direct_outputs = 0;
    // Set again for each block, since the caller's channels may differ. The audio buffers point at
    // output_pointers, so the plug-in sees the change. With a stereo port and one output channel,
    // channel 0 goes to the caller and channel 1 into its owned buffer, where it is ignored.
    if (!work.outputs.empty()) {
        direct_outputs = static_cast<std::uint32_t>(std::min<std::size_t>(work.outputs[0].channel_count, outputs.size()));
        for (std::uint32_t k = 0; k < work.outputs[0].channel_count; ++k)
            work.output_pointers[k] = k < direct_outputs ? outputs[k] : work.owned[work.inputs_owned + k];
    }

    // Must be stored before the plug-in is called, because in_size and in_get read it from there.
    work.in_count = count;

    // A plug-in without any audio channel is called with 0 frames, and still receives its events.
    bool any_channel = false;
    for (const auto& buffer : work.inputs) any_channel = any_channel || buffer.channel_count > 0;
    for (const auto& buffer : work.outputs) any_channel = any_channel || buffer.channel_count > 0;
    clap_process_t& call = work.process;
    // -1 tells the plug-in that no steady sample clock is available, and the null transport that
    // there is no timeline.
    call.steady_time = -1;
    call.frames_count = any_channel ? n : 0;
    call.transport = nullptr;
    call.audio_inputs = work.inputs.data();
    call.audio_outputs = work.outputs.data();
    call.audio_inputs_count = static_cast<std::uint32_t>(work.inputs.size());
    call.audio_outputs_count = static_cast<std::uint32_t>(work.outputs.size());
    call.in_events = &work.in_events;
    call.out_events = &work.out_events;

    const clap_process_status status = instance->process != nullptr ? instance->process(instance, &call) : CLAP_PROCESS_ERROR;
    // A range test, so a value outside the known statuses counts as a failure just like
    // CLAP_PROCESS_ERROR.
    const bool succeeded = status >= CLAP_PROCESS_CONTINUE && status <= CLAP_PROCESS_SLEEP;
    if (!succeeded) ++failed_blocks;
    const clap_audio_buffer_t* main_out = work.outputs.empty() ? nullptr : &work.outputs[0];
    // A mono port with two output channels gives direct_outputs 1, so channel 1 becomes a copy of
    // channel 0.
    for (std::size_t k = direct_outputs; k < outputs.size(); ++k) {
        // Channels beyond the port's repeat its channel 0.
        if (succeeded && main_out != nullptr && main_out->channel_count > 0) std::copy_n(main_out->data32[0], frames, outputs[k]);
        else std::fill_n(outputs[k], frames, 0.0f);
    }
    // A failed call may have written part of these channels, so they are cleared. The loop above
    // has already cleared the others.
    if (!succeeded)
        for (std::uint32_t k = 0; k < direct_outputs; ++k) std::fill_n(outputs[k], frames, 0.0f);
}

}  // namespace ortle::plughost
