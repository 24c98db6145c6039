// One block through a VST3 processor on the plughost-audio thread, and the changes queued for the
// next one. Nothing here allocates: every array was made at load (prepare_vst3_block).
// The change and event lists it fills lock their own mutex, which only the block uses.
#include "plugin/input_channels.hpp"
#include "vst3host/vst3_abi.hpp"
#include "vst3host/vst3_objects.hpp"
#include "vst3host/vst3_plugin.hpp"

#include <algorithm>
#include <cstring>

namespace ortle::plughost {

struct Vst3BlockWork {
    std::vector<v3_event> events; // capacity vst3_event_cap
    std::vector<v3_event> spare;  // the same, for ordering them
    std::vector<float*> input_channels;
    std::vector<float*> output_channels;
    std::vector<v3_audio_bus_buffers> input_buses;
    std::vector<v3_audio_bus_buffers> output_buses;
    std::vector<Vst3Edit> edits; // vst3_edit_capacity
    std::size_t max_frames = 0;
};

void Vst3BlockWorkFree::operator()(Vst3BlockWork* work) const noexcept {
    delete work;
}

namespace {

using namespace vst3;

constexpr std::int16_t after_touch = 128; // the controller numbers VST3 gives these messages
constexpr std::int16_t pitch_bend = 129;

double clamp_unit(double value) {
    return std::clamp(value, 0.0, 1.0);
}

bool has_record(const Vst3Plugin& plugin, std::uint32_t id) {
    return std::any_of(plugin.param_records.begin(), plugin.param_records.end(),
                       [id](const Vst3ParamRecord& record) { return record.id == id; });
}

void queue_change(Vst3Plugin& plugin, std::uint32_t id, std::int32_t offset, double value) {
    if (plugin.queued_changes.size() < vst3_change_cap)
        plugin.queued_changes.push_back({id, offset, value});
}

// set_param's rule: the new value replaces any change of the same id still waiting.
void replace_change(Vst3Plugin& plugin, std::uint32_t id, double value) {
    std::erase_if(plugin.queued_changes, [id](const Vst3QueuedChange& change) { return change.id == id; });
    queue_change(plugin, id, 0, value);
}

// A control change, channel pressure or pitch bend through the controller's MIDI mapping; the
// assignment of each (channel, controller) is asked once.
void mapped_change(Vst3Plugin& plugin, std::int16_t channel, std::int16_t controller, std::int32_t offset,
                   double value) {
    if (plugin.midi_mapping == nullptr)
        return;
    const std::size_t key = static_cast<std::size_t>(channel) * 256 + static_cast<std::size_t>(controller);
    if (key >= plugin.controller_assignments.size())
        return;
    std::int64_t& assigned = plugin.controller_assignments[key];
    if (assigned == vst3_assignment_unknown) {
        v3_param_id id = 0;
        ++plugin.assignment_questions;
        const v3_result answer =
            vtable<v3_midi_mapping_cpp>(plugin.midi_mapping)
                ->map.get_midi_controller_assignment(plugin.midi_mapping, 0, channel, controller, &id);
        assigned = answer == kResultOk ? static_cast<std::int64_t>(id) : vst3_assignment_none;
    }
    if (assigned >= 0)
        queue_change(plugin, static_cast<std::uint32_t>(assigned), offset, value);
}

void add_note(Vst3BlockWork& work, const MidiEvent& midi, std::int32_t offset, bool on) {
    if (work.events.size() >= work.events.capacity())
        return;
    v3_event event;
    std::memset(&event, 0, sizeof event);
    event.bus_index = 0;
    event.sample_offset = offset;
    const auto channel = static_cast<std::int16_t>(midi.status & 0x0F);
    if (on) {
        event.type = V3_EVENT_NOTE_ON;
        event.note_on.channel = channel;
        event.note_on.pitch = midi.data1;
        event.note_on.velocity = static_cast<float>(midi.data2) / 127.0f;
        event.note_on.note_id = -1;
    } else {
        event.type = V3_EVENT_NOTE_OFF;
        event.note_off.channel = channel;
        event.note_off.pitch = midi.data1;
        event.note_off.velocity = static_cast<float>(midi.data2) / 127.0f;
        event.note_off.note_id = -1;
    }
    work.events.push_back(event);
}

// Orders the events by offset, equal offsets keeping their order: a bottom-up merge through
// `spare` (as large as the events may be), so that a block of events in any order costs n log n
// and allocates nothing.
void order_events(std::vector<v3_event>& events, std::vector<v3_event>& spare) {
    const std::size_t n = events.size();
    if (n < 2)
        return;
    bool sorted = true;
    for (std::size_t i = 1; i < n && sorted; ++i)
        sorted = events[i - 1].sample_offset <= events[i].sample_offset;
    if (sorted)
        return;
    spare.resize(n);
    v3_event* from = events.data();
    v3_event* to = spare.data();
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t middle = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t a = left;
            std::size_t b = middle;
            std::size_t out = left;
            while (a < middle && b < right)
                to[out++] = from[b].sample_offset < from[a].sample_offset ? from[b++] : from[a++];
            while (a < middle)
                to[out++] = from[a++];
            while (b < right)
                to[out++] = from[b++];
        }
        std::swap(from, to);
    }
    if (from != events.data())
        std::copy_n(from, n, events.data());
}

