// FLAC encoding of a stereo render as a multiple of real time, beside Debian's `flac` encoder on
// the same samples in the same run (its input the 16- or 24-bit WAV file of those samples; its
// default level 5, as ours, once plain and once verifying as ours does). The goal: within 1.5
// times the command's time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "encoder_material.hpp"
#include "programs.hpp"
#include "ortle/audio/render/flac_encoder.hpp"

namespace {

using namespace ortle::audio;

void BM_EncodeFlac(benchmark::State& state) {
    const auto bits = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        auto out = encode_flac_stereo(bench::encoder_material(), bench::kEncoderRate, bits);
        if (!out) {
            state.SkipWithError(out.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
    bench::count_realtime(state, bench::kEncoderSeconds);
}
BENCHMARK(BM_EncodeFlac)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

void run_flac_command(benchmark::State& state, bool verify) {
    const auto bits = static_cast<std::uint32_t>(state.range(0));
    const auto flac = ortle::base::testing::find_program("flac");
    if (!flac) {
        state.SkipWithError("flac is not installed");
        return;
    }
    const bench::MaterialFiles files("flac", bits == 16 ? WavFormat::pcm16 : WavFormat::pcm24, ".flac");
    if (!files.written) {
        state.SkipWithError("the WAV file could not be written");
        return;
    }
    std::vector<std::filesystem::path> arguments = {"--totally-silent", "-f", "-o", files.output, files.input};
    if (verify) arguments.insert(arguments.begin(), "-V");
    for (auto _ : state) {
        if (ortle::base::testing::run_program(*flac, arguments) != 0) {
            state.SkipWithError("flac failed");
            break;
        }
    }
    bench::count_realtime(state, bench::kEncoderSeconds);
}

void BM_FlacCommand(benchmark::State& state) { run_flac_command(state, false); }
BENCHMARK(BM_FlacCommand)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlacCommandVerifying(benchmark::State& state) { run_flac_command(state, true); }
BENCHMARK(BM_FlacCommandVerifying)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
