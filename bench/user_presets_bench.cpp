// Listing a preset folder of 500 user presets (what the effect panel asks for each time it
// opens), beside reading and parsing the same 500 files with libs/json alone, timed in the same
// run. The goal: the listing (scan, name check, lower-case sort) takes at most twice as long.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "presets/preset_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ortle;

constexpr int kPresets = 500;

// A folder of 500 preset files as the save writes them, made once and removed at exit.
struct PresetFolder {
    fs::path path;
    PresetFolder() {
        std::string pattern = (fs::temp_directory_path() / "bench-presets-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        std::mt19937 random(11);
        const char* const words[] = {"Lead", "crunch", "Clean", "ÉCHO", "warm", "Bright", "Ströme", "bass"};
        for (int i = 0; i < kPresets; ++i) {
            json::Object params;
            for (int k = 0; k < 10; ++k)
                params.insert("param" + std::to_string(k), json::Value(static_cast<float>(random() % 1000) / 7.0f));
            const json::Value preset(json::Object{
                {"kind", "amp.amp"},
                {"name", std::string(words[random() % 8]) + " " + std::to_string(i)},
                {"params", std::move(params)}});
            std::ofstream(path / ("preset " + std::to_string(i) + ".json")) << json::write_pretty(preset);
        }
    }
    ~PresetFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const PresetFolder& folder() {
    static const PresetFolder made;
    return made;
}

void list_presets_500(benchmark::State& state) {
    const fs::path& path = folder().path;
    for (auto _ : state) {
        auto entries = desktop::list_presets(path);
        if (entries.size() != kPresets) state.SkipWithError("not every preset was listed");
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(list_presets_500)->Unit(benchmark::kMillisecond);

void read_and_parse_500(benchmark::State& state) {
    const fs::path& path = folder().path;
    for (auto _ : state) {
        std::size_t parsed = 0;
        for (const auto& entry : fs::directory_iterator(path)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            auto value = json::parse_text(text);
            parsed += value.has_value();
            benchmark::DoNotOptimize(value);
        }
        if (parsed != kPresets) state.SkipWithError("not every file parsed");
    }
}
BENCHMARK(read_and_parse_500)->Unit(benchmark::kMillisecond);

}  // namespace
