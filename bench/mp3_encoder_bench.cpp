// MP3 encoding of a stereo render as a multiple of real time (LAME, constant bit rate, quality
// 0), beside Debian's `lame` encoder on the same samples in the same run (its input the 16-bit
// WAV file of those samples, with the same bit rate and quality). The goal: within 1.5 times the
// command's time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "encoder_material.hpp"
#include "programs.hpp"
#include "ortle/audio/render/mp3_encoder.hpp"

namespace {

using namespace ortle::audio;

void BM_EncodeMp3(benchmark::State& state) {
    const auto kbps = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        auto out = encode_mp3(bench::encoder_material(), bench::kEncoderRate, kbps, "Benchmark", "Tunvale");
        if (!out) {
            state.SkipWithError(out.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
    bench::count_realtime(state, bench::kEncoderSeconds);
}
BENCHMARK(BM_EncodeMp3)->Arg(192)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LameCommand(benchmark::State& state) {
    const auto kbps = static_cast<std::uint32_t>(state.range(0));
    const auto lame = ortle::base::testing::find_program("lame");
    if (!lame) {
        state.SkipWithError("lame is not installed");
        return;
    }
    const bench::MaterialFiles files("lame", WavFormat::pcm16, ".mp3");
    if (!files.written) {
        state.SkipWithError("the WAV file could not be written");
        return;
    }
    for (auto _ : state) {
        if (ortle::base::testing::run_program(*lame, {"--quiet", "--cbr", "-b", std::to_string(kbps), "-q", "0",
                                                      files.input, files.output}) != 0) {
            state.SkipWithError("lame failed");
            break;
        }
    }
    bench::count_realtime(state, bench::kEncoderSeconds);
}
BENCHMARK(BM_LameCommand)->Arg(192)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
