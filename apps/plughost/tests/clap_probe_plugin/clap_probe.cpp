// The CLAP probe plug-in: two plug-ins and a preset-discovery factory in one .clap file, written
// against the host's own declarations, recording what the host does (clap_probe.hpp).
#include "clap_probe.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clap_host/clap_abi.hpp"

// A variant declares another major version.
#ifndef PROBE_CLAP_MAJOR
#define PROBE_CLAP_MAJOR 1
#endif
// Only clap_entry takes this version. The descriptors below use CLAP_VERSION_INIT, so a variant
// built with another major number differs in the entry alone.
#define PROBE_CLAP_VERSION {PROBE_CLAP_MAJOR, 1, 0}

namespace {

// Guards settings, record and record_copy, since the test and the host's threads may reach them at
// once. It is not recursive: setting() and note() each take it, so neither may be called while it
// is held.
std::mutex lock;
std::map<std::string, std::int64_t> settings;
std::string record;
std::string record_copy;

// Reads a switch set through probe_set. The default lives at the call site, so one key can have
// different defaults in different places: an unset "latency" is -1 in plugin_extension but 0 in
// latency_get.
std::int64_t setting(const char* key, std::int64_t fallback) {
    std::lock_guard hold(lock);
    const auto found = settings.find(key);
    return found == settings.end() ? fallback : found->second;
}

// Appends one line to the record. Calls from different threads are kept whole and stand in the
// order in which they took the lock.
void note(const std::string& line) {
    std::lock_guard hold(lock);
    record += line;
    record += '\n';
}

constexpr const char* id_a = "org.tunvale.tests.probe-a";
constexpr const char* id_b = "org.tunvale.tests.probe-b";

// One live plug-in instance. The clap_plugin_t handed to the host sits inside it and its
// plugin_data points back to the Probe, which is how probe_of finds the instance. The object must
// therefore not be moved or copied once factory_create has filled it in.
struct Probe {
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    std::thread::id main_thread;
    double gain = 1.0;
    double mix = 0.0;
    // Peak of the last processed block, stored by plugin_process and read by params_value as
    // parameter 7. It is atomic because the two calls may come from different threads.
    std::atomic<double> level{0.0};
    bool gui = false;
};

Probe* probe_of(const clap_plugin_t* plugin) { return static_cast<Probe*>(plugin->plugin_data); }

// ---- audio ports ----
uint32_t ports_count(const clap_plugin_t*, bool is_input) {
    // The clamp keeps a negative setting from turning into a huge unsigned count: "outputs" at -1
    // gives 0 ports, not 4294967295.
    return static_cast<uint32_t>(std::max<std::int64_t>(0, setting(is_input ? "inputs" : "outputs", is_input ? 2 : 1)));
}
bool ports_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_audio_port_info_t* info) {
    // The index is widened to a signed 64-bit value first, so the default of -1 matches no port.
    // With "unreadable_port" at 1 the host is told of two inputs but fails to read the second.
    if (is_input && static_cast<std::int64_t>(index) == setting("unreadable_port", -1)) return false;
    *info = {};
    info->id = index;
    std::snprintf(info->name, sizeof info->name, "%s %u", is_input ? "in" : "out", index);
    // Only the first output port follows "channels". Each input port, and any further output,
    // stays stereo.
    info->channel_count = !is_input && index == 0 ? static_cast<uint32_t>(setting("channels", 2)) : 2;
    info->port_type = nullptr;
    // No port offers in-place processing, so input and output buffers are expected to be separate.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}
const clap_plugin_audio_ports_t audio_ports{ports_count, ports_get};

// ---- note ports ----
uint32_t notes_count(const clap_plugin_t*, bool is_input) { return is_input ? 1 : 0; }
bool notes_get(const clap_plugin_t*, uint32_t index, bool is_input, clap_note_port_info_t* info) {
    if (!is_input || index != 0) return false;
    *info = {};
    info->id = 0;
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    std::snprintf(info->name, sizeof info->name, "notes");
    return true;
}
const clap_plugin_note_ports_t note_ports{notes_count, notes_get};

// ---- params ----
struct ParamShape {
    clap_id id;
    const char* name;
    const char* module;
    double min, max, def;
    uint32_t flags;
};
// The rows are chosen as awkward cases for a host: ids that match neither index nor order, a
// read-only parameter, an invalid id, a module path with a negative minimum, and a range whose
// ends are both 3. The row count is repeated as 5 in params_count and params_info, so all three
// must change together.
const ParamShape shapes[] = {
    {1, "Gain", "", 0.0, 2.0, 1.0, CLAP_PARAM_IS_AUTOMATABLE},
    {7, "Level", "", 0.0, 1.0, 0.0, CLAP_PARAM_IS_READONLY},
    {CLAP_INVALID_ID, "Broken", "", 0.0, 1.0, 0.0, 0},
    {9, "Mix", "Main", -1.0, 1.0, 0.0, CLAP_PARAM_IS_AUTOMATABLE},
    {5, "2", "", 3.0, 3.0, 3.0, 0},
};
uint32_t params_count(const clap_plugin_t*) { return 5; }
bool params_info(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
    if (index >= 5) return false;
    const ParamShape& shape = shapes[index];
    *info = {};
    info->id = shape.id;
    info->flags = shape.flags;
    std::snprintf(info->name, sizeof info->name, "%s", shape.name);
    std::snprintf(info->module, sizeof info->module, "%s", shape.module);
    info->min_value = shape.min;
    info->max_value = shape.max;
    info->default_value = shape.def;
    return true;
}
// Looks up by id, not by index: id 9 is Mix, though it stands at index 3. The invalid id of the
// "Broken" row falls through to false, so that parameter can be listed but has no value.
bool params_value(const clap_plugin_t* plugin, clap_id id, double* value) {
    Probe* probe = probe_of(plugin);
    if (id == 1) *value = probe->gain;
    else if (id == 7) *value = probe->level.load();
    else if (id == 9) *value = probe->mix;
    else if (id == 5) *value = 3.0;
    else return false;
    return true;
}
bool params_text(const clap_plugin_t*, clap_id id, double value, char* out, uint32_t size) {
    // Mix refuses to give a text, which leaves the host to show the number itself. Any other id
    // gets two decimals, such as "0.50 x" for 0.5, cut to fit size.
    if (id == 9) return false;
    std::snprintf(out, size, "%.2f x", value);
    return true;
}
bool params_from_text(const clap_plugin_t*, clap_id, const char*, double*) { return false; }
// Events passed here have no effect. Parameter changes reach gain and mix only through
// plugin_process.
void params_flush(const clap_plugin_t*, const clap_input_events_t*, const clap_output_events_t*) {}
const clap_plugin_params_t params{params_count, params_info, params_value, params_text, params_from_text, params_flush};

// ---- state ----
bool state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    // std::to_string writes six decimals, so a gain of 0.5 is saved as the 13 bytes
    // "gain=0.500000".
    const std::string text = "gain=" + std::to_string(probe_of(plugin)->gain);
    // Everything goes out in a single write. A stream that takes fewer bytes makes the save fail,
    // as there is no loop to send the rest.
    return stream->write(stream, text.data(), text.size()) == static_cast<int64_t>(text.size());
}
bool state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    std::string text;
    char buffer[3];  // small reads: the host must hand out what is asked, no more
    for (;;) {
        // A negative result is an error and zero is the end of the data, so short reads are fine.
        // The 13 bytes of "gain=0.500000" arrive as 3, 3, 3, 3 and 1, followed by a read that
        // returns 0.
        const int64_t got = stream->read(stream, buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // Noted before the refusal below, so the record shows how many bytes arrived even when the
    // load fails.
    note("state load " + std::to_string(text.size()));
    // "state" has three values: 0 hides the extension in plugin_extension, 1 loads normally, and 2
    // reads all the data and then refuses it.
    if (setting("state", 1) == 2) return false;
    // rfind from position 0 tests only for the prefix, and the 5 skips "gain=". Text without the
    // prefix, empty text included, still loads successfully and leaves gain as it was.
    if (text.rfind("gain=", 0) == 0) probe_of(plugin)->gain = std::atof(text.c_str() + 5);
    return true;
}
const clap_plugin_state_t state{state_save, state_load};

// ---- gui ----
bool gui_supported(const clap_plugin_t*, const char* api, bool floating) {
    // Only embedded X11 windows are supported. A request for a floating window is turned down
    // whatever the API.
    return !floating && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
}
bool gui_preferred(const clap_plugin_t*, const char** api, bool* floating) {
    *api = CLAP_WINDOW_API_X11;
    *floating = false;
    return true;
}
bool gui_create(const clap_plugin_t* plugin, const char* api, bool) {
    note(std::string("gui create ") + api);
    probe_of(plugin)->gui = true;
    return true;
}
void gui_destroy(const clap_plugin_t* plugin) {
    note("gui destroy");
    probe_of(plugin)->gui = false;
}
bool gui_scale(const clap_plugin_t*, double) { return false; }
bool gui_size(const clap_plugin_t*, uint32_t* width, uint32_t* height) {
    *width = static_cast<uint32_t>(setting("gui_width", 320));
    *height = static_cast<uint32_t>(setting("gui_height", 200));
    return true;
}
// The size is fixed from the plug-in's side, so the hints, adjust and set_size calls refuse as
// well.
bool gui_can_resize(const clap_plugin_t*) { return false; }
bool gui_hints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
bool gui_adjust(const clap_plugin_t*, uint32_t*, uint32_t*) { return false; }
bool gui_set_size(const clap_plugin_t*, uint32_t, uint32_t) { return false; }
bool gui_parent(const clap_plugin_t*, const clap_window_t* window) {
    // Records whether a real window handle came with the call: "window" for a nonzero one, "none"
    // for zero.
    note(std::string("gui parent ") + window->api + (window->x11 != 0 ? " window" : " none"));
    return true;
}
bool gui_transient(const clap_plugin_t*, const clap_window_t*) { return false; }
void gui_title(const clap_plugin_t*, const char*) {}
bool gui_show(const clap_plugin_t*) {
    note("gui show");
    return true;
}
bool gui_hide(const clap_plugin_t*) { return true; }
const clap_plugin_gui_t gui{gui_supported, gui_preferred, gui_create, gui_destroy, gui_scale, gui_size,
                            gui_can_resize, gui_hints, gui_adjust, gui_set_size, gui_parent, gui_transient,
                            gui_title, gui_show, gui_hide};

// ---- preset load ----
bool preset_from_location(const clap_plugin_t* plugin, uint32_t kind, const char* location, const char* key) {
    note("preset load " + std::to_string(kind) + " " + (location != nullptr ? location : "null") + " " +
         (key != nullptr ? key : "null"));
    // Keys "18" and "17" are the ones provider_metadata hands out for the built-in presets "Lead"
    // and "Init". "18" leaves a visible trace by setting gain to 0.5, while "17" is accepted
    // without changing anything.
    if (key != nullptr && std::strcmp(key, "18") == 0) {
        probe_of(plugin)->gain = 0.5;
        return true;
    }
    if (key != nullptr && std::strcmp(key, "17") == 0) return true;
    if (location == nullptr) return false;
    // Any other key falls back to the location as a file path. A file whose first line is exactly
    // "refuse" makes the load fail, and other contents are accepted without touching gain.
    std::ifstream file(location);
    std::string first;
    std::getline(file, first);
    return first != "refuse";
}
const clap_plugin_preset_load_t preset_load{preset_from_location};

// ---- the plug-in ----
bool plugin_init(const clap_plugin_t* plugin) {
    // The thread that calls init is taken as the main thread. plugin_start compares against it, so
    // init must run first for its "main" or "other" to mean anything.
    probe_of(plugin)->main_thread = std::this_thread::get_id();
    return setting("init", 1) != 0;
}
void plugin_destroy(const clap_plugin_t* plugin) {
    note("destroy");
    // This frees the clap_plugin_t as well, because it is a member of the Probe. The host's
    // pointer is dead after this call.
    delete probe_of(plugin);
}
bool plugin_activate(const clap_plugin_t*, double rate, uint32_t min_frames, uint32_t max_frames) {
    // The rate is cut to a whole number, so 44100.0 with blocks of 1 to 512 frames is recorded as
    // "activate 44100 1 512".
    note("activate " + std::to_string(static_cast<int>(rate)) + " " + std::to_string(min_frames) + " " +
         std::to_string(max_frames));
    return setting("activate", 1) != 0;
}
void plugin_deactivate(const clap_plugin_t*) { note("deactivate"); }
bool plugin_start(const clap_plugin_t* plugin) {
    note(std::string("start ") + (std::this_thread::get_id() == probe_of(plugin)->main_thread ? "main" : "other"));
    return setting("start", 1) != 0;
}
void plugin_stop(const clap_plugin_t*) { note("stop"); }
void plugin_reset(const clap_plugin_t*) {}

clap_process_status plugin_process(const clap_plugin_t* plugin, const clap_process_t* process) {
    Probe* probe = probe_of(plugin);
    // With "record_blocks" at 0 no line is built or noted, but the events are still applied and
    // the audio is still rendered.
    const bool recording = setting("record_blocks", 1) != 0;
    std::string line = recording ? "process " + std::to_string(process->frames_count) : std::string();
    const uint32_t events = process->in_events->size(process->in_events);
    char text[96];
    for (uint32_t i = 0; i < events; ++i) {
        const clap_event_header_t* header = process->in_events->get(process->in_events, i);
        if (header->type == CLAP_EVENT_PARAM_VALUE) {
            const auto* change = reinterpret_cast<const clap_event_param_value_t*>(header);
            // A gain change to 0.5 at frame 32 reads " param@32:1=0.5".
            std::snprintf(text, sizeof text, " param@%u:%u=%g", header->time, change->param_id, change->value);
            // Changes are applied while the events are read, before any audio is made, so the
            // event time is recorded but does not split the block. A gain of 0.5 at frame 32 of 64
            // also scales frames 0 to 31, and the last of several changes wins.
            if (change->param_id == 1) probe->gain = change->value;
            if (change->param_id == 9) probe->mix = change->value;
        } else if (header->type == CLAP_EVENT_NOTE_ON || header->type == CLAP_EVENT_NOTE_OFF) {
            const auto* n = reinterpret_cast<const clap_event_note_t*>(header);
            // After the time come note id, port, channel, key, velocity and the event's declared
            // size, so a test can check what the host put in each field.
            std::snprintf(text, sizeof text, " %s@%u:%d/%d/%d/%d/%g/%u", header->type == CLAP_EVENT_NOTE_ON ? "on" : "off",
                          header->time, n->note_id, n->port_index, n->channel, n->key, n->velocity, header->size);
        } else if (header->type == CLAP_EVENT_MIDI) {
            const auto* m = reinterpret_cast<const clap_event_midi_t*>(header);
            // The three data bytes are run together in hex: a note-on of key 60 at velocity 100 on
            // the first channel shows as 903C64.
            std::snprintf(text, sizeof text, " midi@%u:%u:%02X%02X%02X/%u", header->time, m->port_index, m->data[0],
                          m->data[1], m->data[2], header->size);
        } else {
            std::snprintf(text, sizeof text, " type%u", header->type);
        }
        if (recording) line += text;
    }
    if (setting("record_blocks", 1) != 0) note(line);
    // Largest absolute sample over the channels of output port 0. It starts at zero, so a block
    // without outputs or without frames resets the level to 0.
    float peak = 0.0f;
    if (process->audio_outputs_count > 0) {
        const clap_audio_buffer_t& out = process->audio_outputs[0];
        for (uint32_t channel = 0; channel < out.channel_count; ++channel) {
            const float* in = nullptr;
            // An output channel that the main input lacks keeps a null pointer and is rendered as
            // silence plus the side chain.
            if (process->audio_inputs_count > 0 && process->audio_inputs[0].channel_count > channel)
                in = process->audio_inputs[0].data32[channel];
            // The side chain's first channel is added, so tests can hear what reaches port 1.
            const float* side = process->audio_inputs_count > 1 && process->audio_inputs[1].channel_count > 0
                                    ? process->audio_inputs[1].data32[0]
                                    : nullptr;
            for (uint32_t i = 0; i < process->frames_count; ++i) {
                // Gain scales the main input only. The side chain is added at 100 times its level,
                // which makes it easy to tell apart: input 0.5 at gain 0.5 with side 0.01 gives
                // 0.25 + 1.0 = 1.25.
                const float value = static_cast<float>((in != nullptr ? in[i] : 0.0f) * probe->gain) +
                                    (side != nullptr ? 100.0f * side[i] : 0.0f);
                out.data32[channel][i] = value;
                peak = std::max(peak, std::fabs(value));
            }
        }
    }
    probe->level = peak;
    // The status setting replaces only the return value. The block has been rendered in full by
    // then.
    return static_cast<clap_process_status>(setting("status", CLAP_PROCESS_CONTINUE));
}

// ---- latency ----
uint32_t latency_get(const clap_plugin_t*) {
    const auto frames = static_cast<uint32_t>(setting("latency", 0));
    note("latency " + std::to_string(frames));
    return frames;
}
const clap_plugin_latency_t latency{latency_get};

// The host of the last plug-in made, for the tests' announcements.
const clap_host_t* last_host = nullptr;

// The settings are read afresh on each query, so a test must set them before the host asks. Note
// ports and parameters are offered regardless of settings.
const void* plugin_extension(const clap_plugin_t*, const char* id) {
    // Unset means no latency extension at all. A setting of 0 is a different case: the extension
    // is there and reports zero frames.
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return setting("latency", -1) < 0 ? nullptr : &latency;
    // A negative "inputs" removes the whole extension, while 0 keeps it and reports no input
    // ports.
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return setting("inputs", 2) < 0 ? nullptr : &audio_ports;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &note_ports;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &params;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return setting("state", 1) == 0 ? nullptr : &state;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return setting("gui", 1) == 0 ? nullptr : &gui;
    if (std::strcmp(id, clap_ext_preset_load_id) == 0) return setting("preset_load", 1) == 0 ? nullptr : &preset_load;
    return nullptr;
}
void plugin_on_main_thread(const clap_plugin_t*) { note("on_main_thread"); }

const char* features_a[] = {"audio-effect", "stereo", nullptr};
const char* features_b[] = {"instrument", nullptr};
const clap_plugin_descriptor_t descriptor_a{CLAP_VERSION_INIT, id_a, "Probe A", "Tunvale Tests", "", "", "", "1.0.0", "", features_a};
// The vendor is a null pointer here, unlike in descriptor_a, so the host's reading of optional
// strings is exercised.
const clap_plugin_descriptor_t descriptor_b{CLAP_VERSION_INIT, id_b, "Probe B", nullptr, "", "", "", "", "", features_b};
const clap_plugin_descriptor_t descriptor_blank{CLAP_VERSION_INIT, "", "Blank", nullptr, "", "", "", "", "", features_b};

// The count can be set above the two real descriptors. With "classes" at 3, index 2 is announced
// but factory_descriptor returns null for it.
uint32_t factory_count(const clap_plugin_factory_t*) { return static_cast<uint32_t>(setting("classes", 2)); }
const clap_plugin_descriptor_t* factory_descriptor(const clap_plugin_factory_t*, uint32_t index) {
    // The blank descriptor takes the first slot only in the listing. factory_create knows just
    // id_a and id_b.
    if (index == 0 && setting("ids", 1) == 0) return &descriptor_blank;
    return index == 0 ? &descriptor_a : index == 1 ? &descriptor_b : nullptr;
}
const clap_plugin_t* factory_create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    const clap_plugin_descriptor_t* descriptor = std::strcmp(id, id_a) == 0   ? &descriptor_a
                                                 : std::strcmp(id, id_b) == 0 ? &descriptor_b
                                                                              : nullptr;
    if (descriptor == nullptr) return nullptr;
    // Ownership passes to the host through the returned pointer, and plugin_destroy deletes the
    // object.
    auto* probe = new Probe;
    probe->host = host;
    last_host = host;
    // The second member is plugin_data. Without the pointer to probe there, probe_of would fail in
    // every callback that uses it.
    probe->plugin = {descriptor, probe, plugin_init, plugin_destroy, plugin_activate, plugin_deactivate, plugin_start,
                     plugin_stop, plugin_reset, plugin_process, plugin_extension, plugin_on_main_thread};
    // Makes an instance with null start and stop pointers, so a test can see how the host treats a
    // plug-in that leaves them out.
    if (setting("start_fn", 1) == 0) {
        probe->plugin.start_processing = nullptr;
        probe->plugin.stop_processing = nullptr;
    }
    // Asks for a main-thread callback at once, as plug-ins do to finish setting up.
    host->request_callback(host);
    // The callback request above is made before the host holds this pointer and before plugin_init
    // has run. The host has to remember it and call plugin_on_main_thread later, which leaves a
    // line in the record.
    return &probe->plugin;
}
const clap_plugin_factory_t plugin_factory{factory_count, factory_descriptor, factory_create};

