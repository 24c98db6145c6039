#pragma once
// Spools made by hand for the tests of take building: the device delivers `blocks` input blocks
// of `block` frames from input frame `first_frame`; the ones listed in `dropped` never reached
// the spool (a full ring), the others are in the sample file in order. Input and output frames
// run on one clock (frame n at n / rate seconds, plus `time_offset_ns`), so with latency 0 an
// input frame meets the output frame of the same number. One clock mark is written per output
// block of `block` frames over the same stretch, plus one at each frame of `jumps`; its song
// position is `song(frame)` (NaN: the transport did not play).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ortle/audio/record/spool.hpp"

namespace ortle::audio::testing {

struct SpoolFixture {
    std::uint32_t rate = 48000;
    std::vector<std::uint16_t> channels = {0};
    std::uint64_t block = 256;
    std::uint64_t first_frame = 0;
    std::uint64_t blocks = 0;
    std::set<std::uint64_t> dropped;
    std::uint64_t time_offset_ns = 1'000'000'000;
    // Device nanoseconds per frame; none: 10^9 / rate, each time rounded to the nanosecond.
    std::optional<std::uint64_t> ns_per_frame;
    // The sample of an input frame and recorded channel; by default a ramp that names both.
    std::function<float(std::uint64_t frame, std::uint16_t channel)> sample = [](std::uint64_t frame,
                                                                                  std::uint16_t channel) {
        return static_cast<float>(frame % 1000000) + static_cast<float>(channel) * 0.25f;
    };
    std::function<double(std::uint64_t output_frame)> song;  // none: NaN everywhere
    std::vector<std::uint64_t> jumps;

    // The song of a loop: from output frame `start` the song plays from 0 and wraps every
    // `length` frames; NaN before.
    static std::function<double(std::uint64_t)> looping(std::uint64_t start, std::uint64_t length, std::uint32_t rate);
};

// Writes the four files of the spool `stem` into the folder and returns its entry.
SpoolEntry write_spool_fixture(const SpoolFixture& fixture, const std::filesystem::path& folder,
                               const std::string& stem = "take-1");

// The samples of a finished take file; none unless it is a mono 32-bit float WAV file of `rate`
// with the float header (cbSize 0, a fact chunk) whose size fields agree with its length.
std::optional<std::vector<float>> take_samples(const std::filesystem::path& path, std::uint32_t rate);

}  // namespace ortle::audio::testing
