// x42 fil4 (which has atom ports, so lv2apply cannot run it) through our host against the same
// plug-in instantiated by lilv and run directly with its ports connected by hand: the same
// samples at two settings.
#ifdef TUNVALE_HAVE_LILV

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>

#include "lv2_rig.hpp"

namespace ortle::plughost {
namespace {

// Serves as the run length, buffer size and announced maximum on the lilv side and as the host's
// block size, so both sides cut the signal at the same frames.
constexpr std::uint32_t block = 256;
const char* const stereo = "http://gareus.org/oss/lv2/fil4#stereo";

// A new URI gets the table's size plus one, so ids start at 1 and 0, which LV2 reserves to mean no
// id, is never given out. emplace leaves an existing entry alone: two URIs get 1 and 2, and asking
// for the first again still returns 1.
struct Map {
    std::unordered_map<std::string, LV2_URID> ids;
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<Map*>(handle);
        return self->ids.emplace(uri, static_cast<LV2_URID>(self->ids.size() + 1)).first->second;
    }
};

// fil4 stereo run by lilv over `left` and `right` with these control values by symbol.
std::vector<std::vector<float>> run_by_lilv(const std::vector<float>& left, const std::vector<float>& right,
                                            const std::map<std::string, float>& settings) {
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, "/usr/lib/lv2/fil4.lv2/");
    // Only this bundle is loaded into the world, so the lookup by URI cannot find a copy of the
    // plug-in in another directory.
    lilv_world_load_bundle(world, bundle);
    LilvNode* uri = lilv_new_uri(world, stereo);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    EXPECT_NE(plugin, nullptr);
    Map map;
    LV2_URID_Map map_record{&map, Map::map};
    float rate = 48000;
    std::int32_t length = block;
    std::int32_t one = 1;
    const LV2_URID float_type = Map::map(&map, LV2_ATOM__Float);
    const LV2_URID int_type = Map::map(&map, LV2_ATOM__Int);
    // The entries point at rate, length and one, locals that outlive the instance. Each value is 4
    // bytes long, and the entry with key 0 ends the array.
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, Map::map(&map, "http://lv2plug.in/ns/ext/parameters#sampleRate"), 4, float_type, &rate},
        {LV2_OPTIONS_INSTANCE, 0, Map::map(&map, LV2_BUF_SIZE__maxBlockLength), 4, int_type, &length},
        {LV2_OPTIONS_INSTANCE, 0, Map::map(&map, LV2_BUF_SIZE__minBlockLength), 4, int_type, &one},
        {LV2_OPTIONS_INSTANCE, 0, Map::map(&map, LV2_BUF_SIZE__nominalBlockLength), 4, int_type, &length},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature map_feature{LV2_URID__map, &map_record};
    LV2_Feature options_feature{LV2_OPTIONS__options, options};
    LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&map_feature, &options_feature, &bounded, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, 48000, features);

    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> controls(ports);
    // Asks for the defaults alone. lilv gives NaN for a port without one, which the loop below
    // turns into 0 before a value from settings can replace it.
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, controls.data());
    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    std::vector<float> in[2] = {std::vector<float>(block), std::vector<float>(block)};
    std::vector<float> out[2] = {std::vector<float>(block), std::vector<float>(block)};
    // Elements of 64 bits give the 8-byte alignment LV2 atoms need; 2048 of them make 16384 bytes
    // a buffer.
    std::vector<std::uint64_t> atom_in(2048), atom_out(2048);
    // Audio ports take the buffers in port order, left first. With two buffers each way, the
    // plug-in may have at most two audio inputs and two audio outputs.
    int ins = 0, outs = 0;
    for (std::uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool is_input = lilv_port_is_a(plugin, port, input);
        void* location = nullptr;
        if (lilv_port_is_a(plugin, port, audio)) {
            location = is_input ? in[ins++].data() : out[outs++].data();
        } else if (lilv_port_is_a(plugin, port, control)) {
            if (std::isnan(controls[i])) controls[i] = 0;
            // A symbol in settings that matches no control port is passed over silently, so a
            // misspelt one leaves the default in force.
            const auto found = settings.find(lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
            if (found != settings.end()) controls[i] = found->second;
            // The plug-in is given this address, so controls must not be resized while the
            // instance lives.
            location = &controls[i];
        } else if (lilv_port_is_a(plugin, port, atom)) {
            location = is_input ? atom_in.data() : atom_out.data();
        }
        lilv_instance_connect_port(instance, i, location);
    }
    lilv_instance_activate(instance);
    std::vector<std::vector<float>> result(2);
    // copy_n takes a full 256 frames at each step, so the length of left must be a multiple of 256
    // and right must be at least as long.
    for (std::size_t at = 0; at < left.size(); at += block) {
        std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(at), block, in[0].begin());
        std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(at), block, in[1].begin());
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atom_in.data());
        // An atom's size leaves out its header, so a sequence without events counts only its
        // 8-byte body.
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->atom.type = Map::map(&map, LV2_ATOM__Sequence);
        sequence->body.unit = Map::map(&map, "http://lv2plug.in/ns/ext/time#frame");
        sequence->body.pad = 0;
        auto* chunk = reinterpret_cast<LV2_Atom*>(atom_out.data());
        // Before a run, an output atom port states its capacity: 2048 * 8 - 8 = 16376 bytes after
        // the header. The plug-in may write its own atom over this, so it is set again for each
        // block.
        chunk->size = static_cast<std::uint32_t>(atom_out.size() * 8 - 8);
        chunk->type = Map::map(&map, LV2_ATOM__Chunk);
        lilv_instance_run(instance, block);
        for (int c = 0; c < 2; ++c) result[c].insert(result[c].end(), out[c].begin(), out[c].end());
    }
    lilv_instance_deactivate(instance);
    // The instance and the nodes are freed before the world they were made from.
    lilv_instance_free(instance);
    for (LilvNode* node : {audio, control, atom, input, uri, bundle}) lilv_node_free(node);
    lilv_world_free(world);
    return result;
}

