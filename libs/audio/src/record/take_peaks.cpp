#include "ortle/audio/record/take_peaks.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>

#include "ortle/audio/wav/take_audio.hpp"
#include "ortle/base/debug.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::audio {

bool is_sample_name(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find_first_of("/:\\") == std::string_view::npos;
}

std::string not_a_sample_name(std::string_view name) { return "Not a sample name: " + base::debug_str(name) + "."; }

base::Result<Peaks> take_peak_buckets(const std::filesystem::path& media_folder, const std::string& take_id,
                                      const std::string& file, double buckets_per_second) {
    if (!is_sample_name(file)) return base::fail(not_a_sample_name(file));
    auto audio = read_take_audio((media_folder / file).string());
    if (!audio) return base::fail(std::move(audio).error());
    // NaN compares false: max(1, NaN) keeps 1.
    const double per_second = std::min(2000.0, std::max(1.0, buckets_per_second));
    const double rounded = std::round(static_cast<double>(audio->sample_rate) / per_second);
    const std::size_t frames_per_bucket = rounded >= 1.0 ? static_cast<std::size_t>(rounded) : 1;
    const std::size_t chunk = frames_per_bucket * audio->channels;
    Peaks out;
    out.name = take_id;
    out.channels = audio->channels;
    out.value = static_cast<double>(frames_per_bucket) / static_cast<double>(audio->sample_rate);
    const std::size_t buckets = (audio->samples.size() + chunk - 1) / chunk;
    out.min.reserve(buckets);
    out.max.reserve(buckets);
    for (std::size_t at = 0; at < audio->samples.size(); at += chunk) {
        const std::size_t end = std::min(audio->samples.size(), at + chunk);
        float lo = std::numeric_limits<float>::infinity();
        float hi = -std::numeric_limits<float>::infinity();
        bool any = false;
        for (std::size_t i = at; i < end; ++i) {
            const float s = audio->samples[i];
            if (std::isnan(s)) continue;
            any = true;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        if (!any) lo = hi = std::numeric_limits<float>::quiet_NaN();
        out.min.push_back(lo);
        out.max.push_back(hi);
    }
    return out;
}

base::Result<Peaks> file_peak_buckets(const std::filesystem::path& media_folder, const std::string& name,
                                      std::uint64_t buckets) {
    if (!is_sample_name(name)) return base::fail(not_a_sample_name(name));
    auto audio = read_take_audio((media_folder / name).string());
    if (!audio) return base::fail(std::move(audio).error());
    const std::uint64_t channels = audio->channels;
    const std::uint64_t w = audio->samples.size() / channels;
    std::uint64_t b = std::max<std::uint64_t>(16, buckets);
    b = std::min(b, std::max<std::uint64_t>(w, 1));
    b = std::min<std::uint64_t>(b, 8192);
    Peaks out;
    out.name = name;
    out.channels = audio->channels;
    out.value = static_cast<double>(w) / static_cast<double>(std::max<std::uint32_t>(audio->sample_rate, 1));
    out.min.reserve(b);
    out.max.reserve(b);
    for (std::uint64_t j = 0; j < b; ++j) {
        // w × (j + 1) stays far below 2^64: w ≤ 2^62 samples would not fit in memory.
        const std::uint64_t start = w * j / b;
        const std::uint64_t end = std::min(w, std::max(w * (j + 1) / b, start + 1));
        float lo = 0.0f, hi = 0.0f;
        for (std::uint64_t i = start * channels; i < end * channels; ++i) {
            const float s = audio->samples[i];
            if (s < lo) lo = s;  // NaN compares false and is passed over
            if (s > hi) hi = s;
        }
        out.min.push_back(lo);
        out.max.push_back(hi);
    }
    return out;
}

}  // namespace ortle::audio
