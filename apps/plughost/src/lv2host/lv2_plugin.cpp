/*
 * Turns an LV2 bundle on disk into a running plug-in and serves the host's parameter, preset,
 * latency and state calls on it. Loading goes from description to library, descriptor, host
 * features and instance, then to buffers, port connections, activation and the worker; a failure
 * on the way drops the half-built object, and its destructor undoes what exists. Plain values live
 * in two arrays: control ports by port index, which the plug-in reads and writes in place, and
 * writable parameters by index minus 10000, where a changed flag marks a value still to be sent.
 * Saving and restoring hold the worker paused while the plug-in's state code runs.
 */
#include "lv2host/lv2_plugin.hpp"
#include "ortle/base/sanitizers.hpp"

#include <dlfcn.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lv2host/lv2_bundle.hpp"
#include "lv2host/lv2_params.hpp"
#include "lv2host/lv2_presets.hpp"
#include "win/editor_window.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::plughost {

namespace {

// Marks a port without a buffer in port_buffer_. Zero can't serve, since it is the position of the
// first buffer.
constexpr std::size_t no_buffer = std::numeric_limits<std::size_t>::max();
constexpr std::size_t min_atom_bytes = 16384;
// Bounds the search through lv2_descriptor, so that a library that never returns null can't keep
// the loader looping.
constexpr std::uint32_t descriptor_limit = 1024;

// Under AddressSanitizer a plug-in's binary stays mapped after dlclose, so that the leak checker
// can name the plug-in whose memory it finds at exit (a module gone by then shows as unknown).
#if defined(ORTLE_ADDRESS_SANITIZER)
constexpr int sanitizer_load_flags = RTLD_NODELETE;
#else
constexpr int sanitizer_load_flags = 0;
#endif

// For messages only: decoding may replace bytes that aren't UTF-8, so the result need not name the
// same file. Opening uses the native path.
std::string path_text(const std::filesystem::path& path) { return base::decode_utf8_lossy(path.native()); }

// Rounds up to whole 64-byte blocks of 16 floats, because aligned_alloc wants a size that is a
// multiple of the alignment. 100 frames give (100 + 15) / 16 = 7 blocks, 448 bytes or 112 floats;
// 0 frames still give one block, so the pointer is never null. Widening to size_t before adding 15
// keeps a huge frame count from wrapping.
SampleBuffer new_sample_buffer(std::uint32_t frames) {
    const std::size_t blocks = frames == 0 ? 1 : (std::size_t{frames} + 15) / 16;
    void* memory = std::aligned_alloc(64, blocks * 64);
    if (memory == nullptr) throw std::bad_alloc();
    std::memset(memory, 0, blocks * 64);
    return SampleBuffer(static_cast<float*>(memory));
}

// The path functions of save and restore: a copy of the path (null for none), freed by the
// plug-in through free_state_path.
char* same_path(LV2_State_Map_Path_Handle, const char* path) { return path == nullptr ? nullptr : ::strdup(path); }
// The paths come from strdup, which allocates with malloc, so free is the matching release.
void free_state_path(LV2_State_Free_Path_Handle, char* path) { std::free(path); }

}  // namespace

// The memory comes from aligned_alloc; delete[], the default for an array unique_ptr, would not
// match it.
void AlignedFree::operator()(float* p) const noexcept { std::free(p); }

