// WAV bytes from a media folder, a take or an import: any bytes are either refused with one of
// the reader's sentences or give whole frames of samples no larger than the bytes allow.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/audio/record/wav_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    const auto wav = audio::read_wav(std::span(data, size));
    if (!wav) {
        const std::string& e = wav.error();
        fuzz::check(e == "not a WAV file" || e == "WAV has no format chunk" || e == "WAV has no data" ||
                    e.rfind("unsupported WAV sample format (", 0) == 0);
        return 0;
    }
    fuzz::check(wav->channels >= 1);
    fuzz::check(wav->samples.size() % wav->channels == 0);
    fuzz::check(wav->samples.size() * 2 <= size);  // at least two bytes a sample
    fuzz::check(audio::wav_frame_count(*wav) * wav->channels == wav->samples.size());
    // A mono float file written from what was read reads back bit for bit.
    if (wav->channels == 1) {
        const auto again = audio::read_wav(audio::mono_wav_bytes(wav->sample_rate, wav->samples));
        fuzz::check(again.has_value() && again->samples.size() == wav->samples.size());
        for (std::size_t i = 0; i < wav->samples.size(); ++i)
            fuzz::check(std::bit_cast<std::uint32_t>(again->samples[i]) == std::bit_cast<std::uint32_t>(wav->samples[i]));
    }
    return 0;
}
