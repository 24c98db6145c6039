// The plug-in list built from a scan cache of 2,000 classes (the front end asks for it every 2 s
// while a scan runs), beside a plain std::stable_sort of the same names alone, timed in the same
// run. The goal: the list takes at most 3 times as long as the bare sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "plugins/plugin_list.hpp"

namespace {

using namespace ortle::desktop;

constexpr std::size_t kClasses = 2000;

PluginsData cache_of_2000() {
    std::mt19937 random(7);
    const char* const words[] = {"Amp", "delay", "Reverb", "CHORUS", "Échos", "Flanger", "synth", "Ströme"};
    PluginsData state;
    for (std::size_t i = 0; i < kClasses / 4; ++i) {
        FileEntry file{"/usr/lib/vst3/P" + std::to_string(i) + ".vst3", 1000, 1700000000, {}, std::nullopt};
        for (int k = 0; k < 4; ++k) {
            const std::string name = std::string(words[random() % 8]) + " " + std::to_string(random() % 500);
            file.plugins.push_back({"vst3", file.path, "C" + std::to_string(k), name, "Vendor " + std::to_string(random() % 20),
                                    "1.0", "effect", {"Fx"}});
        }
        state.entries.push_back(std::move(file));
    }
    return state;
}

void build_list(benchmark::State& bench) {
    const PluginsData state = cache_of_2000();
    const std::vector<std::filesystem::path> folders = {"/usr/lib/vst3"};
    for (auto _ : bench) {
        PluginList list = build_plugin_list(state, folders, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(build_list);

void stable_sort_names(benchmark::State& bench) {
    const PluginsData state = cache_of_2000();
    for (auto _ : bench) {
        std::vector<std::string> names;
        names.reserve(kClasses);
        for (const auto& file : state.entries)
            for (const auto& info : file.plugins) names.push_back(info.name);
        std::stable_sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(stable_sort_names);

}  // namespace
