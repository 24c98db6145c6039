// The input stream's capture callback per 64-frame block, monitored, metered and captured, at 2
// and 32 channels; "budget" is the share of the block's real-time budget at 48 kHz it takes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ortle/audio/engine/capture_callbacks.hpp"

namespace {

using namespace ortle::audio;

void capture_block(benchmark::State& state) {
    const auto channels = static_cast<std::uint64_t>(state.range(0));
    constexpr std::uint64_t kFrames = 64;
    auto input = *SpscRing<float>::make(262144);
    auto capture = *SpscRing<float>::make(4194304);
    auto marks = *SpscRing<BlockMark>::make(65536);
    auto shared = std::make_shared<InputShared>();
    shared->armed_channels.store(channels >= 64 ? ~0ull : (1ull << channels) - 1);
    shared->capturing.store(1);
    CaptureState capture_state{std::move(input.producer), std::move(capture.producer), std::move(marks.producer),
                               shared, channels, 0};
    std::vector<std::int32_t> block(kFrames * channels);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int32_t>(i * 2654435761u);
    std::uint64_t time = 0;
    for (auto _ : state) {
        capture_input_i32(capture_state, block.data(), block.size(), time += 1333333);
        // The consumers keep up, as the output callback and the spool do.
        input.consumer.advance(kFrames * channels);
        capture.consumer.advance(kFrames * channels);
        marks.consumer.advance(1);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
    // Seconds per block over the block's duration at 48 kHz.
    state.counters["budget"] = benchmark::Counter(static_cast<double>(kFrames) / 48000.0,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(capture_block)->Arg(2)->Arg(32);

}  // namespace
