// Loading a VST3 class into a running instance, taking it down, and its program lists.
#include "vst3host/vst3_plugin.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>

#include "vst3host/vst3_abi.hpp"
#include "vst3host/vst3_objects.hpp"
#include "win/editor_window.hpp"

#include "ortle/base/try.hpp"

namespace ortle::plughost {

namespace {

using namespace vst3;

v3_component_cpp* component_table(void* component) { return vtable<v3_component_cpp>(component); }
v3_audio_processor_cpp* processor_table(void* processor) { return vtable<v3_audio_processor_cpp>(processor); }
v3_edit_controller_cpp* controller_table(void* controller) { return vtable<v3_edit_controller_cpp>(controller); }
v3_connection_point_cpp* point_table(void* point) { return vtable<v3_connection_point_cpp>(point); }

// Clears the field before the release, so a second call on it does nothing and no field is left
// pointing at an object given up.
void release_and_clear(void*& object) {
    if (object != nullptr) release(std::exchange(object, nullptr));
}

// Tells the load steps on stderr when ORTLE_VST3_TRACE is set, even to an empty value. A step is
// printed before its work starts, so the last line shows how far a load that hangs or crashes has
// come.
class Trace {
public:
    Trace() : on_(std::getenv("ORTLE_VST3_TRACE") != nullptr) {}
    void operator()(const char* step) const {
        if (on_) std::fprintf(stderr, "vst3 load: %s\n", step);
    }

private:
    bool on_;
};

// The channel count of each audio bus in one direction; a bus that cannot be read counts 0.
std::vector<std::uint64_t> bus_channels(void* component, std::int32_t direction) {
    auto* table = component_table(component);
    const std::int32_t count = table->comp.get_bus_count(component, V3_AUDIO, direction);
    std::vector<std::uint64_t> channels;
    for (std::int32_t i = 0; i < count; ++i) {
        v3_bus_info info;
        std::memset(&info, 0, sizeof info);
        const bool read = table->comp.get_bus_info(component, V3_AUDIO, direction, i, &info) == kResultOk;
        // An unreadable bus still takes its place in the vector, because the callers use a
        // position as the bus index.
        channels.push_back(read && info.channel_count >= 1 ? static_cast<std::uint64_t>(info.channel_count) : 0);
    }
    return channels;
}

// The plug-in's side taken down, for a component whose initialize succeeded: connection points
// disconnected, the handler cleared, a host-created controller and then the component terminated.
void end_plugin_side(Vst3Plugin& plugin) {
    // load_vst3 stores the two points together or not at all, and only after connecting them in
    // both directions, so both directions are undone here.
    if (plugin.component_point != nullptr && plugin.controller_point != nullptr) {
        point_table(plugin.component_point)->point.disconnect(plugin.component_point,
                                                              static_cast<v3_connection_point**>(plugin.controller_point));
        point_table(plugin.controller_point)->point.disconnect(plugin.controller_point,
                                                               static_cast<v3_connection_point**>(plugin.component_point));
    }
    if (plugin.controller != nullptr) {
        // The controller must let go of the handler before the callers release it.
        controller_table(plugin.controller)->ctrl.set_component_handler(plugin.controller, nullptr);
        // When the component is its own controller, the terminate below already covers it; calling
        // it here too would end one object twice.
        if (plugin.separate_controller) controller_table(plugin.controller)->base.terminate(plugin.controller);
    }
    component_table(plugin.component)->base.terminate(plugin.component);
}

}  // namespace

// The samples come from std::aligned_alloc, whose memory is given back with free and not with
// delete.
void Vst3ScratchBuffer::Free::operator()(float* p) const noexcept { std::free(p); }

Vst3ScratchBuffer::Vst3ScratchBuffer(std::size_t frames) {
    // Rounds up to whole groups of 16 floats, which are 64 bytes, since aligned_alloc wants a size
    // that is a multiple of the alignment. 100 frames become 112 floats or 448 bytes, and 0 frames
    // still get 16 floats.
    capacity_ = std::max<std::size_t>(1, (frames + 15) / 16) * 16;
    samples_.reset(static_cast<float*>(std::aligned_alloc(64, capacity_ * sizeof(float))));
    // aligned_alloc reports failure by a null pointer, so the exception is thrown by hand.
    if (!samples_) throw std::bad_alloc();
    std::fill_n(samples_.get(), capacity_, 0.0f);
}

// Splits the text at each "|", trims blanks from both ends of a part and compares it with the word
// without regard to ASCII case. "Fx| Instrument " matches, while "Instruments" does not, because
// the whole part must be equal.
bool vst3_is_instrument(std::string_view sub_categories) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    std::size_t start = 0;
    while (start <= sub_categories.size()) {
        // Without a further bar, find gives npos and the minimum turns that into the end of the
        // text, so the last part is handled like the others.
        const std::size_t bar = std::min(sub_categories.find('|', start), sub_categories.size());
        std::string_view part = sub_categories.substr(start, bar - start);
        const std::size_t first = part.find_first_not_of(blanks);
        part = first == std::string_view::npos ? std::string_view() : part.substr(first);
        // For an empty part find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves the
        // part empty.
        part = part.substr(0, part.find_last_not_of(blanks) + 1);
        constexpr std::string_view word = "instrument";
        if (part.size() == word.size() &&
            std::equal(part.begin(), part.end(), word.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            })) {
            return true;
        }
        // After the last part this is size + 1, which ends the loop. A text ending in "|" gets one
        // more pass with an empty part.
        start = bar + 1;
    }
    return false;
}

