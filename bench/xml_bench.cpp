// Speed of the XML reader on the largest MusicXML file among the reference files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ortle/core/xml/element.hpp"
#include "ortle/core/xml/tokenizer.hpp"

namespace {

// The text of the largest .xml or .musicxml file under the MusicXML fixtures; empty if none.
std::string largest_musicxml() {
    const std::filesystem::path folder = std::filesystem::path(TUNVALE_FIXTURES) / "musicxml";
    // With an error code, a missing folder gives an empty text instead of an exception.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return {};
    std::filesystem::path best;
    std::uintmax_t best_size = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const auto ext = entry.path().extension();
        // Only the folder itself is searched, not its subfolders, and the extension must match in
        // lower case.
        if (ext != ".xml" && ext != ".musicxml") continue;
        const auto size = entry.file_size(ec);
        // A file whose size cannot be read is passed over. The comparison is strict, so the first
        // of equal sizes stays and an empty file is not chosen.
        if (!ec && size > best_size) best = entry.path(), best_size = size;
    }
    if (best.empty()) return {};
    std::ifstream in(best, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_TokenizeLargestMusicXml(benchmark::State& state) {
    const std::string text = largest_musicxml();
    if (text.empty()) {
        state.SkipWithError("no MusicXML fixtures found");
        return;
    }
    for (auto _ : state) {
        // The result lives for one iteration, so the time includes freeing it as well as building
        // it.
        auto root = ortle::core::tokenize_xml(text);
        if (!root) {
            state.SkipWithError(root.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TokenizeLargestMusicXml);

void BM_TextOfLargestMusicXml(benchmark::State& state) {
    const std::string text = largest_musicxml();
    // Parsed once before the loop, so that only the text extraction is timed.
    auto root = ortle::core::tokenize_xml(text);
    if (text.empty() || !root) {
        state.SkipWithError("no readable MusicXML fixture found");
        return;
    }
    // Passing the result on keeps the compiler from dropping the call as unused.
    for (auto _ : state) benchmark::DoNotOptimize(ortle::core::xml_text(*root));
}
BENCHMARK(BM_TextOfLargestMusicXml);

}  // namespace
