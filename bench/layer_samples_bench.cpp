// Layer audio files: loading 120 s of stereo 48 kHz audio (decode, pitch, the embedded FLAC
// copy), and writing and reading a GYRE document that embeds six samples. Times in seconds.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "gyre_document.hpp"
#include "json_writer.hpp"
#include "layer_samples.hpp"

namespace {

using namespace fernhollow;

// 120 s of stereo 48 kHz 24-bit WAV: a decaying two-note tone with a little noise, so the FLAC
// copy stays under its cap and the pitch search has work to do.
const juce::File& longWav() {
    static const juce::File file = [] {
        const juce::File f = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                 .getNonexistentChildFile("layer_samples_bench", ".wav");
        auto stream = std::make_unique<juce::FileOutputStream>(f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 48000.0, 2, 24, {}, 0));
        (void)stream.release();
        constexpr int frames = 48000 * 120;
        juce::AudioBuffer<float> buffer(2, frames);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
        for (int i = 0; i < frames; ++i) {
            const double t = i / 48000.0;
            const double tone = 0.4 * std::sin(2 * M_PI * 220.0 * t) + 0.2 * std::sin(2 * M_PI * 330.0 * t);
            const float v = static_cast<float>(tone * std::exp(-std::fmod(t, 4.0)));
            buffer.setSample(0, i, v + noise(random));
            buffer.setSample(1, i, 0.8f * v + noise(random));
        }
        writer->writeFromAudioSampleBuffer(buffer, 0, frames);
        return f;
    }();
    return file;
}

void LoadLongStereoWav(benchmark::State& state) {
    const juce::File& file = longWav();
    for (auto _ : state) {
        juce::String error;
        const SamplePtr sample = loadSampleFile(file, error);
        if (sample == nullptr) {
            state.SkipWithError(error.toRawUTF8());
            break;
        }
        benchmark::DoNotOptimize(sample);
        state.counters["embedded_MiB"] = static_cast<double>(sample->embedded.getSize()) / 1048576.0;
    }
}
BENCHMARK(LoadLongStereoWav)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// Settings whose six layer samples (three sources, three impulses) each embed the long file.
const GyreSettings& sixSamples() {
    static const GyreSettings settings = [] {
        juce::String error;
        const SamplePtr sample = loadSampleFile(longWav(), error);
        GyreSettings s;
        for (size_t k = 0; k < 3; ++k) {
            s.source[k].kind = 1;
            s.source[k].from = 0;
            s.source[k].sample = sample;
            s.impulse[k].kind = 1;
            s.impulse[k].from = 0;
            s.impulse[k].sample = sample;
        }
        return s;
    }();
    return settings;
}

// The document as a ".gyre" file holds it.
juce::MemoryBlock documentText(const GyreSettings& settings) {
    juce::MemoryOutputStream out;
    writePresetDocument(settings)->writeTo(out, juce::XmlElement::TextFormat());
    return out.getMemoryBlock();
}

void WriteDocumentWithSixEmbeddedSamples(benchmark::State& state) {
    const GyreSettings& settings = sixSamples();
    for (auto _ : state) {
        const juce::MemoryBlock text = documentText(settings);
        state.counters["text_MiB"] = static_cast<double>(text.getSize()) / 1048576.0;
    }
}
BENCHMARK(WriteDocumentWithSixEmbeddedSamples)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void ReadDocumentWithSixEmbeddedSamples(benchmark::State& state) {
    const juce::MemoryBlock text = documentText(sixSamples());
    for (auto _ : state) {
        const auto element = parsePresetDocument(text.getData(), text.getSize());
        GyreSettings back;
        juce::StringArray warnings;
        if (element == nullptr || !readPresetDocument(*element, back, warnings) || back.impulse[2].sample == nullptr) {
            state.SkipWithError("the document did not read back");
            break;
        }
    }
}
BENCHMARK(ReadDocumentWithSixEmbeddedSamples)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