struct OutputVisit {
    Vst3Plugin* plugin;
};

void store_output_value(void* context, std::uint32_t id, double value) {
    Vst3Plugin& plugin = *static_cast<OutputVisit*>(context)->plugin;
    std::lock_guard guard(plugin.output_values_lock);
    for (auto& [held, held_value] : plugin.output_values) {
        if (held == id) {
            held_value = value;
            return;
        }
    }
    if (plugin.output_values.size() < plugin.output_values.capacity())
        plugin.output_values.emplace_back(id, value);
}

} // namespace

void prepare_vst3_block(Vst3Plugin& plugin) {
    auto work = std::unique_ptr<Vst3BlockWork, Vst3BlockWorkFree>(new Vst3BlockWork);
    work->events.reserve(vst3_event_cap);
    work->spare.reserve(vst3_event_cap);
    std::size_t inputs = 0;
    for (const std::uint64_t n : plugin.input_bus_channels)
        inputs += n;
    std::size_t outputs = 0;
    for (const std::uint64_t n : plugin.output_bus_channels)
        outputs += n;
    work->input_channels.assign(inputs, nullptr);
    work->output_channels.assign(outputs, nullptr);
    work->input_buses.resize(plugin.input_bus_channels.size());
    work->output_buses.resize(plugin.output_bus_channels.size());
    work->edits.resize(vst3_edit_capacity);
    work->max_frames = plugin.scratch_buffers.empty() ? 0 : plugin.scratch_buffers.front().capacity();
    plugin.queued_changes.reserve(vst3_change_cap);
    {
        std::lock_guard guard(plugin.output_values_lock);
        plugin.output_values.reserve(vst3_queue_cap);
    }
    plugin.controller_assignments.assign(vst3_assignment_keys, vst3_assignment_unknown);
    plugin.block_work = std::move(work);
}

void Vst3Plugin::set_param_index(std::uint32_t id, double value) {
    if (has_record(*this, id))
        queue_change(*this, id, 0, clamp_unit(value));
}

void Vst3Plugin::queue_editor_edits() {
    if (component_handler == nullptr || !block_work)
        return;
    // The span holds as many edits as the handler keeps: one take empties it.
    std::vector<Vst3Edit>& edits = block_work->edits;
    const std::size_t taken = take_vst3_edits(component_handler, edits);
    for (std::size_t i = 0; i < taken; ++i) {
        if (has_record(*this, edits[i].id))
            replace_change(*this, edits[i].id, clamp_unit(edits[i].value));
    }
}

void Vst3Plugin::drop_pending_changes() {
    queued_changes.clear();
    if (component_handler != nullptr && block_work)
        (void)take_vst3_edits(component_handler, block_work->edits);
    std::lock_guard guard(output_values_lock);
    output_values.clear();
}