TEST(Lv2AgainstLilv, Fil4AtTwoSettings) {
    const auto fil4 = testing::installed_bundle("fil4.lv2");
    if (!fil4) GTEST_SKIP() << "fil4 is not installed";
    std::vector<float> left(block * 40), right(block * 40);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // A sweep whose phase step grows from 0.013 to about 0.08 radians a frame, roughly 100 to
        // 600 Hz at 48000. The right channel holds a steady tone near 2215 Hz, so swapped channels
        // would not compare equal.
        left[i] = 0.4f * std::sin(static_cast<float>(i) * 0.013f * (1 + static_cast<float>(i) / 4000.0f));
        right[i] = 0.3f * std::sin(static_cast<float>(i) * 0.29f);
    }
    const std::vector<std::map<std::string, float>> settings = {
        {{"gain", 6.0f}, {"LSsec", 1.0f}, {"LSgain", -9.0f}},
        {{"HighPass", 1.0f}, {"HPfreq", 900.0f}, {"sec1", 1.0f}, {"freq1", 2000.0f}, {"gain1", 12.0f}},
    };
    for (const auto& setting : settings) {
        const auto expected = run_by_lilv(left, right, setting);
        // A fresh instance for each setting, as on the lilv side, keeps filter state from the
        // previous setting out of the comparison.
        auto plugin = testing::load_or_throw(*fil4, stereo, 48000, block);
        for (const auto& [symbol, value] : setting) testing::write_control(*plugin, testing::port_of(*plugin, symbol), value);
        testing::Lv2Blocks blocks(2, 2, left.size());
        blocks.in[0] = left;
        blocks.in[1] = right;
        blocks.run_all(*plugin, block);
        // Compared exactly, without a tolerance: the same plug-in gets the same samples, settings
        // and block length both times.
        EXPECT_EQ(blocks.out[0], expected[0]);
        EXPECT_EQ(blocks.out[1], expected[1]);
        // Two runs that both passed the input through untouched would also agree; this shows that
        // the setting changed the sound.
        EXPECT_NE(blocks.out[0], left);
    }
}

}  // namespace
}  // namespace ortle::plughost

#endif
