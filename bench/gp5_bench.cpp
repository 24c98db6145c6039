// Reading speed of the Guitar Pro 5 reader on the largest Guitar Pro 5 fixture, from bytes in
// memory to the assembled score.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ortle/core/gp/gp5.hpp"

namespace {

void BM_ReadGp5Demo(benchmark::State& state) {
    const auto path = std::filesystem::path(TUNVALE_FIXTURES) / "guitarpro5" / "Demo v5.gp5";
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        state.SkipWithError("the Guitar Pro 5 fixtures are absent");
        return;
    }
    for (auto _ : state) {
        auto result = ortle::core::read_gp5(bytes);
        if (!result) {
            state.SkipWithError("the Demo v5 fixture could not be read");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadGp5Demo);

}  // namespace