// The records built here point into this same object: the feature lists at the features, the
// options feature at the options, and each option at a field of option_values. A copy would still
// point into the original, which is why copying is deleted.
HostFeatures::HostFeatures(double sample_rate, std::uint32_t block_size) {
    option_values.sample_rate = static_cast<float>(sample_rate);
    option_values.max_block = static_cast<std::int32_t>(block_size);
    option_values.nominal_block = static_cast<std::int32_t>(block_size);
    const std::uint32_t atom_float = urids.map(LV2_ATOM__Float);
    const std::uint32_t atom_int = urids.map(LV2_ATOM__Int);
    const std::uint32_t keys[4] = {urids.map(LV2_PARAMETERS__sampleRate), urids.map(LV2_BUF_SIZE__maxBlockLength),
                                   urids.map(LV2_BUF_SIZE__minBlockLength),
                                   urids.map(LV2_BUF_SIZE__nominalBlockLength)};
    // Same order as the keys above: entry i of one array belongs to entry i of the other.
    const void* values[4] = {&option_values.sample_rate, &option_values.max_block, &option_values.min_block,
                             &option_values.nominal_block};
    // The size is 4 for each option because a float and an int32 both take four bytes; only the
    // first, the sample rate, is a float.
    for (int i = 0; i < 4; ++i) {
        options[i] = LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, keys[i], 4, i == 0 ? atom_float : atom_int, values[i]};
    }
    // LV2 ends the options array with an entry whose key is 0 and whose value is null.
    options[4] = LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    features[0] = LV2_Feature{LV2_URID__map, &urids.map_record};
    features[1] = LV2_Feature{LV2_URID__unmap, &urids.unmap_record};
    features[2] = LV2_Feature{LV2_OPTIONS__options, options};
    // This feature carries no data; its presence alone tells the plug-in that block lengths are
    // bounded.
    features[3] = LV2_Feature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    features[4] = LV2_Feature{LV2_WORKER__schedule, &worker.schedule_record};
    for (int i = 0; i < 5; ++i) feature_list[i] = &features[i];
    feature_list[5] = nullptr;
    // One function serves both directions, absolute to abstract and back, so a path comes out of a
    // save and a restore unchanged.
    map_path = LV2_State_Map_Path{nullptr, same_path, same_path};
    free_path = LV2_State_Free_Path{nullptr, free_state_path};
    path_features[0] = LV2_Feature{LV2_STATE__mapPath, &map_path};
    path_features[1] = LV2_Feature{LV2_STATE__freePath, &free_path};
    // The state calls receive the same five records as instantiate, so the plug-in sees one URID
    // map throughout.
    for (int i = 0; i < 5; ++i) state_feature_list[i] = &features[i];
    state_feature_list[5] = &path_features[0];
    state_feature_list[6] = &path_features[1];
    state_feature_list[7] = nullptr;
}

