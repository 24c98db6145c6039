// Reading every installed LV2 bundle (/usr/lib/lv2) into plug-in descriptions: the plug-in host's
// reader against lilv loading and describing the same bundles (names, ports with their ranges and
// classes, presets) in the same run; and the same for the LSP bundle alone (134 plug-ins in one
// bundle, 12 MB of Turtle), whose reading must cost what its files cost. Goal: ours takes at most
// twice lilv's time.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>

#include <filesystem>
#include <vector>

#include "lv2host/lv2_bundle.hpp"

namespace {

namespace fs = std::filesystem;

// Compares two ways of turning LV2 bundles into descriptions: the host's own reader and lilv. Both
// benchmarks get their bundle list from the same function, chosen by the argument, and walk it in
// the same order. Each adds up ports and presets and hands the sum to DoNotOptimize, so the work
// of reading them cannot be dropped. When the list is empty the run is skipped with an error.
const std::vector<fs::path>& installed_bundles() {
    static const std::vector<fs::path> bundles = [] {
        std::vector<fs::path> out;
        std::error_code ec;
        // The error_code forms keep a missing or unreadable directory from throwing; the walk ends
        // there and the list holds what was found so far, possibly nothing.
        for (fs::directory_iterator it("/usr/lib/lv2", ec), end; !ec && it != end; it.increment(ec))
            if (fs::is_regular_file(it->path() / "manifest.ttl")) out.push_back(it->path());
        // Directory order is unspecified, so sorting gives a repeatable reading order.
        std::sort(out.begin(), out.end());
        return out;
    }();
    return bundles;
}

// The bundles of a case: all installed ones (0) or the LSP bundle alone (1).
std::vector<fs::path> bundles_of(benchmark::State& state) {
    if (state.range(0) == 0) return installed_bundles();
    const fs::path lsp = "/usr/lib/lv2/lsp-plugins.lv2";
    // An empty list tells the caller that the bundle is absent, which it reports as a skipped run.
    if (!fs::exists(lsp / "manifest.ttl")) return {};
    return {lsp};
}

void BM_ReadLv2Bundles(benchmark::State& state) {
    const auto bundles = bundles_of(state);
    if (bundles.empty()) state.SkipWithError("no LV2 bundles are installed");
    std::size_t ports = 0;
    for (auto _ : state) {
        for (const fs::path& bundle : bundles) {
            auto plugins = ortle::plughost::read_lv2_bundle(bundle);
            if (!plugins) state.SkipWithError(plugins.error().c_str());
            // Presets are added to ports, as in the lilv run; the sum grows over all iterations
            // and is not reported.
            for (const auto& p : *plugins) ports += p.ports.size() + p.presets.size();
            benchmark::DoNotOptimize(plugins);
        }
    }
    state.counters["bundles"] = static_cast<double>(bundles.size());
    benchmark::DoNotOptimize(ports);
}
BENCHMARK(BM_ReadLv2Bundles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LilvLv2Bundles(benchmark::State& state) {
    const auto bundles = bundles_of(state);
    if (bundles.empty()) state.SkipWithError("no LV2 bundles are installed");
    std::size_t ports = 0;
    for (auto _ : state) {
        for (const fs::path& bundle : bundles) {
            // A new world for each bundle means nothing parsed earlier is reused, and the plug-in
            // list below holds this bundle's plug-ins only. Creating and freeing the world is part
            // of lilv's measured time.
            LilvWorld* world = lilv_world_new();
            const std::string uri = "file://" + bundle.string() + "/";
            LilvNode* bundle_uri = lilv_new_uri(world, uri.c_str());
            lilv_world_load_bundle(world, bundle_uri);
            LilvNode* preset_class = lilv_new_uri(world, "http://lv2plug.in/ns/ext/presets#Preset");
            LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
            LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
            const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
            // The macro's first argument is the collection kind, used to form lilv's function
            // names; the third is the variable. The collection and its plug-ins belong to the
            // world and are not freed here.
            LILV_FOREACH(plugins, i, plugins) {
                const LilvPlugin* p = lilv_plugins_get(plugins, i);
                LilvNode* name = lilv_plugin_get_name(p);
                lilv_node_free(name);
                const std::uint32_t n = lilv_plugin_get_num_ports(p);
                for (std::uint32_t k = 0; k < n; ++k) {
                    const LilvPort* port = lilv_plugin_get_port_by_index(p, k);
                    // The symbol belongs to the port, unlike the name above and the range nodes
                    // below, which the caller must free.
                    benchmark::DoNotOptimize(lilv_port_get_symbol(p, port));
                    benchmark::DoNotOptimize(lilv_port_is_a(p, port, input));
                    benchmark::DoNotOptimize(lilv_port_is_a(p, port, audio));
                    // A port may lack any of the three values; its pointer is then null, which
                    // lilv_node_free accepts.
                    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
                    lilv_port_get_range(p, port, &def, &min, &max);
                    lilv_node_free(def);
                    lilv_node_free(min);
                    lilv_node_free(max);
                }
                LilvNodes* presets = lilv_plugin_get_related(p, preset_class);
                ports += n + lilv_nodes_size(presets);
                lilv_nodes_free(presets);
            }
            // Nodes must go before the world they were made in.
            lilv_node_free(audio);
            lilv_node_free(input);
            lilv_node_free(preset_class);
            lilv_node_free(bundle_uri);
            lilv_world_free(world);
        }
    }
    state.counters["bundles"] = static_cast<double>(bundles.size());
    benchmark::DoNotOptimize(ports);
}
BENCHMARK(BM_LilvLv2Bundles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
