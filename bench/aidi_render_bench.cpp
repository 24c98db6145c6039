// The AI DI render of a 5-minute track (eleven segments) wholly from the disk cache, timed beside
// the DI render of the same track through a sampler (the offline engine at 48 kHz); the cached
// render is meant to take at most a quarter of the DI render's time. And the two digests of a
// full 30 s segment's conditioning WAV (5,760,044 bytes), Base64 and SHA-256, beside `base64
// -w0` and `sha256sum` on the same bytes, which they are meant to take at most 1.5 times as long
// as (the programs' times include their start).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aidi/track_render.hpp"
#include "large_song.hpp"
#include "ortle/aidi/notes.hpp"
#include "ortle/aidi/render.hpp"
#include "ortle/aidi/render_cache.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/base64.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/core/song/render.hpp"
#include "ortle/sampler/profile/profile_sampler.hpp"

namespace {

using namespace ortle;
namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kBars = 150;  // 600 beats at 120 BPM: five minutes

struct Scratch {
    Scratch() {
        path = fs::temp_directory_path() / ("tunvale_aidi_bench_" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// The benchmarks' song without its repeats and tempo changes: one 5-minute pass.
const core::Song& five_minutes() {
    static const core::Song song = [] {
        core::Song s = bench::large_song(kBars);
        for (core::Bar& bar : std::get<core::BarList>(s.bars).bars) {
            bar.flags = 0;
            bar.repeat_count = 0;
        }
        for (core::SongTrack& track : s.tracks) track.effect_changes.clear();
        s.tempo = 120;
        return s;
    }();
    return song;
}

// A DI sampler: one zone over a second of a 220 Hz sine.
fs::path profile() {
    static const fs::path path = [] {
        std::vector<float> sine(kRate);
        for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = 0.5f * static_cast<float>(std::sin(i * 220.0 * 2 * M_PI / kRate));
        const auto wav = audio::wav_bytes(kRate, 1, sine);
        std::ofstream(scratch().path / "sine.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        std::ofstream(scratch().path / "di.sfz") << "<region> sample=sine.wav\n";
        return scratch().path / "di.sfz";
    }();
    return path;
}

audio::Owned<audio::Instrument> di_sampler() {
    auto sampler = sampler::load_sampler(profile(), static_cast<float>(kRate));
    if (!sampler) throw std::runtime_error(sampler.error());
    return audio::Owned<audio::Instrument>(std::move(*sampler));
}

void BM_DiRender(benchmark::State& state) {
    std::size_t samples = 0;
    for (auto _ : state) {
        auto di = desktop::render_di_audio(five_minutes(), 0, di_sampler());
        if (!di) {
            state.SkipWithError(di.error().c_str());
            return;
        }
        samples = di->size();
        benchmark::DoNotOptimize(di->data());
    }
    state.counters["seconds"] = static_cast<double>(samples) / kRate;
}
BENCHMARK(BM_DiRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The DI audio, the request and a cache holding every segment of it (made once).
struct CachedTrack {
    std::vector<float> di;
    aidi::AidiRequest request;
    fs::path folder;
};

const CachedTrack& cached_track() {
    static const CachedTrack track = [] {
        CachedTrack t;
        auto di = desktop::render_di_audio(five_minutes(), 0, di_sampler());
        if (!di) throw std::runtime_error(di.error());
        t.di = std::move(*di);
        const core::RenderedSong events = core::render_song_events(five_minutes(), core::RenderOptions{});
        t.request = aidi::AidiRequest{"strat", "2.1", aidi::track_notes(five_minutes(), events, 0), "warm", 7};
        t.folder = scratch().path / "AI DI renders";
        for (const aidi::RenderSegment& s : aidi::render_segments(t.di.size())) {
            const std::span<const float> part(t.di.data() + s.start, s.end - s.start);
            const auto notes = aidi::song_track_notes(t.request.notes, double(s.start) / kRate, double(s.end) / kRate);
            const auto wav = audio::wav_bytes(kRate, 1, part);
            const std::string key = aidi::render_cache_key("strat", "2.1", std::string("warm"), 7, notes, wav);
            if (!aidi::store_cached_render(t.folder, key, wav, {"r", "strat", "2.1", std::string("warm"), true}))
                throw std::runtime_error("the cache could not be written");
        }
        return t;
    }();
    return track;
}

void BM_CachedRender(benchmark::State& state) {
    const CachedTrack& track = cached_track();
    for (auto _ : state) {
        aidi::AidiRenderResult result = aidi::aidi_render_cached(nullptr, track.folder, track.request, track.di);
        if (result.failure) {
            state.SkipWithError(result.failure->c_str());
            return;
        }
        benchmark::DoNotOptimize(result.audio.data());
        state.counters["pieces"] = static_cast<double>(result.pieces);
    }
}
BENCHMARK(BM_CachedRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A full segment's conditioning WAV, in memory and in a file for the programs.
const std::vector<std::uint8_t>& segment_wav() {
    static const std::vector<std::uint8_t> wav = [] {
        std::vector<float> x(aidi::RENDER_SEGMENT_SAMPLES);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(i * 0.01)) * 0.5f;
        auto bytes = audio::wav_bytes(kRate, 1, x);
        std::ofstream(scratch().path / "segment.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }();
    return wav;
}

void BM_Base64Segment(benchmark::State& state) {
    const auto& wav = segment_wav();
    for (auto _ : state) {
        std::string text = base::base64_text(wav);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wav.size()));
}
BENCHMARK(BM_Base64Segment)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256Segment(benchmark::State& state) {
    const auto& wav = segment_wav();
    for (auto _ : state) {
        std::string digest = base::sha256_hex(wav);
        benchmark::DoNotOptimize(digest.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wav.size()));
}
BENCHMARK(BM_Sha256Segment)->Unit(benchmark::kMillisecond)->UseRealTime();

void run_program(benchmark::State& state, const std::string& program) {
    (void)segment_wav();
    const std::string command = program + " '" + (scratch().path / "segment.wav").string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError((program + " failed").c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * segment_wav().size()));
}

void BM_Base64Program(benchmark::State& state) { run_program(state, "base64 -w0"); }
BENCHMARK(BM_Base64Program)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumProgram(benchmark::State& state) { run_program(state, "sha256sum"); }
BENCHMARK(BM_Sha256sumProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