// Takes the class through the VST3 start in order: create, initialise, connect the controller,
// arrange and activate buses, set up, activate, process. The steps build on each other, so one
// moved elsewhere may meet a plug-in in the wrong state. Once the module is held, an error return
// goes through fail, which gives back what was obtained; on success the returned pointer owns
// everything.
base::Result<std::unique_ptr<Vst3Plugin>> load_vst3(std::string_view path, std::string_view class_text,
                                                    unsigned channels, double sample_rate, unsigned max_block) {
    const Trace trace;
    auto plugin = std::make_unique<Vst3Plugin>();
    Vst3Plugin& p = *plugin;
    // Tells fail whether the component may be terminated: one whose initialize failed is only
    // released.
    bool initialised = false;

    // What the steps so far obtained, given back in order; the module last.
    const auto fail = [&](std::string text) -> base::Result<std::unique_ptr<Vst3Plugin>> {
        // Has to come before the releases, since it still calls through the component, the
        // controller and the connection points.
        if (initialised) end_plugin_side(p);
        release_and_clear(p.input_changes);
        release_and_clear(p.output_changes);
        release_and_clear(p.input_events);
        release_and_clear(p.output_events);
        release_and_clear(p.midi_mapping);
        p.param_records.clear();
        release_and_clear(p.component_point);
        release_and_clear(p.controller_point);
        release_and_clear(p.component_handler);
        release_and_clear(p.controller);
        release_and_clear(p.processor);
        release_and_clear(p.component);
        release_and_clear(p.host_context);
        // The code behind the plug-in's objects lives in the module, so it can go only after the
        // last of them is released.
        drop_vst3_module(p.module);
        // The instance is destroyed when load_vst3 returns, and its destructor calls
        // drop_vst3_plugin. This flag keeps that call from taking everything down a second time.
        p.dropped_ = true;
        return base::fail(std::move(text));
    };

    // The module, its classes, the one asked for.
    trace("module");
    ORTLE_TAKE(opened, open_vst3_module(path));
    // Stored at once, so that fail can drop the module if a later step goes wrong.
    p.module = opened;
    Vst3ClassEntry chosen;
    {
        auto choice = choose_vst3_class(collect_vst3_classes(p.module), path, class_text);
        if (!choice) return fail(choice.error());
        chosen = std::move(*choice);
    }
    p.display_name = chosen.name;

    // The component, initialised with our host context, and its processor.
    p.host_context = make_vst3_host_context();
    trace("create");
    void* factory = p.module.factory;
    void* component = nullptr;
    // Both the result and the pointer are checked, so a plug-in that reports success but gives no
    // object is refused as well.
    if (vtable<v3_plugin_factory_cpp>(factory)->v1.create_instance(factory, chosen.cid.data(), v3_component_iid,
                                                                   &component) != kResultOk ||
        component == nullptr) {
        return fail("The plugin could not be created.");
    }
    // Stored before initialize is called, so a failure there still releases the component.
    p.component = component;
    trace("initialize");
    if (component_table(p.component)->base.initialize(p.component, static_cast<v3_funknown**>(p.host_context)) !=
        kResultOk) {
        return fail("The plugin failed to initialise.");
    }
    initialised = true;
    p.processor = query(p.component, v3_audio_processor_iid);
    if (p.processor == nullptr) return fail("The plugin doesn't process audio.");

    // The controller, the component itself or one made from the class it names.
    p.controller = query(p.component, v3_edit_controller_iid);
    // A component that answers this query is its own controller: it is already initialised, and it
    // needs neither a connection nor a copy of its own state.
    if (p.controller == nullptr) {
        // Set even if no controller can be made below, so the flag means something only together
        // with a non-null controller.
        p.separate_controller = true;
        v3_tuid controller_cid;
        std::memset(controller_cid, 0, sizeof controller_cid);
        // A failure in any of these steps does not fail the load. The controller stays null, and
        // the params, meters and saved controller state then come out empty or null.
        if (component_table(p.component)->comp.get_controller_class_id(p.component, controller_cid) == kResultOk) {
            void* controller = nullptr;
            if (vtable<v3_plugin_factory_cpp>(factory)->v1.create_instance(factory, controller_cid,
                                                                           v3_edit_controller_iid, &controller) ==
                    kResultOk &&
                controller != nullptr) {
                if (controller_table(controller)->base.initialize(controller,
                                                                  static_cast<v3_funknown**>(p.host_context)) ==
                    kResultOk) {
                    // Stored only after its initialize succeeded, because end_plugin_side
                    // terminates whatever separate controller it finds here.
                    p.controller = controller;
                } else {
                    release(controller);
                }
            }
        }
    }

    // The handler; a separate controller connected and given the component's state.
    p.component_handler = make_vst3_component_handler();
    trace("controller");
    if (p.controller != nullptr) {
        // Given to both kinds of controller, and before the connection and the state, so that
        // edits the controller reports during those steps have a receiver.
        controller_table(p.controller)
            ->ctrl.set_component_handler(p.controller, static_cast<v3_component_handler**>(p.component_handler));
    }
    if (p.controller != nullptr && p.separate_controller) {
        void* component_point = query(p.component, v3_connection_point_iid);
        void* controller_point = query(p.controller, v3_connection_point_iid);
        // The link needs both ends. With one missing, the other reference is released here, since
        // the fields that teardown reads stay unset.
        if (component_point != nullptr && controller_point != nullptr) {
            point_table(component_point)->point.connect(component_point,
                                                        static_cast<v3_connection_point**>(controller_point));
            point_table(controller_point)->point.connect(controller_point,
                                                         static_cast<v3_connection_point**>(component_point));
            // Keeping both pointers hands their references to the instance and tells
            // end_plugin_side that there is a connection to undo.
            p.component_point = component_point;
            p.controller_point = controller_point;
        } else {
            if (component_point != nullptr) release(component_point);
            if (controller_point != nullptr) release(controller_point);
        }
        Vst3Ref stream(make_vst3_memory_stream());
        auto* bstream = static_cast<v3_bstream**>(stream.get());
        if (component_table(p.component)->comp.get_state(p.component, bstream) == kResultOk) {
            // Writing left the stream's position after the last byte. Without going back to the
            // start, the controller would find nothing to read.
            vtable<BStreamTable>(stream.get())->stream.seek(stream.get(), 0, V3_SEEK_SET, nullptr);
            // Brings the controller's values in line with the processor's, so the two halves start
            // from the same settings.
            controller_table(p.controller)->ctrl.set_component_state(p.controller, bstream);
        }
    }

    // The parameter records.
    p.param_records = collect_vst3_params(p.controller);

    // The buses as the plug-in first gives them.
    trace("buses");
    // Only the number of buses is used from these two lists. The channel counts are read again
    // after the arrangement, which can change them.
    const std::vector<std::uint64_t> first_inputs = bus_channels(p.component, V3_INPUT);
    const std::vector<std::uint64_t> first_outputs = bus_channels(p.component, V3_OUTPUT);
    const auto n_in = static_cast<std::int32_t>(first_inputs.size());
    const auto n_out = static_cast<std::int32_t>(first_outputs.size());
    const std::int32_t event_inputs = component_table(p.component)->comp.get_bus_count(p.component, V3_EVENT, V3_INPUT);
    if (p.controller != nullptr) p.midi_mapping = query(p.controller, v3_midi_mapping_iid);

    // An instrument's audio input is its first auxiliary input bus, else bus 0.
    if (vst3_is_instrument(chosen.sub_categories)) {
        // The search stops at the first auxiliary bus. With a main bus 0 and an auxiliary bus 1
        // the result is 1; without an auxiliary bus it is 0; and without inputs instrument_input
        // stays unset, which later code takes as having no instrument input.
        const std::int32_t inputs = component_table(p.component)->comp.get_bus_count(p.component, V3_AUDIO, V3_INPUT);
        std::optional<std::uint64_t> aux;
        for (std::int32_t i = 0; i < inputs && !aux; ++i) {
            v3_bus_info info;
            std::memset(&info, 0, sizeof info);
            if (component_table(p.component)->comp.get_bus_info(p.component, V3_AUDIO, V3_INPUT, i, &info) ==
                    kResultOk &&
                info.bus_type == V3_AUX) {
                aux = static_cast<std::uint64_t>(i);
            }
        }
        if (inputs > 0) p.instrument_input = aux.value_or(0);
    }

    // The main arrangement on input buses 0, 1 and the instrument's, and on output bus 0.
    const std::uint64_t main_arrangement = channels == 1 ? kMono : kStereo;
    std::vector<v3_speaker_arrangement> inputs(static_cast<std::size_t>(std::max(n_in, 0)), kEmpty);
    std::vector<v3_speaker_arrangement> outputs(static_cast<std::size_t>(std::max(n_out, 0)), kEmpty);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // For an instrument with four inputs whose auxiliary bus is 3, buses 0, 1 and 3 get the
        // main arrangement and bus 2 stays empty.
        if (i <= 1 || (p.instrument_input && *p.instrument_input == i)) inputs[i] = main_arrangement;
    }
    if (!outputs.empty()) outputs[0] = main_arrangement;
    if (n_in + n_out > 0) {
        auto* table = processor_table(p.processor);
        // A refusal does not end the load: the plug-in keeps an arrangement of its own, and the
        // counts read back further down are the ones used. Only an instrument asked for stereo
        // gets a second try.
        if (table->proc.set_bus_arrangements(p.processor, inputs.data(), n_in, outputs.data(), n_out) != kResultOk &&
            p.instrument_input && main_arrangement == kStereo) {
            trace("setBusArrangements: stereo input refused, asking for mono");
            // Changes the inputs alone, so the second request still asks for a stereo output.
            // Empty buses stay empty.
            for (v3_speaker_arrangement& arrangement : inputs) {
                if (arrangement == kStereo) arrangement = kMono;
            }
            table->proc.set_bus_arrangements(p.processor, inputs.data(), n_in, outputs.data(), n_out);
        }
    }

    // The buses the host feeds and reads, switched on.
    auto* component_calls = component_table(p.component);
    // Bus activation comes while the component is still inactive, before set_active.
    if (n_in >= 1) component_calls->comp.activate_bus(p.component, V3_AUDIO, V3_INPUT, 0, 1);
    if (n_out >= 1) component_calls->comp.activate_bus(p.component, V3_AUDIO, V3_OUTPUT, 0, 1);
    if (n_in >= 2) component_calls->comp.activate_bus(p.component, V3_AUDIO, V3_INPUT, 1, 1);
    // Buses 0 and 1 are switched on above when they exist, so only an instrument input from bus 2
    // upwards still needs its own call.
    if (p.instrument_input && *p.instrument_input >= 2) {
        component_calls->comp.activate_bus(p.component, V3_AUDIO, V3_INPUT,
                                           static_cast<std::int32_t>(*p.instrument_input), 1);
    }
    if (event_inputs > 0) component_calls->comp.activate_bus(p.component, V3_EVENT, V3_INPUT, 0, 1);

    // Processing set up, switched on, processing.
    v3_process_setup setup;
    std::memset(&setup, 0, sizeof setup);
    setup.process_mode = V3_REALTIME;
    setup.symbolic_sample_size = V3_SAMPLE_32;
    // The plug-in may prepare for blocks of up to this many frames. The scratch buffers below are
    // made for the same max_block, so the two must stay equal.
    setup.max_block_size = static_cast<std::int32_t>(max_block);
    setup.sample_rate = sample_rate;
    trace("setupProcessing");
    // VST3 wants the setup while the component is inactive, so this comes before set_active and
    // processing comes last.
    if (processor_table(p.processor)->proc.setup_processing(p.processor, &setup) != kResultOk) {
        return fail("The plugin refused the sample rate or block size.");
    }
    trace("setActive");
    if (component_calls->comp.set_active(p.component, 1) != kResultOk) return fail("The plugin failed to switch on.");
    trace("setProcessing");
    // The result is not checked, so a plug-in that does not implement this call still loads.
    processor_table(p.processor)->proc.set_processing(p.processor, 1);
    // From here on a teardown must first stop processing and deactivate; drop_vst3_plugin does so
    // only when this is set.
    p.running_ = true;
    trace("ready");

    // The buses as arranged, and which exchange input feeds each.
    p.input_bus_channels = bus_channels(p.component, V3_INPUT);
    p.output_bus_channels = bus_channels(p.component, V3_OUTPUT);
    // An effect with three input buses gets {0, 2, none}. An instrument whose input is bus 1 of
    // two gets {none, 0}, so its other buses are fed nothing from the exchange.
    p.input_bus_map.assign(p.input_bus_channels.size(), std::nullopt);
    for (std::size_t i = 0; i < p.input_bus_map.size(); ++i) {
        if (p.instrument_input) {
            if (*p.instrument_input == i) p.input_bus_map[i] = 0;
        } else if (i == 0) {
            p.input_bus_map[i] = 0;
        } else if (i == 1) {
            p.input_bus_map[i] = 2;
        }
    }

    // The block's lists and sample storage, made once here.
    p.input_changes = make_vst3_param_changes();
    p.output_changes = make_vst3_param_changes();
    p.input_events = make_vst3_event_list();
    p.output_events = make_vst3_event_list();
    // One buffer for each channel of each bus, and two more sets of the host's channels. A stereo
    // effect with one input and one output bus, loaded with two channels, needs 2 + 2 + 4 = 8. The
    // sum is 64 bits wide, so large reported counts do not wrap before the limit is tested.
    const std::uint64_t buffers = std::accumulate(p.input_bus_channels.begin(), p.input_bus_channels.end(),
                                                  std::uint64_t{0}) +
                                  std::accumulate(p.output_bus_channels.begin(), p.output_bus_channels.end(),
                                                  std::uint64_t{0}) +
                                  2 * std::uint64_t{channels};
    if (buffers > vst3_scratch_buffer_limit) {
        // A plug-in that reports thousands of channels is not given the memory for them.
        processor_table(p.processor)->proc.set_processing(p.processor, 0);
        component_calls->comp.set_active(p.component, 0);
        p.running_ = false;
        return fail("The plugin asks for more audio channels than the host can give.");
    }
    // Comes after the limit test, so the reservation is bounded, and the vector does not grow
    // while it is filled.
    p.scratch_buffers.reserve(buffers);
    // If an allocation throws, the instance is destroyed on the way out and its destructor does
    // the full teardown, running_ included.
    for (std::uint64_t i = 0; i < buffers; ++i) p.scratch_buffers.emplace_back(max_block);
    p.has_event_input = event_inputs > 0;
    p.sample_rate = sample_rate;
    // Read once the plug-in is active with its final setup; idle reads it again when the handler
    // reports a change.
    p.latency_read = p.latency();
    prepare_vst3_block(p);
    return plugin;
}

