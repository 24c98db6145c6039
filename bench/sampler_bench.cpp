// The sampled instruments, one 64-frame block at 48 kHz each: a sample instrument with all 32
// voices sounding (a looping, filtered stereo sample), a profile sampler with its 48 voices, a
// kit of 16 pads all struck, and, timed in the same run, the SoundFont instrument (Debian's
// FluidR3_GM.sf2, a sustained string patch) playing the same 32 notes as the sample instrument.
// "rt%" is the block's share of its 1333 µs of real time: the goal is at most 5 for each sampled
// instrument, and the sample instrument no slower than the SoundFont.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <vector>

#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/sampler/instrument/sample_instrument.hpp"
#include "ortle/sampler/kit/drum_kit.hpp"
#include "ortle/sampler/profile/profile_sampler.hpp"

namespace {

using namespace ortle;
constexpr std::size_t kBlock = 64;
constexpr std::uint32_t kRate = 48000;
constexpr double kBlockSeconds = double(kBlock) / kRate;

// Two seconds of a decaying tone: mono for the profile sampler, stereo for the others.
std::vector<float> tone(std::uint16_t channels, double seconds = 2.0) {
    const std::size_t frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> s(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::uint16_t c = 0; c < channels; ++c)
            s[i * channels + c] = static_cast<float>(0.5 * std::exp(-double(i) / kRate) *
                                                     std::sin(2 * std::numbers::pi * (220.0 + 3 * c) * double(i) / kRate));
    return s;
}

// Renders block after block; every 2048 blocks (2.7 s) `strike` plays the notes again, so that
// voices whose samples ran out sound again (its cost is part of the figure).
template <class Strike>
void run(benchmark::State& state, audio::Instrument& instrument, Strike&& strike) {
    std::vector<float> left(kBlock), right(kBlock);
    std::size_t block = 0;
    strike();
    for (auto _ : state) {
        if (++block % 2048 == 0) {
            instrument.all_notes_off(true);
            strike();
        }
        instrument.render(left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.counters["rt%"] = benchmark::Counter(kBlockSeconds / 100.0,
                                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 32 notes two semitones apart from key 40.
template <class Play>
void thirty_two_notes(Play&& play) {
    for (int n = 0; n < 32; ++n) play(static_cast<std::uint8_t>(40 + 2 * n % 60));
}

void BM_SampleInstrument32Voices(benchmark::State& state) {
    auto samples = std::make_shared<sampler::ZoneSamples>();
    samples->samples = tone(2);
    samples->channels = 2;
    samples->sample_rate = 44100;
    sampler::SampleInstrument instrument(samples, {{"loop", 1}, {"loopStart", 0.2f}, {"cutoff", 4000}, {"resonance", 0.4f}},
                                         kRate);
    run(state, instrument, [&] { thirty_two_notes([&](std::uint8_t key) { instrument.handle_midi(0, 0x90, key, 100); }); });
}
BENCHMARK(BM_SampleInstrument32Voices);

void BM_SoundFont32Notes(benchmark::State& state) {
    auto font = audio::load_soundfont("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (!font) {
        state.SkipWithError("FluidR3_GM.sf2 is not installed (fluid-soundfont-gm)");
        return;
    }
    auto instrument = audio::new_soundfont_instrument(*font, nullptr, kRate);
    if (!instrument) {
        state.SkipWithError(instrument.error().c_str());
        return;
    }
    (*instrument)->handle_midi(0, 0xC0, 48, 0);  // string ensemble: sustained notes
    run(state, **instrument,
        [&] { thirty_two_notes([&](std::uint8_t key) { (*instrument)->handle_midi(0, 0x90, key, 100); }); });
}
BENCHMARK(BM_SoundFont32Notes);

void BM_ProfileSampler48Voices(benchmark::State& state) {
    std::vector<sampler::SamplerRegion> regions;
    const auto samples = std::make_shared<const std::vector<float>>(tone(1, 20.0));
    for (std::uint8_t k = 0; k < 8; ++k) {
        sampler::SamplerRegion r;
        r.zone = sampler::SampleZone{"n.wav", float(k * 16 + 8), std::uint8_t(k % 6), std::uint8_t(k * 16),
                                     std::uint8_t(k * 16 + 15), 1, 127, 1};
        r.samples = samples;
        r.sample_rate = 44100;
        regions.push_back(std::move(r));
    }
    sampler::ProfileSampler instrument(std::move(regions), kRate);
    run(state, instrument, [&] {
        for (int n = 0; n < 48; ++n)
            instrument.handle_midi(static_cast<std::uint8_t>(n % 16), 0x90, static_cast<std::uint8_t>(30 + n), 100);
    });
}
BENCHMARK(BM_ProfileSampler48Voices);

void BM_Kit16Pads(benchmark::State& state) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "sampler_bench_pad.wav";
    const auto bytes = audio::wav_bytes(44100, 2, tone(2, 20.0));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::vector<project::KitPad> pads;
    for (std::uint8_t k = 0; k < 16; ++k) pads.push_back(project::KitPad{std::uint8_t(36 + k), file.string(), {}, -6.0f, 0.3f, 0});
    sampler::KitLoad kit = sampler::load_instrument(pads, kRate, [](const std::string& f) -> base::Result<std::filesystem::path> { return std::filesystem::path(f); });
    std::filesystem::remove(file);
    run(state, *kit.kit, [&] {
        for (std::uint8_t k = 0; k < 16; ++k) kit.kit->handle_midi(9, 0x90, std::uint8_t(36 + k), 110);
    });
}
BENCHMARK(BM_Kit16Pads);

}  // namespace
