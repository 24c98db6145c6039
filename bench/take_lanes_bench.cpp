// The audio lanes of an arrangement of 32 audio tracks of 10 clips each over 20 mono takes of
// 60 s at 44.1 kHz, built for a 48 kHz engine: cold (every take read and resampled into an empty
// cache) and warm (the cache already holds every take, as on every push after an edit), and one
// take loaded cold through the cache beside the same read and resample done directly.
// Goals: a warm build at most 1 % of a cold one; a cold load at most 1.3 × the direct read and
// resample.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arrange/take_lanes.hpp"
#include "effects/effect_catalog.hpp"
#include "ortle/audio/render/resample.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/audio/wav/take_cache.hpp"
#include "ortle/audio/wav/wav.hpp"

namespace {

using namespace ortle;
namespace fs = std::filesystem;

constexpr std::size_t kTracks = 32;
constexpr std::size_t kClips = 10;
constexpr std::size_t kTakes = 20;
constexpr std::uint32_t kFileRate = 44100;
constexpr std::uint32_t kEngineRate = 48000;
constexpr double kTakeSeconds = 60.0;

// The take files in a folder of their own, removed when the program ends.
struct Material {
    Material() {
        std::string pattern = (fs::temp_directory_path() / "take_lanes_bench.XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::temp_directory_path();
        std::vector<float> samples(static_cast<std::size_t>(kTakeSeconds * kFileRate));
        for (std::size_t k = 0; k < kTakes; ++k) {
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = 0.5f * static_cast<float>(std::sin(0.01 * static_cast<double>(i * (k + 1))));
            const std::vector<std::uint8_t> bytes = audio::wav_bytes(kFileRate, 1, samples);
            const std::string name = "take" + std::to_string(k) + ".wav";
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        project::Arrangement& a = arrangement;
        for (std::size_t t = 0; t < kTracks; ++t) {
            project::AudioTrack track;
            track.id = "a-" + std::to_string(t + 1);
            track.name = "Track " + std::to_string(t + 1);
            for (std::size_t k = 0; k < kTakes; ++k) {
                project::Take take;
                take.id = "take-" + std::to_string(t * kTakes + k + 1);
                take.file = "take" + std::to_string(k) + ".wav";
                take.length = kTakeSeconds;
                take.sample_rate = kFileRate;
                track.takes.push_back(take);
            }
            for (std::size_t c = 0; c < kClips; ++c) {
                project::AudioClip clip;
                clip.id = "clip-" + std::to_string(t * kClips + c + 1);
                clip.take = track.takes[(t + c) % kTakes].id;
                clip.start = 6.0 * static_cast<double>(c);
                clip.offset = 1.0;
                clip.length = 5.0;
                track.clips.push_back(clip);
            }
            a.audio_tracks.push_back(std::move(track));
        }
    }
    ~Material() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    fs::path folder;
    project::Arrangement arrangement;
    std::vector<desktop::EffectInfo> catalogue = desktop::builtin_effect_catalog();
};

Material& material() {
    static Material m;
    return m;
}

desktop::AudioLanePlan build(audio::TakeAudioCache& cache) {
    Material& m = material();
    return desktop::audio_lanes_for_engine(m.arrangement, {}, m.folder, kEngineRate, cache, {}, m.catalogue);
}

void BM_ColdBuild(benchmark::State& state) {
    (void)material();  // the files are written before the timing starts
    for (auto _ : state) {
        audio::TakeAudioCache cache;
        benchmark::DoNotOptimize(build(cache));
    }
}
BENCHMARK(BM_ColdBuild)->Unit(benchmark::kMillisecond);

void BM_WarmBuild(benchmark::State& state) {
    audio::TakeAudioCache cache;
    (void)build(cache);
    for (auto _ : state) benchmark::DoNotOptimize(build(cache));
}
BENCHMARK(BM_WarmBuild)->Unit(benchmark::kMillisecond);

void BM_ColdLoad(benchmark::State& state) {
    const fs::path file = material().folder / "take0.wav";
    for (auto _ : state) {
        audio::TakeAudioCache cache;
        benchmark::DoNotOptimize(audio::load_take_audio(cache, file, kEngineRate));
    }
}
BENCHMARK(BM_ColdLoad)->Unit(benchmark::kMillisecond);

void BM_ReadAndResample(benchmark::State& state) {
    const std::string file = (material().folder / "take0.wav").string();
    for (auto _ : state) {
        auto audio = audio::read_take_audio(file);
        benchmark::DoNotOptimize(audio::resample_to(audio->samples, audio->sample_rate, kEngineRate));
    }
}
BENCHMARK(BM_ReadAndResample)->Unit(benchmark::kMillisecond);

}  // namespace
