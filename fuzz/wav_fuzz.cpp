// WAV files come from anywhere on disk: the reader must never read past the buffer or trust a
// chunk's declared size, must give whole frames of at least one channel, no more samples than
// the bytes hold, and audio that the float writer writes and the reader reads back bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_check.hpp"
#include "memory_file.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/audio/wav/wav.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::fuzz::check;
    using namespace ortle::audio;
    // A copy of exactly the input's length, so that a read past its end is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto audio = read_wav(bytes);
    // The same bytes as a file, read a piece at a time, give the same audio or the same refusal.
    ortle::fuzz::MemoryFile file("wav", data, size);
    if (file.ok()) {
        auto reader = WavFileReader::open(file.path());
        check(reader.has_value() == audio.has_value());
        if (reader && audio) {
            std::vector<float> all, piece(std::size_t{audio->channels} * 3);
            for (auto got = reader->read(piece); got && *got > 0; got = reader->read(piece))
                all.insert(all.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*got * audio->channels));
            check(all.size() == audio->samples.size());
            check(all.empty() || std::memcmp(all.data(), audio->samples.data(), all.size() * sizeof(float)) == 0);
        } else if (!reader && !audio) {
            check(reader.error() == file.path() + ": " + audio.error());
        }
    }
    if (!audio) {
        check(!audio.error().empty());
        return 0;
    }
    check(audio->channels >= 1);
    check(audio->samples.size() % audio->channels == 0);
    check(audio->samples.size() * 2 <= size);
    check(wav_frame_count(*audio) * audio->channels == audio->samples.size());

    const std::vector<std::uint8_t> written = wav_bytes(audio->sample_rate, audio->channels, audio->samples);
    check(written.size() == kFloatWavHeaderBytes + audio->samples.size() * 4);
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
