#pragma once
// Take audio at a wanted rate, decoded once per file and rate and shared by every user: the
// cache maps a file's path to its samples at the rate last asked for, with the file's
// modification time, so an unchanged file asked for again at the same rate is neither read nor
// converted, and every lane clip playing it holds the very same samples.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::audio {

using SharedSamples = std::shared_ptr<const std::vector<float>>;

struct TakeCacheEntry {
    SharedSamples samples;  // interleaved at `channels`
    std::filesystem::file_time_type modified;
    std::uint32_t rate = 0;
    std::uint32_t channels = 1;  // 1 or 2
};

// Paths compare component by component ("a//b.wav" and "a/b.wav" are one entry). Not locked: an
// owner that shares it between threads guards it itself.
using TakeAudioCache = std::map<std::filesystem::path, TakeCacheEntry>;

struct LoadedTakeAudio {
    SharedSamples samples;  // the cache's own handle
    std::uint32_t channels = 1;
};

// The file's audio at `rate`: from the cache when its entry has the file's modification time and
// that rate; otherwise read (read_take_audio), each channel brought to the rate (resample_to;
// stereo interleaved again up to the shorter channel) and put into the cache in place of any
// entry of the path. "{path}: {system error}" when the file's time cannot be queried, else the
// reader's sentences; a failure leaves the cache as it was.
base::Result<LoadedTakeAudio> load_take_audio(TakeAudioCache& cache, const std::filesystem::path& path,
                                              std::uint32_t rate);

// Drops every entry whose path is not among `used`.
void prune_take_audio_cache(TakeAudioCache& cache, const std::set<std::filesystem::path>& used);

}  // namespace ortle::audio