base::Result<std::unique_ptr<Lv2Plugin>> load_lv2(std::string_view bundle, std::optional<std::string_view> class_id,
                                                  double sample_rate, std::uint32_t block_size) {
    // A zero character would cut the path short for the system: such a path is never read.
    if (bundle.find('\0') != std::string_view::npos) return base::fail("Bad bundle path.");
    ORTLE_TAKE(read, read_lv2_bundle(std::filesystem::path(bundle)));
    if (read.empty()) return base::fail(std::string(bundle) + " has no plugins.");
    // Without a class id this stays on the first plug-in; the check for an empty bundle above
    // makes that valid.
    auto chosen = read.begin();
    if (class_id) {
        while (chosen != read.end() && chosen->uri != *class_id) ++chosen;
        if (chosen == read.end()) {
            return base::fail(std::string(bundle) + " has no plugin " + std::string(*class_id) + ".");
        }
    }
    std::unique_ptr<Lv2Plugin> plugin(new Lv2Plugin());
    plugin->description_ = std::move(*chosen);
    // Must come before the port defaults are copied into the control values further down, since
    // those copies are not scaled again.
    scale_sample_rate_ports(plugin->description_, sample_rate);
    const Lv2PluginDescription& d = plugin->description_;
    // Checked before dlopen, which would already run the binary's static initialisers.
    if (!d.missing_features.empty()) {
        return base::fail(d.name + " needs an LV2 feature Tunvale doesn't provide yet (" + d.missing_features.front() +
                          ").");
    }

    const std::string binary = path_text(d.binary);
    if (d.binary.native().find('\0') != std::string::npos) {
        // The system would open the path cut at the zero: another file.
        std::string shown;
        // Goes byte by byte so that each zero shows as U+FFFD and the text after it stays in the
        // message.
        for (const char c : binary) shown += c == '\0' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
        return base::fail("Could not load " + shown + ": its path holds a zero character.");
    }
    ::dlerror();
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of during a later
    // call. RTLD_LOCAL keeps one plug-in's symbols from satisfying another's.
    plugin->library_ = ::dlopen(d.binary.c_str(), RTLD_NOW | RTLD_LOCAL | sanitizer_load_flags);
    if (plugin->library_ == nullptr) {
        // The earlier dlerror call cleared any old message, so this one belongs to the dlopen
        // above. It must be read before another dl call replaces it.
        const char* why = ::dlerror();
        return base::fail("Could not load " + binary + ": " + base::decode_utf8_lossy(why ? why : "unknown error"));
    }
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(::dlsym(plugin->library_, "lv2_descriptor"));
    if (entry == nullptr) return base::fail(binary + " has no lv2_descriptor.");
    // A null descriptor ends the list, while one with a null URI is merely passed over.
    for (std::uint32_t i = 0; i < descriptor_limit; ++i) {
        const LV2_Descriptor* candidate = entry(i);
        if (candidate == nullptr) break;
        if (candidate->URI != nullptr && base::decode_utf8_lossy(candidate->URI) == d.uri) {
            plugin->descriptor_ = candidate;
            break;
        }
    }
    if (plugin->descriptor_ == nullptr) return base::fail(binary + " doesn't contain " + d.uri + ".");

    plugin->block_size_ = block_size;
    // Made before instantiate, which receives pointers into it, and kept until after cleanup
    // because the plug-in may hold on to them.
    plugin->features_ = std::make_unique<HostFeatures>(sample_rate, block_size);
    std::string bundle_path(bundle);
    // LV2 passes the bundle path with a trailing slash, so that a plug-in can append a file name
    // directly: "/x/a.lv2" becomes "/x/a.lv2/". The empty test guards back().
    if (bundle_path.empty() || bundle_path.back() != '/') bundle_path += '/';
    plugin->instance_ = plugin->descriptor_->instantiate(plugin->descriptor_, sample_rate, bundle_path.c_str(),
                                                         plugin->features_->feature_list);
    if (plugin->instance_ == nullptr) return base::fail(d.name + " would not start.");

    // Mapped through the table the plug-in itself was given, so both sides use the same number for
    // the same URI.
    UridTable& table = plugin->features_->urids;
    Lv2Urids& u = plugin->urids_;
    u.sequence = table.map(LV2_ATOM__Sequence);
    u.chunk = table.map(LV2_ATOM__Chunk);
    u.midi_event = table.map(LV2_MIDI__MidiEvent);
    u.frame = table.map(LV2_TIME__frame);
    u.object = table.map(LV2_ATOM__Object);
    u.patch_set = table.map(LV2_PATCH__Set);
    u.patch_property = table.map(LV2_PATCH__property);
    u.patch_value = table.map(LV2_PATCH__value);
    u.urid = table.map(LV2_ATOM__URID);
    u.atom_float = table.map(LV2_ATOM__Float);
    u.atom_int = table.map(LV2_ATOM__Int);
    u.atom_bool = table.map(LV2_ATOM__Bool);
    u.atom_double = table.map(LV2_ATOM__Double);
    u.atom_long = table.map(LV2_ATOM__Long);

    // Three parallel arrays: position i holds the URID, value and encoding of the parameter with
    // index 10000 + i. An entry added to one must be added to all.
    for (const Lv2PortDescription& parameter : d.writable_parameters) {
        plugin->parameter_urids_.push_back(table.map(parameter.symbol));
        plugin->parameter_values_.push_back(static_cast<float>(parameter.default_value));
        plugin->parameter_encodings_.push_back(lv2_value_encoding(parameter.range));
    }
    plugin->event_transfer_ = table.map(LV2_ATOM__eventTransfer);
    // Defaults start unflagged, so they are not treated as changes waiting to be sent.
    plugin->parameter_changed_.assign(d.writable_parameters.size(), 0);
    // Relies on the last port having the highest index: a last index of 7 gives 8 entries. Both
    // arrays are then indexed by port index, not by position among ports of one kind.
    const std::size_t port_count = d.ports.empty() ? 0 : std::size_t{d.ports.back().index} + 1;
    plugin->control_values_.assign(port_count, 0.0f);
    plugin->port_buffer_.assign(port_count, no_buffer);
    plugin->ui_writes_ = std::make_unique<UiWriteQueue>();

    // Side-chain inputs are gathered apart and appended after the loop, so the main inputs come
    // first whatever the port order. With port 0 a side chain and ports 1 and 2 main inputs,
    // audio_inputs_ becomes 1, 2, 0.
    std::vector<std::uint32_t> side_chain;
    for (const Lv2PortDescription& port : d.ports) {
        switch (port.kind) {
        case Lv2PortKind::audio:
        case Lv2PortKind::cv:
            plugin->port_buffer_[port.index] = plugin->audio_buffers_.size();
            plugin->audio_buffers_.push_back(new_sample_buffer(block_size));
            // A CV port needs a buffer to connect, but stays out of the audio lists, so it isn't
            // taken for one of the host's channels.
            if (port.kind == Lv2PortKind::cv) break;
            if (!port.input) {
                plugin->audio_outputs_.push_back(port.index);
            } else {
                (port.side_chain ? side_chain : plugin->audio_inputs_).push_back(port.index);
            }
            break;
        case Lv2PortKind::control:
            plugin->control_values_[port.index] = static_cast<float>(port.default_value);
            // If several outputs are marked as latency, the last one counts.
            if (!port.input && port.latency) plugin->latency_port_ = port.index;
            break;
        case Lv2PortKind::atom: {
            plugin->port_buffer_[port.index] = plugin->atom_buffers_.size();
            // Sized in 64-bit words because LV2 atoms need 8-byte alignment, and rounded up: a
            // minimum of 20001 bytes gives 2501 words, 20008 bytes.
            const std::size_t bytes = std::max<std::size_t>(port.minimum_size, min_atom_bytes);
            plugin->atom_buffers_.emplace_back((bytes + 7) / 8, 0);
            if (!port.input) {
                plugin->atom_outputs_.push_back(port.index);
                break;
            }
            plugin->atom_inputs_.push_back(port.index);
            // The first MIDI input wins.
            if (port.midi && !plugin->midi_input_) plugin->midi_input_ = port.index;
            // The first port that takes patch messages is used until one designated as the control
            // port replaces it; a later undesignated port can't displace that one.
            if (port.patch_message && (!plugin->message_input_ || port.control_designation)) {
                plugin->message_input_ = port.index;
            }
            break;
        }
        case Lv2PortKind::other:
            break;
        }
    }
    plugin->audio_inputs_.insert(plugin->audio_inputs_.end(), side_chain.begin(), side_chain.end());
    // Writable parameters can only be sent as events, so without a declared patch port the first
    // atom input carries them.
    if (!plugin->message_input_ && !d.writable_parameters.empty() && !plugin->atom_inputs_.empty()) {
        plugin->message_input_ = plugin->atom_inputs_.front();
    }

    // The plug-in keeps the addresses given here. From now on control_values_, the sample buffers
    // and the atom words must not be resized or replaced. A port of another kind is connected to
    // null.
    for (const Lv2PortDescription& port : d.ports) {
        void* location = nullptr;
        const std::size_t buffer = plugin->port_buffer_[port.index];
        if (port.kind == Lv2PortKind::audio || port.kind == Lv2PortKind::cv) {
            location = plugin->audio_buffers_[buffer].get();
        } else if (port.kind == Lv2PortKind::control) {
            location = &plugin->control_values_[port.index];
        } else if (port.kind == Lv2PortKind::atom) {
            location = plugin->atom_buffers_[buffer].data();
        }
        plugin->descriptor_->connect_port(plugin->instance_, port.index, location);
    }
    // Zeroed memory isn't a valid sequence, as its atom type would be 0. Each atom input therefore
    // starts as a properly headed, empty one.
    for (const std::uint32_t port : plugin->atom_inputs_) {
        auto& buffer = plugin->atom_buffers_[plugin->port_buffer_[port]];
        Lv2SequenceWriter(std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size() * 8), u).finish();
    }
    plugin->midi_order_.reserve(max_block_midi);
    plugin->writers_.reserve(plugin->atom_inputs_.size());

    if (plugin->descriptor_->activate != nullptr) plugin->descriptor_->activate(plugin->instance_);
    // Set even when the plug-in has no activate function; the destructor tests deactivate
    // separately.
    plugin->active_ = true;
    // Started only now because it needs the instance. A plug-in without a worker interface yields
    // null here.
    plugin->features_->worker.start(static_cast<const LV2_Worker_Interface*>(plugin->extension(LV2_WORKER__interface)),
                                    plugin->instance_);
    // Until a run has happened, latency() would return the port's default instead of the plug-in's
    // own figure.
    if (plugin->latency_port_) plugin->run_silent_block();
    return plugin;
}