// ---- preset discovery ----
struct Provider {
    clap_preset_discovery_provider_t provider{};
    const clap_preset_discovery_indexer_t* indexer = nullptr;
    // Also the index into providers and the bit number in the "providers" setting.
    int kind = 0;  // 0 folder, 1 failing init, 2 bad declarations
};

bool provider_init(const clap_preset_discovery_provider_t* provider) {
    auto* self = static_cast<Provider*>(provider->provider_data);
    const clap_preset_discovery_indexer_t* indexer = self->indexer;
    if (self->kind == 1) return false;
    if (self->kind == 2) {
        // Each of these declarations has one defect: a file type without a name, a location of
        // kind 2, a sound pack without an id and, last, a null pointer.
        const clap_preset_discovery_filetype_t nameless{nullptr, nullptr, "prb"};
        const clap_preset_discovery_location_t kind_two{0, "Odd", 2, "/tmp"};
        const clap_preset_discovery_soundpack_t idless{0, nullptr, "Pack", nullptr, nullptr, nullptr, nullptr, 0};
        // The chain stops at the first declaration that is accepted. "refused" therefore means
        // that all four were turned down, while "accepted" does not tell which one got through.
        const bool any = indexer->declare_filetype(indexer, &nameless) || indexer->declare_location(indexer, &kind_two) ||
                         indexer->declare_soundpack(indexer, &idless) || indexer->declare_filetype(indexer, nullptr);
        note(std::string("bad declarations ") + (any ? "accepted" : "refused"));
        return true;
    }
    // The declarations are local objects, so the indexer must copy whatever it wants to keep
    // before its function returns.
    const clap_preset_discovery_filetype_t filetype{"Probe preset", nullptr, ".prb"};
    indexer->declare_filetype(indexer, &filetype);
    const clap_preset_discovery_soundpack_t pack{0, "pack", "Pack", nullptr, nullptr, nullptr, nullptr, 0};
    indexer->declare_soundpack(indexer, &pack);
    // The folder comes from the environment, so each test run can point at its own files. When the
    // variable is unset, only the built-in location is declared.
    const char* folder = std::getenv("CLAP_PROBE_PRESETS");
    if (folder != nullptr) {
        const clap_preset_discovery_location_t factory{0, "Factory", CLAP_PRESET_DISCOVERY_LOCATION_FILE, folder};
        indexer->declare_location(indexer, &factory);
    }
    // Presets of this kind live inside the plug-in and need no path. The string is passed anyway,
    // and provider_metadata never opens it for this kind.
    const clap_preset_discovery_location_t inside{0, "Built-in", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "ignored"};
    indexer->declare_location(indexer, &inside);
    return true;
}

