// WAV files come from anywhere on disk: the reader must never read past the buffer or trust a
// chunk's declared size, must give whole frames of at least one channel, no more samples than
// the bytes hold, and audio that the float writer writes and the reader reads back bit for bit.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/audio/wav/wav.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::fuzz::check;
    using namespace ortle::audio;
    // A copy of exactly the input's length, so that a read past its end is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto audio = read_wav(bytes);
    if (!audio) {
        check(!audio.error().empty());
        return 0;
    }
    check(audio->channels >= 1);
    check(audio->samples.size() % audio->channels == 0);
    check(audio->samples.size() * 2 <= size);
    check(wav_frame_count(*audio) * audio->channels == audio->samples.size());

    const std::vector<std::uint8_t> written = wav_bytes(audio->sample_rate, audio->channels, audio->samples);
    check(written.size() == 44 + audio->samples.size() * 4);
    auto back = read_wav(written);
    check(back.has_value());
    check(back->sample_rate == audio->sample_rate && back->channels == audio->channels);
    check(back->samples.size() == audio->samples.size());
    check(audio->samples.empty() ||
          std::memcmp(back->samples.data(), audio->samples.data(), audio->samples.size() * sizeof(float)) == 0);
    const std::vector<float> mono = mix_to_mono(audio->samples, audio->channels);
    check(mono.size() == wav_frame_count(*audio));
    return 0;
}
