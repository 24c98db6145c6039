// The installed LV2 bundles read by our reader and by lilv (the library behind lv2ls and lv2info):
// the same plug-ins, names, ports and presets, apart from the places where our rules differ:
// - lilv keeps a range value it is given; ours clamps the default into [minimum, maximum] and
//   gives 0, 1 and the minimum where a value is missing, so values are compared where lilv has
//   them and the default only when it lies inside the range;
// - lilv finds a preset's label in the preset's own file; ours reads only the bundle's manifest and
//   the plug-ins' seeAlso files, and names a preset by its URI when its label is elsewhere;
// - lilv gathers presets from every bundle; ours reads one bundle, so presets that only a bundle
//   of their own describes (ZynAddSubFX.lv2presets) are not among the plug-in's.
#ifdef TUNVALE_HAVE_LILV

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "lv2host/lv2_bundle.hpp"
#include "programs.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;

const fs::path kLv2 = "/usr/lib/lv2";

struct World {
    LilvWorld* world = lilv_world_new();
    ~World() { lilv_world_free(world); }
    LilvNode* uri(const char* text) { return lilv_new_uri(world, text); }
};

std::string text_of(const LilvNode* node) { return node ? lilv_node_as_string(node) : ""; }

// lilv gives numbers in single precision.
std::optional<float> number(const LilvNode* node) {
    if (node && (lilv_node_is_float(node) || lilv_node_is_int(node))) return lilv_node_as_float(node);
    return std::nullopt;
}

fs::path bundle_of(const LilvPlugin* plugin) {
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin)), nullptr);
    fs::path out = fs::path(path).parent_path();  // the URI ends in "/"
    lilv_free(path);
    return out;
}