void Vst3Plugin::process(std::span<const float* const> inputs, std::span<float* const> outputs,
                         std::size_t frames, std::span<const MidiEvent> events) {
    if (!block_work || processor == nullptr)
        return;
    Vst3BlockWork& work = *block_work;
    if (frames > work.max_frames)
        frames = work.max_frames;
    const auto last_offset = static_cast<std::int32_t>(frames == 0 ? 0 : frames - 1);

    // Edits made in the plug-in's own editor since the last request, queued as set_param queues them.
    queue_editor_edits();

    // MIDI: notes become events, controllers changes through the mapping, after the queued ones.
    work.events.clear();
    for (const MidiEvent& midi : events) {
        const auto offset = static_cast<std::int32_t>(
            std::min<std::uint64_t>(midi.frame, static_cast<std::uint64_t>(last_offset)));
        const auto channel = static_cast<std::int16_t>(midi.status & 0x0F);
        switch (midi.status & 0xF0) {
        case 0x80:
            add_note(work, midi, offset, false);
            break;
        case 0x90:
            add_note(work, midi, offset, midi.data2 > 0);
            break;
        case 0xB0:
            mapped_change(*this, channel, midi.data1, offset, midi.data2 / 127.0);
            break;
        case 0xD0:
            mapped_change(*this, channel, after_touch, offset, midi.data1 / 127.0);
            break;
        case 0xE0:
            mapped_change(*this, channel, pitch_bend, offset, (midi.data2 * 128 + midi.data1) / 16383.0);
            break;
        default:
            break;
        }
    }
    order_events(work.events, work.spare);
    vst3_events_assign(input_events, work.events);

    // The buses' channels: the block's own buffers where the exchange has them, scratch otherwise.
    std::size_t scratch = 0;
    const auto next_scratch = [&]() -> float* {
        return scratch < scratch_buffers.size() ? scratch_buffers[scratch++].data() : nullptr;
    };
    std::size_t channel_at = 0;
    for (std::size_t b = 0; b < input_bus_channels.size(); ++b) {
        const auto n = static_cast<std::size_t>(input_bus_channels[b]);
        std::optional<std::uint64_t> source;
        if (b < input_bus_map.size())
            source = input_bus_map[b];
        float** first = work.input_channels.data() + channel_at;
        if (source && n == 1) {
            // A mono bus (a mono effect, a mono side chain) hears both channels of its pair.
            first[0] = next_scratch();
            if (first[0] != nullptr)
                feed_input(inputs, *source, 0, 1, first[0], frames);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                if (source && i < 2 && *source + i < inputs.size()) {
                    first[i] = const_cast<float*>(inputs[*source + i]);
                } else {
                    first[i] = next_scratch();
                    if (first[i] != nullptr)
                        std::fill_n(first[i], frames, 0.0f);
                }
            }
        }
        work.input_buses[b] = v3_audio_bus_buffers{};
        work.input_buses[b].num_channels = static_cast<std::int32_t>(n);
        work.input_buses[b].channel_buffers_32 = first;
        channel_at += n;
    }
    channel_at = 0;
    for (std::size_t b = 0; b < output_bus_channels.size(); ++b) {
        const auto n = static_cast<std::size_t>(output_bus_channels[b]);
        float** first = work.output_channels.data() + channel_at;
        for (std::size_t k = 0; k < n; ++k)
            first[k] = b == 0 && k < outputs.size() ? outputs[k] : next_scratch();
        work.output_buses[b] = v3_audio_bus_buffers{};
        work.output_buses[b].num_channels = static_cast<std::int32_t>(n);
        work.output_buses[b].channel_buffers_32 = first;
        channel_at += n;
    }

    // The parameter changes: queued first, then MIDI's, each queue's points in offset order.
    vst3_changes_clear(input_changes);
    for (const Vst3QueuedChange& change : queued_changes) {
        (void)vst3_changes_add(input_changes, change.id, std::min(change.offset, last_offset), change.value);
    }
    queued_changes.clear();
    vst3_changes_sort(input_changes);
    vst3_changes_clear(output_changes);
    vst3_events_clear(output_events);

    // The fixed musical context: 120 BPM in 4/4, not playing.
    v3_process_context context;
    std::memset(&context, 0, sizeof context);
    context.state = V3_PROCESS_CTX_TEMPO_VALID | V3_PROCESS_CTX_TIME_SIG_VALID;
    context.sample_rate = sample_rate;
    context.bpm = 120.0;
    context.time_sig_numerator = 4;
    context.time_sig_denom = 4;

    v3_process_data data;
    std::memset(&data, 0, sizeof data);
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = static_cast<std::int32_t>(frames);
    data.num_input_buses = static_cast<std::int32_t>(work.input_buses.size());
    data.num_output_buses = static_cast<std::int32_t>(work.output_buses.size());
    data.inputs = work.input_buses.empty() ? nullptr : work.input_buses.data();
    data.outputs = work.output_buses.empty() ? nullptr : work.output_buses.data();
    data.input_params = static_cast<v3_param_changes**>(input_changes);
    data.output_params = static_cast<v3_param_changes**>(output_changes);
    data.input_events = has_event_input ? static_cast<v3_event_list**>(input_events) : nullptr;
    data.output_events = static_cast<v3_event_list**>(output_events);
    data.ctx = &context;
    vtable<v3_audio_processor_cpp>(processor)->proc.process(processor, &data);

    // What the plug-in reported on its output parameters waits for the controller.
    OutputVisit visit{this};
    vst3_changes_last_values(output_changes, store_output_value, &visit);

    // Output channels beyond the plug-in's first bus repeat its channel 0; without one, silence.
    const std::size_t covered =
        output_bus_channels.empty() ? 0 : std::min<std::size_t>(outputs.size(), output_bus_channels[0]);
    if (covered == 0) {
        for (float* out : outputs)
            std::fill_n(out, frames, 0.0f);
    } else {
        for (std::size_t k = covered; k < outputs.size(); ++k)
            std::copy_n(outputs[0], frames, outputs[k]);
    }
}

} // namespace ortle::plughost