// Also runs for a plug-in that failed to load, so each step tests that its part exists. The order
// matters: the worker stops before the instance it calls into is deactivated and cleaned up, the
// features outlive cleanup, and the library closes last because the descriptor and its functions
// lie inside it.
Lv2Plugin::~Lv2Plugin() {
    // The interface goes first: it may hold the instance itself.
    close_editor_window();
    // The slot is emptied before the interface is destroyed, so code that looks into it meanwhile
    // finds null and not a half-destroyed object.
    if (ui_slot_) drop_ui_instance(std::exchange(*ui_slot_, nullptr));
    if (features_) features_->worker.stop();
    if (instance_ != nullptr) {
        if (active_ && descriptor_->deactivate != nullptr) descriptor_->deactivate(instance_);
        if (descriptor_->cleanup != nullptr) descriptor_->cleanup(instance_);
    }
    features_.reset();
    ui_writes_.reset();
    if (library_ != nullptr) ::dlclose(library_);
}

std::span<const std::uint8_t> Lv2Plugin::atom_buffer(std::uint32_t port) const {
    // Looking up description_.ports by port number relies on the ports being stored without gaps,
    // each at the position equal to its index.
    if (port >= port_buffer_.size() || description_.ports[port].kind != Lv2PortKind::atom) return {};
    const auto& words = atom_buffers_[port_buffer_[port]];
    return {reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * 8};
}

