// Sorting the plug-in list: 5,000 entries by the lower-cased-name order (keys computed once per
// entry) beside a plain byte sort of the same names in the same run. Goal: at most 3 times the
// byte sort.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "answers/orders.hpp"

namespace {

struct Entry {
    std::string name;
    std::string vendor;
    std::optional<std::size_t> position;
};

// Names as plug-in lists hold them: mostly ASCII words in mixed case, some accented or in
// other scripts, a few catalogued.
std::vector<Entry> entries(std::size_t count) {
    const std::vector<std::string> words = {"Amp",   "delay",   "Reverb", "COMP",  "Tape",  "Échos", "Straße",
                                            "Chorus", "phaser", "EQ",     "Gate",  "ΣΦ",    "吉他",  "Vintage",
                                            "Bass",   "Drive",  "Fuzz",   "Öl",    "Plate", "Spring"};
    std::mt19937 random(42);
    std::vector<Entry> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Entry e;
        for (int w = 0; w < 3; ++w) {
            if (w) e.name += ' ';
            e.name += words[random() % words.size()];
        }
        e.name += ' ' + std::to_string(random() % 1000);
        e.vendor = words[random() % words.size()] + " Audio";
        if (i % 250 == 0) e.position = random() % 20;
        out.push_back(std::move(e));
    }
    return out;
}

void PluginListOrder(benchmark::State& state) {
    const auto list = entries(5000);
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = list;
        state.ResumeTiming();
        ortle::desktop::sort_plugin_list(
            copy, [](const Entry& e) { return e.position; }, [](const Entry& e) -> const std::string& { return e.name; },
            [](const Entry& e) -> const std::string& { return e.vendor; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(PluginListOrder)->Unit(benchmark::kMicrosecond);

void PlainByteOrder(benchmark::State& state) {
    const auto list = entries(5000);
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = list;
        state.ResumeTiming();
        ortle::desktop::sort_directory_entries(copy, [](const Entry& e) -> const std::string& { return e.name; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(PlainByteOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
