// x42 fil4 (stereo EQ) at 256 frames, 48 kHz: one block through the host's lv2_process against
// the same plug-in instantiated by lilv and run directly (ports connected once, the atom input
// given an empty sequence and the output a chunk each block, as any host must), in the same run.
// Goal: our overhead per block (the difference) at most 5 % of the block's budget, 267 µs.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "lv2host/lv2_plugin.hpp"
#include "plugin_noise.hpp"

namespace {

// Runs the same equalizer block by block in two ways, through the host's wrapper and through a
// bare lilv instance, so that the difference in time per block is the wrapper's cost. Both get the
// same noise from the same seeds, the same block size and rate, and a gain setting of 0.7 of its
// range. Loading, port connection and activation happen before the timing loops. The direct run
// does by hand what a host must do: it supplies a URID map and options, gives each port its
// memory, and resets the atom buffers before each block.
constexpr std::uint32_t frames = 256;
constexpr double rate = 48000;
const char* const fil4_bundle = "/usr/lib/lv2/fil4.lv2";
const char* const fil4_stereo = "http://gareus.org/oss/lv2/fil4#stereo";

std::vector<float> noise(std::uint32_t seed) { return plugin_noise(seed, frames); }

void BM_Lv2ProcessFil4(benchmark::State& state) {
    // The loader is told the largest block here, and the loop then processes blocks of exactly
    // that size.
    auto loaded = ortle::plughost::load_lv2(fil4_bundle, fil4_stereo, rate, frames);
    if (!loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    auto& plugin = **loaded;
    (void)plugin.set_param("gain", 0.7);
    std::vector<float> left = noise(1), right = noise(2), out_l(frames), out_r(frames);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {out_l.data(), out_r.data()};
    for (auto _ : state) {
        plugin.process(in, out, frames, {});
        benchmark::DoNotOptimize(out_l.data());
    }
}
BENCHMARK(BM_Lv2ProcessFil4);

// A URID map of the bench's own for the direct run.
struct Map {
    // Ids start at 1 because LV2 reserves 0 for "no URID". The first URI mapped gets 1, the next
    // new one 2, and a URI seen before gets its old id back.
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> texts;
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<Map*>(handle);
        // The candidate id is computed before the insertion, from the old size, and is discarded
        // if the URI is already present.
        const auto [it, added] = self->ids.emplace(uri, static_cast<LV2_URID>(self->ids.size() + 1));
        if (added) self->texts.push_back(uri);
        return it->second;
    }
};

void BM_LilvDirectFil4(benchmark::State& state) {
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, "/usr/lib/lv2/fil4.lv2/");
    lilv_world_load_bundle(world, bundle);
    LilvNode* uri = lilv_new_uri(world, fil4_stereo);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    // This is null when the bundle did not load or does not hold the plug-in; what was made so far
    // is released before leaving.
    if (plugin == nullptr) {
        state.SkipWithError("fil4 is not installed");
        lilv_node_free(uri);
        lilv_node_free(bundle);
        lilv_world_free(world);
        return;
    }
    Map map;
    LV2_URID_Map map_record{&map, Map::map};
    // The options below point at these variables, so they must stay alive as long as the instance
    // does. The rate is copied to a float because the option declares a 4-byte float, while the
    // constant is a double.
    float rate_f = static_cast<float>(rate);
    std::int32_t block = frames;
    std::int32_t one = 1;
    // Type ids come from the same map that the plug-in receives, so both sides get the same number
    // for the same URI.
    const LV2_URID float_type = Map::map(&map, LV2_ATOM__Float);
    const LV2_URID int_type = Map::map(&map, LV2_ATOM__Int);
    // The entry with key 0 and a null value ends the list, as the null pointer ends the feature
    // list. The plug-in is told to expect blocks of 1 to 256 frames, usually 256.
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, Map::map(&map, "http://lv2plug.in/ns/ext/parameters#sampleRate"), 4, float_type, &rate_f},
        {LV2_OPTIONS_INSTANCE, 0, Map::map(&map, LV2_BUF_SIZE__maxBlockLength), 4, int_type, &block},
        {LV2_OPTIONS_INSTANCE, 0, Map::map(&map, LV2_BUF_SIZE__minBlockLength), 4, int_type, &one},
        {LV2_OPTIONS_INSTANCE, 0, Map::map(&map, LV2_BUF_SIZE__nominalBlockLength), 4, int_type, &block},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature map_feature{LV2_URID__map, &map_record};
    LV2_Feature options_feature{LV2_OPTIONS__options, options};
    LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&map_feature, &options_feature, &bounded, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);

    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> controls(ports), minimum(ports), maximum(ports);
    // The three arrays are indexed by port, and the defaults go straight into controls. Values a
    // port does not declare come back as NaN.
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), controls.data());
    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    std::vector<float> left = noise(1), right = noise(2), out_l(frames), out_r(frames);
    // 64-bit elements give the 8-byte alignment atoms need; each buffer is 2,048 × 8 = 16,384
    // bytes.
    std::vector<std::uint64_t> atom_in(2048), atom_out(2048);
    std::vector<std::vector<float>> spare;
    int audio_in = 0, audio_out = 0;
    const LV2_URID sequence = Map::map(&map, LV2_ATOM__Sequence);
    const LV2_URID chunk = Map::map(&map, LV2_ATOM__Chunk);
    const LV2_URID frame = Map::map(&map, "http://lv2plug.in/ns/ext/time#frame");
    for (std::uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool is_input = lilv_port_is_a(plugin, port, input);
        void* location = nullptr;
        if (lilv_port_is_a(plugin, port, audio)) {
            // The first audio port of each direction takes the left buffer and a later one the
            // right, following port order.
            location = is_input ? (audio_in++ == 0 ? left.data() : right.data())
                                : (audio_out++ == 0 ? out_l.data() : out_r.data());
        } else if (lilv_port_is_a(plugin, port, control)) {
            // A control without a default would otherwise start as NaN and could spoil the signal.
            if (std::isnan(controls[i])) controls[i] = 0;
            // The plug-in keeps this address, so controls must not be resized from here on.
            location = &controls[i];
        } else if (lilv_port_is_a(plugin, port, atom)) {
            location = is_input ? atom_in.data() : atom_out.data();
        }
        lilv_instance_connect_port(instance, i, location);
    }
    for (std::uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const LilvNode* symbol = lilv_port_get_symbol(plugin, port);
        // Writing the array is enough, since the port is already connected to it. A range of -20
        // to 20, for example, would give -20 + 0.7 × 40 = 8.
        if (std::strcmp(lilv_node_as_string(symbol), "gain") == 0) controls[i] = minimum[i] + 0.7f * (maximum[i] - minimum[i]);
    }
    lilv_instance_activate(instance);
    for (auto _ : state) {
        auto* in_seq = reinterpret_cast<LV2_Atom_Sequence*>(atom_in.data());
        // An atom's size leaves out its own header, so a sequence without events has just the size
        // of its body struct.
        in_seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in_seq->atom.type = sequence;
        in_seq->body.unit = frame;
        in_seq->body.pad = 0;
        auto* out_atom = reinterpret_cast<LV2_Atom*>(atom_out.data());
        // The output atom announces the room after its 8-byte header, 16,384 - 8 = 16,376 bytes.
        // This is set for each block because the plug-in may replace size and type with those of
        // what it wrote.
        out_atom->size = static_cast<std::uint32_t>(atom_out.size() * 8 - 8);
        out_atom->type = chunk;
        lilv_instance_run(instance, frames);
        benchmark::DoNotOptimize(out_l.data());
    }
    // Teardown runs in reverse: the instance is deactivated and freed while its plug-in's world
    // still exists, then the nodes go, then the world, which owns the plug-in record.
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    for (LilvNode* node : {audio, control, atom, input, uri, bundle}) lilv_node_free(node);
    lilv_world_free(world);
}
BENCHMARK(BM_LilvDirectFil4);

}  // namespace
