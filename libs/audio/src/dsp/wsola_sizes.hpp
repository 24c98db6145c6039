#pragma once
// What both halves of the stretcher share: its sizes for a quality and sample rate, and the record
// of one output frame.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ortle/audio/dsp/wsola.hpp"
#include "ortle/base/numbers.hpp"

namespace ortle::audio {

// Samples of look-back read before each window (for the transient scan); not scaled by the rate.
inline constexpr std::size_t kWsolaLookBack = 768;

struct WsolaSizes {
    std::size_t window;
    std::size_t hop;
    std::size_t radius;
    std::size_t coarse_step;
    std::size_t correlation_step;
};

// Window and search radius are given for 48 kHz and scaled by the rate; the window is even and
// at least 256 samples, the radius at least 8.
inline WsolaSizes wsola_sizes(StretchQuality quality, double sample_rate) {
    struct Row {
        double window, radius;
        std::size_t correlation_step, coarse_step;
    };
    static constexpr Row rows[] = {{1536, 288, 4, 3}, {2048, 448, 4, 2}, {3072, 640, 2, 2}};
    const Row& row = rows[std::min<std::size_t>(static_cast<std::size_t>(quality), 2)];
    const double scale = sample_rate / 48000.0;
    const std::size_t d = std::max<std::size_t>(base::saturate_cast<std::size_t>(row.window * scale), 256);
    return {d / 2 * 2, d / 2, std::max<std::size_t>(base::saturate_cast<std::size_t>(row.radius * scale), 8),
            row.coarse_step, row.correlation_step};
}

struct WsolaStretcher::Frame {
    std::uint64_t t0;  // the output count at the frame's first sample
    double now;        // the source time of that sample
    double rate;
    double start;      // where the window starts, in source seconds
    bool hold_frame;   // placed by an active hold
};

}  // namespace ortle::audio