Vst3Plugin::~Vst3Plugin() { drop_vst3_plugin(*this); }

// Can be called ahead of the destructor, which then finds dropped_ set and does nothing. An
// instance whose load failed has it set by fail.
void drop_vst3_plugin(Vst3Plugin& plugin) {
    if (plugin.dropped_) return;
    plugin.dropped_ = true;
    // This instance's editor first, then processing and activity off, then the plug-in's side ended.
    if (!plugin.editor_.expired()) close_editor_window();
    // The reverse of the start: processing ends before the component is deactivated, and both come
    // before terminate.
    if (plugin.running_) {
        processor_table(plugin.processor)->proc.set_processing(plugin.processor, 0);
        component_table(plugin.component)->comp.set_active(plugin.component, 0);
        plugin.running_ = false;
    }
    // Null when the load ended before a component was made. Otherwise it was initialised, because
    // a failed initialize goes through fail and does not reach this point.
    if (plugin.component != nullptr) end_plugin_side(plugin);
    release_and_clear(plugin.component_point);
    release_and_clear(plugin.controller_point);
    release_and_clear(plugin.processor);
    release_and_clear(plugin.controller);
    release_and_clear(plugin.host_context);
    release_and_clear(plugin.component_handler);
    plugin.param_records.clear();
    plugin.queued_changes.clear();
    release_and_clear(plugin.input_changes);
    release_and_clear(plugin.output_changes);
    {
        // pass_output_values takes these values under the same lock, so clearing them without it
        // could race with a reader.
        std::lock_guard guard(plugin.output_values_lock);
        plugin.output_values.clear();
    }
    release_and_clear(plugin.input_events);
    release_and_clear(plugin.output_events);
    release_and_clear(plugin.midi_mapping);
    plugin.controller_assignments.clear();
    plugin.input_bus_channels.clear();
    plugin.output_bus_channels.clear();
    plugin.input_bus_map.clear();
    plugin.scratch_buffers.clear();
    plugin.block_work.reset();
    // The component outlives the other plug-in objects, and the module goes after it, because
    // release still runs code from the module.
    release_and_clear(plugin.component);
    drop_vst3_module(plugin.module);
}

