// Building takes from a spool: a 10-minute stereo spool at 48 kHz in 256-frame blocks, with the
// transport playing throughout. "realtime" is how many times faster than the recording lasted
// (the goal is 100 or more). Cutting alone maps every input frame to the song; the whole build
// also copies the samples into two WAV files. And one 20 ms drain of the spool thread at 32
// channels, into the spool files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "ortle/audio/record/spool.hpp"
#include "ortle/audio/record/take_build.hpp"
#include "ortle/audio/record/take_recording.hpp"

namespace {

using namespace ortle::audio;
namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kBlock = 256;
constexpr double kSeconds = 600.0;

fs::path bench_folder(const char* name) {
    fs::path folder = fs::temp_directory_path() / (std::string("tunvale_bench_") + name);
    fs::create_directories(folder);
    return folder;
}

// Marks of a recording without gaps: 600 s × 48,000 / 256 gives exactly 112,500 blocks, or
// 28,800,000 frames. Each block gets a block mark and a clock mark with the same frame and time.
struct TenMinutes {
    TenMinutes() {
        const std::uint64_t blocks_count = static_cast<std::uint64_t>(kSeconds * kRate) / kBlock;
        for (std::uint64_t b = 0; b < blocks_count; ++b) {
            const std::uint64_t frame = b * kBlock;
            // Multiplying before dividing keeps the rounding under 1 ns in each mark, with no
            // build-up from block to block; the largest product, about 2.9e16, fits in 64 bits.
            // Block 1 starts at frame 256, 5,333,333 ns after block 0.
            const std::uint64_t ns = 5'000'000'000 + frame * 1'000'000'000 / kRate;
            blocks.push_back({frame, ns});
            clocks.push_back({frame, ns, static_cast<double>(frame) / kRate});
        }
        frames = blocks_count * kBlock;
    }
    std::vector<BlockMark> blocks;
    std::vector<ClockMark> clocks;
    std::uint64_t frames = 0;
};

void cut_ten_minutes(benchmark::State& state) {
    const TenMinutes spool;
    for (auto _ : state) {
        auto segments = split_take_segments(spool.clocks, spool.blocks, kRate, 0.005, spool.frames);
        benchmark::DoNotOptimize(segments);
    }
    // 600 divided by the CPU seconds of one iteration: 3 s would give 200.
    state.counters["realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(cut_ten_minutes)->Unit(benchmark::kMillisecond)->Iterations(3);

void build_ten_minutes(benchmark::State& state) {
    const TenMinutes marks;
    const fs::path folder = bench_folder("take_build");
    auto writer = create_spool_files(folder, std::vector<std::uint16_t>{0, 1}, kRate);
    if (!writer) {
        state.SkipWithError(writer.error().c_str());
        return;
    }
    // Copied out first, because the writer is moved from below while finish_take still needs the
    // entry.
    const SpoolEntry entry = writer->entry;
    {
        std::vector<float> chunk(2 * 48000);
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<float>(i % 1000) * 0.001f;
        // The chunk is one second of two channels, 96,000 floats, written 600 times; min shortens
        // the last write when the length is not a whole number of seconds.
        for (std::uint64_t done = 0; done < marks.frames; done += 48000) {
            const std::uint64_t n = std::min<std::uint64_t>(48000, marks.frames - done);
            (void)writer->samples.write(std::as_bytes(std::span(chunk.data(), 2 * n)));
        }
        // Moving the writer into a local ends that local's life at the closing brace, before
        // finish_take works on the files.
        const SpoolWriter closed = std::move(*writer);
    }
    for (auto _ : state) {
        auto takes = finish_take(entry, marks.blocks, marks.clocks, 0.005, folder / "takes");
        // The marks have no gap, so one take is expected; any other number means the timing is not
        // that of the intended build.
        if (!takes || takes->size() != 1) state.SkipWithError("no take");
    }
    state.counters["realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(build_ten_minutes)->Unit(benchmark::kMillisecond)->Iterations(2);

void drain_32_channels(benchmark::State& state) {
    constexpr std::uint64_t kChannels = 32;
    // 960 frames, exactly 15 blocks of 64. With a rate that does not divide evenly, the fill loop
    // would put in less than 20 ms.
    constexpr std::uint64_t kFrames = kRate / 50;  // 20 ms
    const fs::path folder = bench_folder("drain");
    std::vector<std::uint16_t> channels(kChannels);
    for (std::uint16_t c = 0; c < kChannels; ++c) channels[c] = c;
    auto writer = create_spool_files(folder, channels, kRate);
    auto samples = *SpscRing<float>::make(kCaptureRingCapacity);
    auto blocks = *SpscRing<BlockMark>::make(kMarkRingCapacity);
    auto clocks = *SpscRing<ClockMark>::make(kMarkRingCapacity);
    // The consumer ends go to the drain; the producer ends stay behind in samples, blocks and
    // clocks for the loop to fill.
    CaptureConsumers rings{std::move(samples.consumer), std::move(blocks.consumer), std::move(clocks.consumer)};
    SpoolDrain drain;
    drain.scratch.reserve(65536);
    std::uint64_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // frame runs on across iterations, so the marks keep rising as in one long recording. Each
        // untimed fill offers 15 marks of each kind and 960 × 32 = 30,720 samples.
        for (std::uint64_t b = 0; b < kFrames / 64; ++b, frame += 64) {
            (void)blocks.producer.push(BlockMark{frame, frame * 20833});
            (void)clocks.producer.push(ClockMark{frame, frame * 20833, 0.0});
            for (std::uint64_t i = 0; i < 64 * kChannels; ++i) (void)samples.producer.push(0.25f);
        }
        // The marks kept in memory grow with the take; a long take's drain works the same.
        drain.take.block_marks.clear();
        drain.take.clock_marks.clear();
        state.ResumeTiming();
        drain_spool(drain, rings, &*writer);
    }
    // Inverted, this is the share of the 20 ms period that one drain uses: for a drain of 1 ms,
    // 0.020 / 0.001 = 20, which inverts to 0.05.
    state.counters["budget"] = benchmark::Counter(0.020, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    // The entry is copied before the writer is moved, and the writer is destroyed in the block
    // below before the files are removed.
    const SpoolEntry entry = writer->entry;
    { const SpoolWriter closed = std::move(*writer); }
    remove_spool_files(entry);
}
BENCHMARK(drain_32_channels)->Unit(benchmark::kMicrosecond);

}  // namespace