void provider_destroy(const clap_preset_discovery_provider_t* provider) {
    // The note has to come before the delete, because the kind is read from the object being
    // freed.
    note("provider destroy " + std::to_string(static_cast<Provider*>(provider->provider_data)->kind));
    delete static_cast<Provider*>(provider->provider_data);
}

bool provider_metadata(const clap_preset_discovery_provider_t*, uint32_t kind, const char* location,
                       const clap_preset_discovery_metadata_receiver_t* receiver) {
    note("metadata " + std::to_string(kind) + " " + (location != nullptr ? location : "null"));
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
        const clap_universal_plugin_id_t a{"clap", id_a}, b{"clap", id_b};
        receiver->add_plugin_id(receiver, &a);  // before any preset: ignored
        // "Init" is given to plug-in A alone and "Lead" to both, which covers a preset with one
        // owner and one with several. add_plugin_id applies to the preset begun last.
        receiver->begin_preset(receiver, "Init", "17");
        receiver->add_plugin_id(receiver, &a);
        receiver->begin_preset(receiver, "Lead", "18");
        receiver->add_plugin_id(receiver, &a);
        receiver->add_plugin_id(receiver, &b);
        return true;
    }
    std::ifstream file(location);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "P") {
            std::string name;
            // Skipping the blanks and then taking the rest of the line keeps names with spaces
            // whole. A lone "-" is passed on as a null name.
            std::getline(words >> std::ws, name);
            receiver->begin_preset(receiver, name == "-" ? nullptr : name.c_str(), nullptr);
        } else if (word == "I") {
            std::string abi, id;
            words >> abi >> id;
            const clap_universal_plugin_id_t plugin_id{abi.c_str(), id.c_str()};
            receiver->add_plugin_id(receiver, &plugin_id);
        } else if (word == "E") {
            int code = 0;
            std::string message;
            words >> code;
            std::getline(words >> std::ws, message);
            // An error ends the file at once. Presets from earlier lines have already reached the
            // receiver by then.
            receiver->on_error(receiver, code, message.c_str());
            return false;
        }
    }
    return true;
}