// Pairs each program list with the program-change parameter that selects from it, and gives one
// entry per program. preset_list shows the entries, and load_preset finds one by list and index
// and sets its param_id. The lists are read anew on each call, so nothing here can go stale.
std::vector<Vst3ProgramEntry> collect_vst3_programs(const Vst3Plugin& plugin) {
    std::vector<Vst3ProgramEntry> entries;
    void* units = query(plugin.controller, v3_unit_information_iid);
    if (units == nullptr) return entries;
    // Owns the reference that query gave, so the early returns below release it too.
    const Vst3Ref held(units);
    auto* table = vtable<v3_unit_information_cpp>(units);

    std::vector<const Vst3ParamRecord*> selectors;
    for (const Vst3ParamRecord& record : plugin.param_records) {
        if (record.program_change) selectors.push_back(&record);
    }
    // Without a program-change parameter there is nothing load_preset could set, so no programs
    // are offered.
    if (selectors.empty()) return entries;

    std::map<std::int32_t, std::int32_t> unit_of_list;
    const std::int32_t unit_count = table->unit.get_unit_count(units);
    for (std::int32_t i = 0; i < unit_count; ++i) {
        v3_unit_info info;
        std::memset(&info, 0, sizeof info);
        // If several units name the same list, the last one read wins.
        if (table->unit.get_unit_info(units, i, &info) == kResultOk) unit_of_list[info.program_list_id] = info.id;
    }

    constexpr std::int32_t program_cap = 4096;
    const std::int32_t list_count = table->unit.get_program_list_count(units);
    for (std::int32_t l = 0; l < list_count; ++l) {
        v3_program_list_info list;
        std::memset(&list, 0, sizeof list);
        if (table->unit.get_program_list_info(units, l, &list) != kResultOk || list.programCount <= 0) continue;
        const Vst3ParamRecord* selector = nullptr;
        if (const auto unit = unit_of_list.find(list.id); unit != unit_of_list.end()) {
            for (const Vst3ParamRecord* record : selectors) {
                // The first program-change parameter of the list's unit is taken, in the
                // controller's own order.
                if (record->unit_id == unit->second) {
                    selector = record;
                    break;
                }
            }
        }
        // A lone selector serves any list that has no match by unit. With several, an unmatched
        // list is left out, since choosing one could change the wrong part of the plug-in.
        if (selector == nullptr && selectors.size() == 1) selector = selectors.front();
        if (selector == nullptr) continue;
        const std::string list_name = string128_text(list.name);
        // Limits the entries made for one list, so a huge reported count cannot make the result,
        // or the number of name calls, grow without bound.
        const std::int32_t shown = std::min(list.programCount, program_cap);
        for (std::int32_t index = 0; index < shown; ++index) {
            v3_str_128 name;
            std::memset(name, 0, sizeof name);
            Vst3ProgramEntry entry;
            // A program whose name cannot be read is still offered, numbered from 1: index 0
            // becomes "Program 1".
            entry.name = table->unit.get_program_name(units, list.id, index, name) == kResultOk
                             ? string128_text(name)
                             : "Program " + std::to_string(index + 1);
            entry.list_name = list_name;
            entry.list_id = list.id;
            entry.index = index;
            entry.param_id = selector->id;
            // The full count and not the capped one, because load_preset divides by it. Index 3 of
            // 5 programs gives 3 / 4 = 0.75; in a list of 5000, index 4095 must give 4095 / 4999,
            // and the capped count would select another program.
            entry.list_count = list.programCount;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

}  // namespace ortle::plughost