const float* Lv2Plugin::sample_buffer(std::uint32_t port) const {
    if (port >= port_buffer_.size()) return nullptr;
    const Lv2PortKind kind = description_.ports[port].kind;
    if (kind != Lv2PortKind::audio && kind != Lv2PortKind::cv) return nullptr;
    return audio_buffers_[port_buffer_[port]].get();
}

const void* Lv2Plugin::extension(const char* uri) const {
    if (descriptor_ == nullptr || descriptor_->extension_data == nullptr) return nullptr;
    return descriptor_->extension_data(uri);
}

// The test is written as !(value > 0) because comparisons with NaN are false; value <= 0 would let
// NaN through to the cast. 128.9 gives 128.
std::uint32_t lv2_latency_of(float value) {
    if (!(value > 0)) return 0;
    if (value > 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

std::uint32_t Lv2Plugin::latency() const {
    return latency_port_ ? lv2_latency_of(control_values_[*latency_port_]) : 0;
}

std::uint32_t Lv2Plugin::current_latency() {
    // Before the stream's first block (a start given its state), a silent block brings the report
    // up to date; once blocks run, each of them does, and a block of silence inserted between them
    // would be heard.
    if (latency_port_ && !blocks_fed_) run_silent_block();
    return latency();
}

// Unlike latency(), tells a plug-in without a latency port (no value) from one that reports 0.
std::optional<std::uint32_t> Lv2Plugin::reported_latency() const {
    if (!latency_port_) return std::nullopt;
    return latency();
}

// Runs at most 64 frames, and fewer when the block is smaller, since the port buffers hold only
// block_size_ frames: 512 gives 64, 32 gives 32. The flag is up only during the call, so that
// process can tell this block from the host's stream.
void Lv2Plugin::run_silent_block() {
    silent_run_ = true;
    process({}, {}, std::min<std::uint32_t>(block_size_, 64), {});
    silent_run_ = false;
}

// ---- parameters and meters

float Lv2Plugin::plain_of(const Lv2PortDescription& port) const {
    // Indices from 10000 up are writable parameters: 10003 reads parameter_values_[3], while 3
    // reads control port 3.
    return port.index >= 10000 ? parameter_values_[port.index - 10000] : control_values_[port.index];
}

// Storing the value is enough for a control port, because the plug-in is connected to that very
// float. A writable parameter has no such connection, so its flag must be raised for the value to
// be sent.
void Lv2Plugin::set_plain(const Lv2PortDescription& port, double normalised) {
    const float plain = lv2_plain_value(port, normalised);
    if (port.index >= 10000) {
        parameter_values_[port.index - 10000] = plain;
        parameter_changed_[port.index - 10000] = 1;
    } else {
        control_values_[port.index] = plain;
    }
}

base::Result<void> Lv2Plugin::set_param(std::string_view id, double value) {
    const Lv2PortDescription* port = find_lv2_param(description_.ports, description_.writable_parameters, id);
    if (port == nullptr) return base::fail("No parameter " + std::string(id) + ".");
    set_plain(*port, value);
    return {};
}

// Brings the ways of naming a parameter to one decimal id: "05" and the symbol of port 5 both give
// "5".
std::optional<std::string> Lv2Plugin::param_id_of(std::string_view id) const {
    const Lv2PortDescription* port = find_lv2_param(description_.ports, description_.writable_parameters, id);
    if (port == nullptr) return std::nullopt;
    return std::to_string(port->index);
}

// An unknown index is ignored without a report, unlike in set_param.
void Lv2Plugin::set_param_index(std::uint32_t id, double value) {
    if (const auto* port = find_lv2_param_index(description_.ports, description_.writable_parameters, id)) {
        set_plain(*port, value);
    }
}

// Separate passes keep the order even when inputs and outputs are interleaved: ports 0 (input), 1
// (output) and 2 (input) with one writable parameter give 0, 2, 10000, 1.
json::Value Lv2Plugin::param_list() const {
    json::Array entries;
    for (const auto& port : description_.ports) {
        if (lv2_visible_input(port)) entries.push_back(lv2_param_entry(port, plain_of(port), false));
    }
    for (const auto& parameter : description_.writable_parameters) {
        entries.push_back(lv2_param_entry(parameter, plain_of(parameter), false));
    }
    for (const auto& port : description_.ports) {
        if (lv2_visible_output(port)) entries.push_back(lv2_param_entry(port, plain_of(port), true));
    }
    return entries;
}

json::Value Lv2Plugin::meter_list() const {
    json::Array entries;
    for (const auto& port : description_.ports) {
        if (lv2_visible_output(port)) entries.push_back(lv2_param_entry(port, plain_of(port), true));
    }
    return entries;
}

// ---- presets

json::Value Lv2Plugin::preset_list() const {
    json::Array entries;
    for (const auto& preset : description_.presets) {
        entries.push_back(json::Object{{"bank", ""}, {"id", preset.uri}, {"name", preset.label}});
    }
    return entries;
}

// Reads the preset's values from the bundle's files at each call, then applies the state before
// the port values. The id is the preset's URI, as preset_list gives it.
base::Result<void> Lv2Plugin::load_preset(std::string_view id) {
    const auto preset = std::find_if(description_.presets.begin(), description_.presets.end(),
                                     [&](const Lv2PresetDescription& p) { return p.uri == id; });
    if (preset == description_.presets.end()) {
        return base::fail(description_.name + " has no preset " + std::string(id) + ".");
    }
    TurtleGraph graph;
    ORTLE_TRY(read_turtle_file(graph, description_.bundle / "manifest.ttl"));
    for (const std::filesystem::path& file : preset->files) {
        std::error_code ec;
        // A listed file that is absent is skipped; one that exists but can't be read as Turtle
        // fails the whole load.
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        ORTLE_TRY(read_turtle_file(graph, file));
    }
    const Lv2PresetValues values = read_preset_values(graph, description_, preset->uri);
    // A preset that yields nothing is an error, so the user isn't told of a success that changed
    // nothing.
    if (values.ports.empty() && values.state.empty()) {
        return base::fail(description_.name + "'s preset \"" + preset->label + "\" has no values.");
    }
    if (!values.state.empty()) {
        Lv2RestoreMap map;
        UridTable& table = features_->urids;
        for (const Lv2StateProperty& property : values.state) {
            // Keys and types are mapped in the plug-in's own table, so its lookups by number find
            // them. If a key occurs twice, the later value replaces the earlier.
            map.insert_or_assign(table.map(property.key),
                                 Lv2RestoreValue{table.map(property.type), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                 property.bytes});
        }
        // A refusal returns here, before any port value is written, so the host's values stay as
        // they were.
        ORTLE_TRY(restore_state(std::move(map)));
    }
    // These are plain values already, so they bypass set_plain and its conversion from 0..1.
    // Coming after the restore, they have the last word over values it may have changed. The
    // indices are used unchecked and must belong to this description.
    for (const auto& [index, plain] : values.ports) {
        if (index < 10000) {
            control_values_[index] = static_cast<float>(plain);
        } else {
            parameter_values_[index - 10000] = static_cast<float>(plain);
            parameter_changed_[index - 10000] = 1;
        }
    }
    return {};
}

// ---- state save and restore through the plug-in's state interface

const LV2_State_Interface* Lv2Plugin::state_interface() const {
    return static_cast<const LV2_State_Interface*>(extension(LV2_STATE__interface));
}

std::optional<Lv2StoreMap> Lv2Plugin::save_state(std::uint32_t flags) const {
    const auto* state = state_interface();
    if (state == nullptr || state->save == nullptr) return std::nullopt;
    Lv2StoreMap map;
    map.table = &features_->urids;
    // Named so that the pause lasts until the function returns; an unnamed result would be
    // destroyed at once and let the worker run during the save.
    const auto paused = features_->worker.pause();
    if (state->save(instance_, lv2_state_store, &map, flags, features_->state_feature_list) != LV2_STATE_SUCCESS) {
        return std::nullopt;
    }
    return map;
}

// Takes the map by value, so it stays alive and unshared while the plug-in's retrieve calls read
// it through the pointer.
base::Result<void> Lv2Plugin::restore_state(Lv2RestoreMap values) {
    const auto* state = state_interface();
    if (state == nullptr || state->restore == nullptr) {
        return base::fail(description_.name + " can't take saved settings.");
    }
    const auto paused = features_->worker.pause();
    if (state->restore(instance_, lv2_state_retrieve, &values, 0, features_->state_feature_list) != LV2_STATE_SUCCESS) {
        return base::fail(description_.name + " refused its saved settings.");
    }
    // Work the plug-in scheduled during a successful restore finishes before this returns, so the
    // caller finds it applied. The pause is still held, which keeps the worker thread from taking
    // the same work.
    features_->worker.run_here(paused);
    return {};
}

}  // namespace ortle::plughost
