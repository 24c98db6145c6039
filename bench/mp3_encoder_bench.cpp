// MP3 encoding of a stereo render as a multiple of real time (LAME, constant bit rate, quality
// 0), beside Debian's `lame` encoder on the same samples in the same run (its input the 16-bit
// WAV file of those samples, with the same bit rate and quality). The goal: within 1.5 times the
// command's time.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "programs.hpp"
#include "ortle/audio/render/mp3_encoder.hpp"
#include "ortle/audio/render/wav_writer.hpp"

namespace {

using namespace ortle::audio;
namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 44100;
constexpr double kSeconds = 30.0;

const std::vector<float>& material() {
    static const std::vector<float> samples = [] {
        const auto frames = static_cast<std::size_t>(kSeconds * kRate);
        std::vector<float> out(2 * frames);
        std::uint32_t noise = 11;
        for (std::size_t i = 0; i < frames; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / kRate;
            const double hiss = 0.02 * (static_cast<double>(noise) / 4294967296.0 - 0.5);
            out[2 * i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                            0.2 * std::sin(2 * std::numbers::pi * 2217 * t) + hiss);
            out[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 329.6 * t) + hiss);
        }
        return out;
    }();
    return samples;
}

void BM_EncodeMp3(benchmark::State& state) {
    const auto kbps = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        auto out = encode_mp3(material(), kRate, kbps, "Benchmark", "Tunvale");
        if (!out) {
            state.SkipWithError(out.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EncodeMp3)->Arg(192)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LameCommand(benchmark::State& state) {
    const auto kbps = static_cast<std::uint32_t>(state.range(0));
    const auto lame = ortle::base::testing::find_program("lame");
    if (!lame) {
        state.SkipWithError("lame is not installed");
        return;
    }
    const fs::path folder = fs::temp_directory_path();
    const std::string stem = "tunvale-bench-lame-" + std::to_string(::getpid());
    const fs::path wav = folder / (stem + ".wav");
    const fs::path out = folder / (stem + ".mp3");
    if (!write_wav_file(wav, kRate, 2, material(), WavFormat::pcm16)) {
        state.SkipWithError("the WAV file could not be written");
        return;
    }
    for (auto _ : state) {
        if (ortle::base::testing::run_program(*lame, {"--quiet", "--cbr", "-b", std::to_string(kbps), "-q", "0", wav,
                                                      out}) != 0) {
            state.SkipWithError("lame failed");
            break;
        }
    }
    std::error_code ignored;
    fs::remove(wav, ignored);
    fs::remove(out, ignored);
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LameCommand)->Arg(192)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
