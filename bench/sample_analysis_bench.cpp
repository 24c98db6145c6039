// Sample analysis on a 60 s take at 48 kHz holding 120 plucked notes (one every 0.5 s, decaying
// sines with two overtones across two octaves): the note finder with the instrument settings and
// the hit finder. The goal for each is at most 2 % of the audio's duration, that is an
// "audio_per_second" counter of at least 50. Beside them, build_instrument's time for four 10 s
// takes of 20 notes each (analysis, one sample file per note and the profile, into a scratch
// folder): the time a window waits for the synchronous command.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/instruments/user_instruments.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/sampler/analysis/sample_analysis.hpp"

namespace {

using namespace ortle;
namespace fs = std::filesystem;

constexpr float kRate = 48000;

std::vector<float> plucks(std::size_t notes, double every, int first_key) {
    const std::size_t step = static_cast<std::size_t>(every * kRate);
    // 0.1 s of silence first: the note finder needs frames before a note to see it rise.
    const std::size_t lead = static_cast<std::size_t>(0.1 * kRate);
    std::vector<float> out(lead + notes * step, 0.0f);
    for (std::size_t n = 0; n < notes; ++n) {
        const double hz = 440.0 * std::pow(2.0, (first_key + static_cast<int>(n % 24) - 69) / 12.0);
        const float level = n % 2 ? 0.8f : 0.2f;
        for (std::size_t i = 0; i < step * 9 / 10; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double w = 2.0 * 3.141592653589793 * hz * t;
            const double s = std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w);
            out[lead + n * step + i] = static_cast<float>(level * std::exp(-4.0 * t) * s / 1.75);
        }
    }
    return out;
}

const std::vector<float>& minute_take() {
    static const std::vector<float> take = plucks(120, 0.5, 40);
    return take;
}

void BM_AnalyzeTakeNotes(benchmark::State& state) {
    const auto& x = minute_take();
    std::size_t found = 0;
    for (auto _ : state) {
        auto notes = sampler::analyze_take_notes(x, kRate, sampler::kInstrumentAnalysis);
        found = notes.size();
        benchmark::DoNotOptimize(notes.data());
    }
    if (found != 120) state.SkipWithError(("120 notes, but found " + std::to_string(found)).c_str());
    state.counters["audio_per_second"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnalyzeTakeNotes)->Unit(benchmark::kMillisecond);

void BM_AudioToNotes(benchmark::State& state) {
    const auto& x = minute_take();
    std::size_t found = 0;
    for (auto _ : state) {
        auto hits = sampler::audio_to_notes(x, kRate);
        found = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    if (found != 120) state.SkipWithError(("120 hits, but found " + std::to_string(found)).c_str());
    state.counters["audio_per_second"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AudioToNotes)->Unit(benchmark::kMillisecond);

void BM_BuildInstrument(benchmark::State& state) {
    char pattern[] = "/tmp/sample_analysis_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const fs::path scratch(pattern);
    std::vector<desktop::TakeSpec> takes;
    for (std::uint8_t s = 1; s <= 4; ++s) {
        const fs::path file = scratch / ("take" + std::to_string(s) + ".wav");
        const auto samples = plucks(20, 0.5, 28 + 5 * s);
        const auto bytes = audio::mono_wav_bytes(48000, samples);
        if (!base::write_file_safely(file, bytes)) state.SkipWithError("the takes could not be written");
        takes.push_back({file.string(), s});
    }
    fs::create_directories(scratch / "instruments");
    for (auto _ : state) {
        auto info = desktop::build_instrument(scratch / "instruments", "Bench Bass", takes, 2);
        if (!info) state.SkipWithError(info.error().c_str());
        else if (info->notes != 80) state.SkipWithError(("80 zones, but made " + std::to_string(info->notes)).c_str());
    }
    state.counters["audio_per_second"] = benchmark::Counter(40.0, benchmark::Counter::kIsIterationInvariantRate);
    std::error_code ec;
    fs::remove_all(scratch, ec);
}
BENCHMARK(BM_BuildInstrument)->Unit(benchmark::kMillisecond);

}  // namespace