const void* provider_extension(const clap_preset_discovery_provider_t*, const char*) { return nullptr; }

// The order matters: the index becomes Provider::kind, so it selects the behaviour in
// provider_init. The count of 3 is written out again in discovery_count, discovery_descriptor and
// discovery_create.
const clap_preset_discovery_provider_descriptor_t providers[] = {
    {CLAP_VERSION_INIT, "org.tunvale.tests.presets", "Probe presets", "Tunvale Tests"},
    {CLAP_VERSION_INIT, "org.tunvale.tests.failing", "Failing", "Tunvale Tests"},
    {CLAP_VERSION_INIT, "org.tunvale.tests.bad", "Bad", "Tunvale Tests"},
};

uint32_t discovery_count(const clap_preset_discovery_factory_t*) { return 3; }
const clap_preset_discovery_provider_descriptor_t* discovery_descriptor(const clap_preset_discovery_factory_t*,
                                                                        uint32_t index) {
    return index < 3 ? &providers[index] : nullptr;
}
const clap_preset_discovery_provider_t* discovery_create(const clap_preset_discovery_factory_t*,
                                                         const clap_preset_discovery_indexer_t* indexer,
                                                         const char* id) {
    const std::int64_t enabled = setting("providers", 1);
    for (int kind = 0; kind < 3; ++kind) {
        if (std::strcmp(id, providers[kind].id) != 0) continue;
        // "providers" is a bit mask by kind. The default of 1 allows only the first, and 5 allows
        // kinds 0 and 2. A provider that is switched off is still listed but cannot be created.
        if ((enabled & (1 << kind)) == 0) return nullptr;
        auto* self = new Provider;
        self->indexer = indexer;
        self->kind = kind;
        self->provider = {&providers[kind], self, provider_init, provider_destroy, provider_metadata, provider_extension};
        note("provider create " + std::to_string(kind) + " " + indexer->name + " " + indexer->version);
        return &self->provider;
    }
    return nullptr;
}
const clap_preset_discovery_factory_t discovery_factory{discovery_count, discovery_descriptor, discovery_create};

