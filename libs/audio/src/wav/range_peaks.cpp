#include "ortle/audio/wav/range_peaks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace ortle::audio {

namespace {

// Samples decoded at a time (whole frames of every channel, at least one frame).
constexpr std::size_t kPeakPieceSamples = 32768;

// The largest absolute value of contiguous samples; with SSE four lanes of four samples at a
// time, where maxps(v, m) keeps m when v is a NaN (a NaN is never greater).
float largest_magnitude(std::span<const float> samples) {
    float peak = 0.0f;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 m[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (; i + 16 <= samples.size(); i += 16)
        for (std::size_t k = 0; k < 4; ++k)
            m[k] = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples.data() + i + 4 * k), magnitude), m[k]);
    const __m128 all = _mm_max_ps(_mm_max_ps(m[0], m[1]), _mm_max_ps(m[2], m[3]));
    alignas(16) float four[4];
    _mm_store_ps(four, all);
    for (const float v : four) peak = v > peak ? v : peak;
#endif
    for (; i < samples.size(); ++i) {
        const float v = std::abs(samples[i]);
        peak = v > peak ? v : peak;
    }
    return peak;
}

// The same over the first two of `channels` interleaved channels.
float largest_magnitude(std::span<const float> samples, std::size_t channels) {
    if (channels <= 2) return largest_magnitude(samples);
    float peak = 0.0f;
    for (std::size_t i = 0; i + 1 < samples.size(); i += channels) {
        peak = std::max(peak, largest_magnitude(samples.subspan(i, 2)));
    }
    return peak;
}

std::uint64_t frame_at(double seconds, double rate, std::uint64_t frames) {
    return std::min(base::saturate_cast<std::uint64_t>(std::floor(seconds * rate)), frames);
}

}  // namespace

base::Result<std::vector<float>> take_range_peaks(const std::string& path,
                                                  const std::vector<project::TakeStretch>& stretches) {
    ORTLE_TAKE(reader, WavFileReader::open(path));
    const WavLayout layout = reader.layout();
    const std::size_t channels = layout.channels == 0 ? 1 : layout.channels;
    const double rate = double(layout.sample_rate);
    struct Range {
        std::uint64_t first, end;
    };
    std::vector<Range> ranges;
    std::uint64_t last = 0;  // no frame at or past it is wanted
    for (const project::TakeStretch& s : stretches) {
        const Range r{frame_at(s.offset, rate, layout.frames), frame_at(s.offset + s.length, rate, layout.frames)};
        ranges.push_back(r);
        if (r.end > r.first) last = std::max(last, r.end);
    }
    std::vector<float> peaks(stretches.size(), 0.0f);
    std::vector<float> piece(std::max<std::size_t>(1, kPeakPieceSamples / channels) * channels);
    for (std::uint64_t at = 0; at < last;) {
        ORTLE_TAKE(got, reader.read(piece));
        if (got == 0) break;  // the file ended early
        const std::uint64_t to = at + got;
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            const std::uint64_t from = std::max(ranges[k].first, at);
            const std::uint64_t until = std::min(ranges[k].end, to);
            if (from >= until) continue;
            const auto samples = std::span(piece).subspan((from - at) * channels, (until - from) * channels);
            peaks[k] = std::max(peaks[k], largest_magnitude(samples, channels));
        }
        at = to;
    }
    return peaks;
}

}  // namespace ortle::audio
