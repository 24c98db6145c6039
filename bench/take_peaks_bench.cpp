// The waveform outlines as sample_peaks and take_peaks draw them: 10 minutes of stereo 32-bit
// float audio at 48 kHz, in 512 buckets and at 100 buckets a second, read from the file each
// time (page cache warm).
// "ms_per_audio_minute" is the time per minute of audio (the goal is under 50).
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ortle/audio/record/take_peaks.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ortle::audio;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kFrames = 600ull * kRate;

// Appends the low width bytes of v, lowest first, as WAV files store numbers: 48,000 (0xBB80) with
// width 4 gives 80 BB 00 00.
void put(std::vector<std::uint8_t>& b, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

fs::path stereo_file() {
    const fs::path folder = fs::temp_directory_path() / "tunvale_bench_take_peaks";
    fs::create_directories(folder);
    const fs::path path = folder / "ten minutes.wav";
    // A file left by an earlier run is used as it is, so a change to the contents written below
    // takes effect only once the old file is deleted.
    if (fs::exists(path)) return path;
    std::vector<std::uint8_t> bytes;
    const std::uint32_t data = static_cast<std::uint32_t>(kFrames * 2 * 4);
    for (const char* t : {"RIFF"}) bytes.insert(bytes.end(), t, t + 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make up the 36.
    put(bytes, data + 36, 4);
    for (const char* t : {"WAVEfmt "}) bytes.insert(bytes.end(), t, t + 8);
    put(bytes, 16, 4);
    // Format 3 is IEEE float. Two channels of 4 bytes make the 8-byte frame that the byte rate and
    // block size below rely on.
    put(bytes, 3, 2);
    put(bytes, 2, 2);
    put(bytes, kRate, 4);
    put(bytes, kRate * 8, 4);
    put(bytes, 8, 2);
    put(bytes, 32, 2);
    for (const char* t : {"data"}) bytes.insert(bytes.end(), t, t + 4);
    put(bytes, data, 4);
    bytes.reserve(bytes.size() + data);
    for (std::uint64_t f = 0; f < kFrames; ++f) {
        // The remainder restarts the phase every second and keeps the sine's argument below 629,
        // so float precision does not fade over the ten minutes.
        const float s = 0.5f * std::sin(static_cast<float>(f % 48000) * 0.0130899694f);
        put(bytes, std::bit_cast<std::uint32_t>(s), 4);
        put(bytes, std::bit_cast<std::uint32_t>(-s), 4);
    }
    // The stream is a temporary that closes at the end of this statement, so the write is over
    // before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

void BM_SamplePeaksTenMinutesStereo(benchmark::State& state) {
    const fs::path file = stereo_file();
    for (auto _ : state) {
        auto peaks = file_peak_buckets(file.parent_path(), file.filename().string(), 512);
        if (!peaks) state.SkipWithError(peaks.error().c_str());
        benchmark::DoNotOptimize(peaks);
    }
    // Ten minutes over 1000, inverted, turns seconds per iteration into milliseconds per minute:
    // at 0.2 s, 0.01 / 0.2 = 0.05, which inverts to 20.
    state.counters["ms_per_audio_minute"] =
        benchmark::Counter(10.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SamplePeaksTenMinutesStereo)->Unit(benchmark::kMillisecond);

// The same file as a take's outline at 100 buckets a second (60,000 buckets).
void BM_TakePeaksTenMinutesStereo(benchmark::State& state) {
    const fs::path file = stereo_file();
    for (auto _ : state) {
        // A bucket covers 480 frames here, against 56,250 when the same file is cut into 512
        // buckets.
        auto peaks = take_peak_buckets(file.parent_path(), "take-1", file.filename().string(), 100);
        if (!peaks) state.SkipWithError(peaks.error().c_str());
        benchmark::DoNotOptimize(peaks);
    }
    state.counters["ms_per_audio_minute"] =
        benchmark::Counter(10.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TakePeaksTenMinutesStereo)->Unit(benchmark::kMillisecond);

}  // namespace
