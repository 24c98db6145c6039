#include "ortle/audio/wav/take_cache.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "ortle/audio/render/resample.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

namespace {

std::vector<float> at_rate(TakeAudio audio, std::uint32_t rate) {
    if (audio.sample_rate == rate) return std::move(audio.samples);
    if (audio.channels != 2) return resample_to(audio.samples, audio.sample_rate, rate);
    const std::size_t frames = audio.samples.size() / 2;
    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = audio.samples[2 * i];
        right[i] = audio.samples[2 * i + 1];
    }
    audio.samples = {};  // the decoded file is no longer needed while the channels convert
    left = resample_to(left, audio.sample_rate, rate);
    right = resample_to(right, audio.sample_rate, rate);
    const std::size_t n = std::min(left.size(), right.size());
    std::vector<float> out(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

}  // namespace

base::Result<LoadedTakeAudio> load_take_audio(TakeAudioCache& cache, const std::filesystem::path& path,
                                              std::uint32_t rate) {
    std::error_code ec;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, ec);
    if (ec) return base::fail(base::fill("{}: {}", path.string(), base::os_error_text(ec.value())));
    if (const auto hit = cache.find(path); hit != cache.end() && hit->second.modified == modified &&
                                           hit->second.rate == rate)
        return LoadedTakeAudio{hit->second.samples, hit->second.channels};
    ORTLE_TAKE(audio, read_take_audio(path.string()));
    const std::uint32_t channels = audio.channels == 2 ? 2 : 1;
    auto samples = std::make_shared<const std::vector<float>>(at_rate(std::move(audio), rate));
    cache.insert_or_assign(path, TakeCacheEntry{samples, modified, rate, channels});
    return LoadedTakeAudio{std::move(samples), channels};
}

void prune_take_audio_cache(TakeAudioCache& cache, const std::set<std::filesystem::path>& used) {
    std::erase_if(cache, [&](const auto& entry) { return used.count(entry.first) == 0; });
}

}  // namespace ortle::audio