TEST(Lv2BundleAgainstLilv, InstalledBundlesReadAlike) {
    if (!fs::is_directory(kLv2)) GTEST_SKIP() << "no LV2 bundles are installed";
    ::setenv("LV2_PATH", kLv2.c_str(), 1);
    World w;
    lilv_world_load_all(w.world);
    LilvNode* input = w.uri(LILV_URI_INPUT_PORT);
    LilvNode* audio = w.uri(LILV_URI_AUDIO_PORT);
    LilvNode* control = w.uri(LILV_URI_CONTROL_PORT);
    LilvNode* cv = w.uri(LILV_URI_CV_PORT);
    LilvNode* atom = w.uri("http://lv2plug.in/ns/ext/atom#AtomPort");
    LilvNode* preset_class = w.uri("http://lv2plug.in/ns/ext/presets#Preset");
    LilvNode* label = w.uri("http://www.w3.org/2000/01/rdf-schema#label");
    LilvNode* see_also = w.uri("http://www.w3.org/2000/01/rdf-schema#seeAlso");
    // Whether a preset's description lies in `bundle`: one of its files is there.
    const auto described_in = [&](const LilvNode* preset, const fs::path& bundle) {
        LilvNodes* files = lilv_world_find_nodes(w.world, preset, see_also, nullptr);
        bool inside = false;
        LILV_FOREACH(nodes, i, files) {
            const LilvNode* file = lilv_nodes_get(files, i);
            if (!lilv_node_is_uri(file)) continue;
            char* path = lilv_file_uri_parse(lilv_node_as_uri(file), nullptr);
            if (path != nullptr && fs::path(path).parent_path() == bundle) inside = true;
            lilv_free(path);
        }
        lilv_nodes_free(files);
        return inside;
    };

    std::map<fs::path, std::vector<const LilvPlugin*>> theirs;
    const LilvPlugins* all = lilv_world_get_all_plugins(w.world);
    LILV_FOREACH(plugins, i, all) {
        const LilvPlugin* p = lilv_plugins_get(all, i);
        theirs[bundle_of(p)].push_back(p);
    }
    // lv2ls lists the same URIs as the library.
    if (const auto lv2ls = base::testing::find_program("lv2ls")) {
        const auto listed = base::testing::program_output(*lv2ls, {});
        ASSERT_TRUE(listed);
        std::set<std::string> from_lv2ls;
        std::istringstream lines(*listed);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) from_lv2ls.insert(line);
        std::set<std::string> from_library;
        LILV_FOREACH(plugins, i, all) from_library.insert(text_of(lilv_plugin_get_uri(lilv_plugins_get(all, i))));
        EXPECT_EQ(from_lv2ls, from_library);
    }

    std::size_t bundles = 0, plugins = 0, vendors = 0, ports = 0, presets = 0, preset_labels_elsewhere = 0;
    std::error_code ec;
    for (fs::directory_iterator it(kLv2, ec), end; !ec && it != end; it.increment(ec)) {
        if (!fs::is_regular_file(it->path() / "manifest.ttl")) continue;
        const fs::path bundle = it->path();
        SCOPED_TRACE(bundle.string());
        const auto ours = read_lv2_bundle(bundle);
        ASSERT_TRUE(ours) << ours.error();
        ++bundles;
        std::set<std::string> our_uris, their_uris;
        for (const auto& d : *ours) our_uris.insert(d.uri);
        for (const LilvPlugin* p : theirs[bundle]) their_uris.insert(text_of(lilv_plugin_get_uri(p)));
        EXPECT_EQ(our_uris, their_uris);

        for (const LilvPlugin* p : theirs[bundle]) {
            const std::string uri = text_of(lilv_plugin_get_uri(p));
            SCOPED_TRACE(uri);
            const auto found = std::find_if(ours->begin(), ours->end(), [&](const auto& d) { return d.uri == uri; });
            if (found == ours->end()) continue;
            const Lv2PluginDescription& d = *found;
            ++plugins;
            LilvNode* name = lilv_plugin_get_name(p);
            EXPECT_EQ(d.name, text_of(name));
            lilv_node_free(name);
            // lilv's author: the plug-in's maintainer, else its project's; ours may also name a
            // developer where lilv finds no one.
            LilvNode* author = lilv_plugin_get_author_name(p);
            if (author != nullptr) {
                EXPECT_EQ(d.vendor, text_of(author));
                ++vendors;
            }
            lilv_node_free(author);
            ASSERT_EQ(d.ports.size(), lilv_plugin_get_num_ports(p));
            for (std::uint32_t n = 0; n < d.ports.size(); ++n) {
                const LilvPort* port = lilv_plugin_get_port_by_index(p, n);
                const Lv2PortDescription& ours_port = d.ports[n];
                SCOPED_TRACE(ours_port.symbol);
                ++ports;
                EXPECT_EQ(ours_port.index, lilv_port_get_index(p, port));
                EXPECT_EQ(ours_port.symbol, text_of(lilv_port_get_symbol(p, port)));
                EXPECT_EQ(ours_port.input, lilv_port_is_a(p, port, input));
                const Lv2PortKind kind = lilv_port_is_a(p, port, audio)     ? Lv2PortKind::audio
                                         : lilv_port_is_a(p, port, control) ? Lv2PortKind::control
                                         : lilv_port_is_a(p, port, atom)    ? Lv2PortKind::atom
                                         : lilv_port_is_a(p, port, cv)      ? Lv2PortKind::cv
                                                                            : Lv2PortKind::other;
                EXPECT_EQ(ours_port.kind, kind);
                LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
                lilv_port_get_range(p, port, &def, &min, &max);
                const auto lo = number(min), hi = number(max), dv = number(def);
                if (lo) {
                    EXPECT_FLOAT_EQ(static_cast<float>(ours_port.minimum), *lo);
                }
                if (hi) {
                    EXPECT_FLOAT_EQ(static_cast<float>(ours_port.maximum), *hi);
                }
                if (dv && lo && hi && *dv >= std::min(*lo, *hi) && *dv <= std::max(*lo, *hi)) {
                    EXPECT_FLOAT_EQ(static_cast<float>(ours_port.default_value), *dv);
                }
                lilv_node_free(def);
                lilv_node_free(min);
                lilv_node_free(max);
            }
            LilvNodes* related = lilv_plugin_get_related(p, preset_class);
            std::set<std::string> their_presets;
            std::map<std::string, std::string> their_labels;
            LILV_FOREACH(nodes, i, related) {
                const LilvNode* preset = lilv_nodes_get(related, i);
                if (!described_in(preset, bundle)) continue;
                their_presets.insert(text_of(preset));
                lilv_world_load_resource(w.world, preset);
                LilvNode* l = lilv_world_get(w.world, preset, label, nullptr);
                their_labels[text_of(preset)] = l ? text_of(l) : "";
                lilv_node_free(l);
            }
            lilv_nodes_free(related);
            std::set<std::string> our_presets;
            for (const auto& preset : d.presets) {
                our_presets.insert(preset.uri);
                ++presets;
                const auto& theirs_label = their_labels[preset.uri];
                if (preset.label == preset.uri && theirs_label != preset.uri) {
                    ++preset_labels_elsewhere;  // the label lies in the preset's own file
                } else {
                    EXPECT_EQ(preset.label, theirs_label) << preset.uri;
                }
            }
            EXPECT_EQ(our_presets, their_presets);
        }
    }
    for (LilvNode* node : {input, audio, control, cv, atom, preset_class, label, see_also}) lilv_node_free(node);
    RecordProperty("bundles", static_cast<int>(bundles));
    std::printf("compared %zu bundles, %zu plug-ins (%zu vendors), %zu ports, %zu presets (%zu labels only in preset "
                "files)\n",
                bundles, plugins, vendors, ports, presets, preset_labels_elsewhere);
}

}  // namespace
}  // namespace ortle::plughost

#endif
