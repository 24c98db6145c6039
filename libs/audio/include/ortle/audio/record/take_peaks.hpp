#pragma once
// Take audio read from the media folder, and the waveform outlines drawn from it: per bucket of
// frames the lowest and highest sample over all channels.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::audio {

// Take files are read with read_take_audio (ortle/audio/wav/take_reader.hpp).

// File names are checked with project::is_bare_file_name (ortle/project/root/media_folder.hpp).
// "Not a sample name: {name in double quotes, escaped}."
std::string not_a_sample_name(std::string_view name);

struct Peaks {
    std::string name;  // the take id or the file name
    std::vector<float> min, max;
    double value = 0.0;  // seconds per bucket for a take, the file's length in seconds for a file
    std::uint16_t channels = 1;
};

// The outline of a take's file in the media folder at `buckets_per_second` (limited to 1..2000):
// buckets of round(rate ÷ that) frames (at least 1), the last one shorter; each bucket's true
// extremes over all channels, from plus infinity (min) and minus infinity (max) on, NaN samples
// passed over, so a bucket of only NaN has min +inf and max -inf (written null in JSON). The file
// name must be a bare name (else not_a_sample_name), then read_take_audio's sentences.
base::Result<Peaks> take_peak_buckets(const std::filesystem::path& media_folder, const std::string& take_id,
                                      const std::string& file, double buckets_per_second);

// The outline of a whole file of the media folder in `buckets` buckets (raised to 16, then
// lowered to the frame count, at least 1, and to 8192); each bucket's min and max start from 0.
base::Result<Peaks> file_peak_buckets(const std::filesystem::path& media_folder, const std::string& name,
                                      std::uint64_t buckets);

}  // namespace ortle::audio
