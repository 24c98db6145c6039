#include "ortle/audio/record/take_peaks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/base/debug.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::audio {

std::string not_a_sample_name(std::string_view name) { return "Not a sample name: " + base::debug_str(name) + "."; }

namespace {

// Reads the file's frames in pieces and hands each frame range of the first (at most) two
// channels to `take`: take(samples, frames, stride) with the samples of frame i at
// samples[i × stride], one or two of them.
template <class Take>
base::Result<void> each_piece(WavFileReader& reader, Take&& take) {
    const std::size_t stride = reader.layout().channels;
    std::vector<float> piece(std::max<std::size_t>(stride, (1u << 16) / stride * stride));
    while (true) {
        ORTLE_TAKE(got, reader.read(piece));
        if (got == 0) return {};
        take(piece.data(), got, stride);
    }
}

}  // namespace

base::Result<Peaks> take_peak_buckets(const std::filesystem::path& media_folder, const std::string& take_id,
                                      const std::string& file, double buckets_per_second) {
    if (!project::is_bare_file_name(file)) return base::fail(not_a_sample_name(file));
    ORTLE_TAKE(reader, WavFileReader::open((media_folder / file).string()));
    const WavLayout layout = reader.layout();
    const std::size_t channels = std::min<std::size_t>(layout.channels, 2);
    // NaN compares false: max(1, NaN) keeps 1.
    const double per_second = std::min(2000.0, std::max(1.0, buckets_per_second));
    const double rounded = std::round(static_cast<double>(layout.sample_rate) / per_second);
    const std::size_t frames_per_bucket = rounded >= 1.0 ? static_cast<std::size_t>(rounded) : 1;
    Peaks out;
    out.name = take_id;
    out.channels = static_cast<std::uint16_t>(channels);
    out.value = static_cast<double>(frames_per_bucket) / static_cast<double>(layout.sample_rate);
    const std::size_t buckets = static_cast<std::size_t>((layout.frames + frames_per_bucket - 1) / frames_per_bucket);
    out.min.reserve(buckets);
    out.max.reserve(buckets);
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo = inf, hi = -inf;
    std::size_t filled = 0;  // frames in the current bucket
    // A bucket of only NaN samples keeps its starting values: plus infinity as its min, minus
    // infinity as its max.
    auto close_bucket = [&] {
        out.min.push_back(lo);
        out.max.push_back(hi);
        lo = inf;
        hi = -inf;
        filled = 0;
    };
    auto read = each_piece(reader, [&](const float* samples, std::size_t frames, std::size_t stride) {
        for (std::size_t i = 0; i < frames;) {
            const std::size_t n = std::min(frames - i, frames_per_bucket - filled);
            for (std::size_t k = i; k < i + n; ++k) {
                for (std::size_t c = 0; c < channels; ++c) {
                    const float s = samples[k * stride + c];
                    // NaN compares false and is passed over.
                    lo = s < lo ? s : lo;
                    hi = s > hi ? s : hi;
                }
            }
            i += n;
            filled += n;
            if (filled == frames_per_bucket) close_bucket();
        }
    });
    if (!read) return base::fail(std::move(read).error());
    if (filled > 0) close_bucket();
    return out;
}

base::Result<Peaks> file_peak_buckets(const std::filesystem::path& media_folder, const std::string& name,
                                      std::uint64_t buckets) {
    if (!project::is_bare_file_name(name)) return base::fail(not_a_sample_name(name));
    ORTLE_TAKE(reader, WavFileReader::open((media_folder / name).string()));
    const WavLayout layout = reader.layout();
    const std::size_t channels = std::min<std::size_t>(layout.channels, 2);
    const std::uint64_t w = layout.frames;
    std::uint64_t b = std::max<std::uint64_t>(16, buckets);
    b = std::min(b, std::max<std::uint64_t>(w, 1));
    b = std::min<std::uint64_t>(b, 8192);
    Peaks out;
    out.name = name;
    out.channels = static_cast<std::uint16_t>(channels);
    out.value = static_cast<double>(w) / static_cast<double>(std::max<std::uint32_t>(layout.sample_rate, 1));
    out.min.assign(b, 0.0f);
    out.max.assign(b, 0.0f);
    // Bucket j holds the frames [w × j ÷ b, w × (j + 1) ÷ b); with b ≤ w none is empty. Frames
    // past the end the file turned out to have leave their buckets at 0.
    std::uint64_t frame = 0;
    std::uint64_t j = 0;
    std::uint64_t end = b == 0 ? 0 : w / b;
    auto read = each_piece(reader, [&](const float* samples, std::size_t frames, std::size_t stride) {
        for (std::size_t i = 0; i < frames && j < b;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames - i, end - frame));
            float lo = out.min[j], hi = out.max[j];
            for (std::size_t k = i; k < i + n; ++k) {
                for (std::size_t c = 0; c < channels; ++c) {
                    const float s = samples[k * stride + c];
                    lo = s < lo ? s : lo;  // NaN compares false and is passed over
                    hi = s > hi ? s : hi;
                }
            }
            out.min[j] = lo;
            out.max[j] = hi;
            i += n;
            frame += n;
            if (frame == end) {
                ++j;
                // w × (j + 1) stays far below 2^64: the frames fit in a file.
                end = w * (j + 1) / b;
            }
        }
    });
    if (!read) return base::fail(std::move(read).error());
    return out;
}

}  // namespace ortle::audio
