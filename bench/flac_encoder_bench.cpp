// FLAC encoding of a stereo render as a multiple of real time, beside Debian's `flac` encoder on
// the same samples in the same run (its input the 16- or 24-bit WAV file of those samples; its
// default level 5, as ours, once plain and once verifying as ours does). The goal: within 1.5
// times the command's time.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "programs.hpp"
#include "ortle/audio/render/flac_encoder.hpp"
#include "ortle/audio/render/wav_writer.hpp"

namespace {

using namespace ortle::audio;
namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 44100;
constexpr double kSeconds = 30.0;

// Half a minute of two chords a tenth of a second apart with a little noise, as a mix might hold.
const std::vector<float>& material() {
    static const std::vector<float> samples = [] {
        const auto frames = static_cast<std::size_t>(kSeconds * kRate);
        std::vector<float> out(2 * frames);
        std::uint32_t noise = 7;
        for (std::size_t i = 0; i < frames; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / kRate;
            const double hiss = 0.01 * (static_cast<double>(noise) / 4294967296.0 - 0.5);
            out[2 * i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                            0.2 * std::sin(2 * std::numbers::pi * 277.2 * t) + hiss);
            out[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 329.6 * t + 0.1) + hiss);
        }
        return out;
    }();
    return samples;
}

void BM_EncodeFlac(benchmark::State& state) {
    const auto bits = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        auto out = encode_flac_stereo(material(), kRate, bits);
        if (!out) {
            state.SkipWithError(out.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EncodeFlac)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

void run_flac_command(benchmark::State& state, bool verify) {
    const auto bits = static_cast<std::uint32_t>(state.range(0));
    const auto flac = ortle::base::testing::find_program("flac");
    if (!flac) {
        state.SkipWithError("flac is not installed");
        return;
    }
    const fs::path folder = fs::temp_directory_path();
    const std::string stem = "tunvale-bench-flac-" + std::to_string(::getpid());
    const fs::path wav = folder / (stem + ".wav");
    const fs::path out = folder / (stem + ".flac");
    if (!write_wav_file(wav, kRate, 2, material(), bits == 16 ? WavFormat::pcm16 : WavFormat::pcm24)) {
        state.SkipWithError("the WAV file could not be written");
        return;
    }
    std::vector<fs::path> arguments = {"-s", "-f", "-o", out, wav};
    if (verify) arguments.insert(arguments.begin(), "-V");
    for (auto _ : state) {
        if (ortle::base::testing::run_program(*flac, arguments) != 0) {
            state.SkipWithError("flac failed");
            break;
        }
    }
    std::error_code ignored;
    fs::remove(wav, ignored);
    fs::remove(out, ignored);
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FlacCommand(benchmark::State& state) { run_flac_command(state, false); }
BENCHMARK(BM_FlacCommand)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlacCommandVerifying(benchmark::State& state) { run_flac_command(state, true); }
BENCHMARK(BM_FlacCommandVerifying)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
