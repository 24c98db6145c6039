#pragma once
// Reading an audio file of a take, an import or an analysis from disk: the whole file through
// the WAV codec, kept to at most two channels; or a piece at a time, for readers that reduce the
// audio as it comes (the waveform outlines) and need no copy of all of it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

struct TakeAudio {
    std::vector<float> samples;  // interleaved
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 1;  // 1 or 2
    friend bool operator==(const TakeAudio&, const TakeAudio&) = default;
};

// The file's audio; a file of more than two channels keeps the first two of every frame.
// "Could not read {path}: {system error}" when the file cannot be read, "{path}: {reader's
// error}" when it is no readable WAV file.
base::Result<TakeAudio> read_take_audio(const std::string& path);

// A WAV file open for reading its frames in order.
class WavFileReader {
public:
    // Opens the file and walks its chunks; read_take_audio's sentences.
    static base::Result<WavFileReader> open(const std::string& path);
    WavFileReader(WavFileReader&& other) noexcept;
    WavFileReader& operator=(WavFileReader&& other) noexcept;
    WavFileReader(const WavFileReader&) = delete;
    WavFileReader& operator=(const WavFileReader&) = delete;
    ~WavFileReader();

    const WavLayout& layout() const { return layout_; }

    // Decodes the next whole frames (every channel) into `out`, as many as fit; how many frames
    // came, 0 once every frame was read. "Could not read {path}: {system error}"; a file that
    // ends early gives the frames it still holds.
    base::Result<std::size_t> read(std::span<float> out);

private:
    WavFileReader(int fd, std::string path, WavLayout layout) : fd_(fd), path_(std::move(path)), layout_(layout) {}

    int fd_ = -1;
    std::string path_;
    WavLayout layout_;
    std::uint64_t next_frame_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace ortle::audio
