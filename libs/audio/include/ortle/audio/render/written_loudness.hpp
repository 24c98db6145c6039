#pragma once
// The loudness and true peak of an exported file as a reader of that file hears it: the file's
// own samples decoded piece by piece (WAV from the file, FLAC and MP3 from their encoded bytes)
// and pushed through a loudness meter, so that memory stays bounded by a piece whatever the
// length. An MP3's decoded audio differs from what went into the encoder, a 16-bit file's by its
// dither: these are the figures the file itself measures.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "ortle/audio/dsp/loudness.hpp"
#include "ortle/audio/render/wav_writer.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

// A WAV file on disk (any layout read_wav reads); its first two channels, or its one channel on
// both sides. The sentences of scan_wav, or the system's text.
base::Result<LoudnessReadings> measure_wav_file(const std::filesystem::path& path);

// What the WAV file write_wav_pieces writes for the interleaved samples measures (the figures
// of measure_wav_file on it), from the same bytes encoded again in memory piece by piece: it can
// run beside the writing.
LoudnessReadings measure_wav_encoding(std::span<const float> samples, std::uint32_t sample_rate,
                                      std::uint16_t channels, WavFormat format);

// measure_wav_encoding fed piece by piece (an export measuring its mix while it renders): the
// interleaved samples of each push (whole frames) encoded after those of the pushes before, the
// dither running on, decoded and metered; the same figures as measure_wav_encoding of all of
// them at once.
class WavEncodingMeter {
public:
    WavEncodingMeter(std::uint32_t sample_rate, std::uint16_t channels, WavFormat format, std::uint64_t frames_hint);
    ~WavEncodingMeter();
    WavEncodingMeter(WavEncodingMeter&&) noexcept;
    WavEncodingMeter& operator=(WavEncodingMeter&&) noexcept;
    WavEncodingMeter(const WavEncodingMeter&) = delete;
    WavEncodingMeter& operator=(const WavEncodingMeter&) = delete;

    void push(std::span<const float> samples);
    // The frames pushed so far.
    std::uint64_t frames() const;
    LoudnessReadings finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A FLAC stream in memory. "FLAC: " and the decoder's reason when it cannot be read.
base::Result<LoudnessReadings> measure_flac_bytes(std::span<const std::uint8_t> bytes);

// An MP3 stream in memory, decoded with libmpg123. "MP3: " and the decoder's reason when it
// cannot be read.
base::Result<LoudnessReadings> measure_mp3_bytes(std::span<const std::uint8_t> bytes);

}  // namespace ortle::audio