bool entry_init(const char*) {
    note("entry init");
    // The call is noted before the answer is chosen, so a refused init still shows up in the
    // record.
    return setting("entry_init", 1) != 0;
}
void entry_deinit() { note("entry deinit"); }
const void* entry_factory(const char* id) {
    // Only the plug-in factory can be hidden. Preset discovery stays available, so a file with
    // presets but no plug-ins can be tested.
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return setting("factory", 1) == 0 ? nullptr : &plugin_factory;
    if (std::strcmp(id, clap_preset_discovery_factory_id) == 0) return &discovery_factory;
    return nullptr;
}

}  // namespace

extern "C" {

const clap_plugin_entry_t clap_entry{PROBE_CLAP_VERSION, entry_init, entry_deinit,
                                                                            entry_factory};

// Exported, like the functions below, so that a test can find it in the loaded library even when
// symbols are hidden by default. A new value replaces the old one and counts from the next
// setting() call.
__attribute__((visibility("default"))) void probe_set(const char* key, std::int64_t value) {
    std::lock_guard hold(lock);
    settings[key] = value;
}

// Plays the plug-in's part in speaking to the host. "restart" asks for a restart, and any other
// word announces a latency change. Before a first plug-in has been created there is no host, and
// the call does nothing.
__attribute__((visibility("default"))) void probe_announce(const char* how) {
    if (last_host == nullptr) return;
    if (std::strcmp(how, "restart") == 0) {
        last_host->request_restart(last_host);
        return;
    }
    const auto* host_latency = static_cast<const clap_host_latency_t*>(last_host->get_extension(last_host, CLAP_EXT_LATENCY));
    // Whether the host offers the latency extension is recorded either way, but changed() is
    // called only when it does.
    note(host_latency != nullptr ? "host latency" : "no host latency");
    if (host_latency != nullptr) host_latency->changed(last_host);
}

__attribute__((visibility("default"))) const char* probe_record() {
    std::lock_guard hold(lock);
    // The copy lets the caller read on while other threads add to the record. The returned pointer
    // holds until the next probe_record call, which overwrites the copy.
    record_copy = record;
    return record_copy.c_str();
}

__attribute__((visibility("default"))) void probe_clear() {
    std::lock_guard hold(lock);
    record.clear();
    // The settings go too, so each switch is back at its default. A test must clear first and call
    // probe_set afterwards.
    settings.clear();
}
}
