// A take for an instrument is any WAV file the user picks: decoded, its first samples analysed
// as the instrument commands and the hit finder do. The notes lie inside the buffer in order,
// hits inside it too, layers below the count asked for, attack classes 0 to 2.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/sampler/analysis/sample_analysis.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::fuzz::check;
    using namespace ortle::sampler;
    auto take = ortle::audio::load_wav_samples(std::span(data, size));
    if (!take) {
        check(!take.error().empty());
        return 0;
    }
    // The pitch search costs the window times its longest period: a few thousand samples show
    // every path without making one input take seconds.
    const std::size_t n = std::min<std::size_t>(take->samples.size(), 4096);
    const std::span<const float> x(take->samples.data(), n);
    const float rate = static_cast<float>(take->sample_rate);

    const auto notes = analyze_take_notes(x, rate, kInstrumentAnalysis);
    std::vector<float> peaks;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        check(notes[i].start <= notes[i].end && notes[i].end <= n);
        if (i > 0) check(notes[i - 1].start < notes[i].start);
        peaks.push_back(notes[i].peak);
    }
    for (const std::size_t layers : {std::size_t{2}, std::size_t{4}})
        for (const std::size_t layer : assign_layers(peaks, layers)) check(layer < layers);

    const auto hits = audio_to_notes(x, rate);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        check(hits[i].position <= n);
        check(classify_attack(x.subspan(std::min<std::size_t>(hits[i].position, n)), rate) <= 2);
    }
    (void)analyze_take_notes(x, rate, audio_to_midi_analysis(x));
    return 0;
}
