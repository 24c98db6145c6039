// Layer audio from bytes: any bytes go through the audio formats' readers (WAV, AIFF, FLAC, Ogg
// Vorbis) as the plug-in opens them; a sample that loads keeps its promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_check.hpp"
#include "layer_samples.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    juce::String error;
    const auto reader = fernhollow::openSampleBytes(data, size, "fuzz", error);
    if (reader == nullptr) {
        ortle::fuzz::check(error == "unreadable audio: fuzz");
        return 0;
    }
    // A few hundred bytes of FLAC can rightly claim two minutes at the highest rate; loading that
    // much is bounded but takes minutes under the sanitizers, so such inputs are left out here (the
    // unit tests load long samples). A WAV file's claim is bounded by its bytes, so WAV stays in.
    if (reader->getFormatName() != "WAV file" && reader->lengthInSamples > (std::int64_t{1} << 21)) return 0;
    const fernhollow::SamplePtr sample = fernhollow::sampleFromReader(*reader, "fuzz", "fuzz.wav", error);
    if (sample == nullptr) {
        ortle::fuzz::check(error.isNotEmpty());
        return 0;
    }
    const auto frames = sample->frames();
    ortle::fuzz::check(frames >= 2 && sample->sampleRate >= 1000.0 &&
                       frames <= static_cast<int64_t>(sample->sampleRate * 120.0));
    ortle::fuzz::check(sample->numChannels == 1 ? sample->channel1.empty()
                                                : static_cast<int64_t>(sample->channel1.size()) == frames);
    ortle::fuzz::check(sample->detected == -1.0f || (sample->detected >= 0.0f && sample->detected <= 127.0f));
    ortle::fuzz::check(sample->embedded.getSize() <= fernhollow::gyre::max_embedded_bytes);
    return 0;
}
