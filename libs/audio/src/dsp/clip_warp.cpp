// Clip warping on the caller's (task) thread.
#include "ortle/audio/dsp/clip_warp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "ortle/audio/dsp/wsola.hpp"

namespace ortle::audio {

WarpPiece warp_piece(const TimeMap& map, std::size_t first, std::size_t length, std::size_t hop, double R) {
    const double k = static_cast<double>(length) / R;
    const double l = (static_cast<double>(first) - static_cast<double>(hop)) / R;
    const double m = std::max(l, 0.0);
    const double w = map(m).first;
    const double u = l + k;
    double rate = 0;
    if (u > 0) {
        rate = (map(u).first - w) / std::max(u - m, 1e-9);
    } else {
        // Wholly before output time 0: the slope of the map's first piece, extended backwards.
        rate = (map(k).first - map(0.0).first) / k;
    }
    // Backwards runs hold the material (also before time 0, where the stretcher has no use for
    // a negative rate either).
    if (rate < 0) rate = 0;
    WarpPiece piece;
    piece.rate = rate;
    piece.start = l < 0 ? w + l * rate : w;
    piece.sounds = std::isfinite(piece.rate) && std::isfinite(piece.start);
    if (!piece.sounds) piece.rate = piece.start = 0;
    return piece;
}

StereoSamples warp_clip_audio(std::span<const float> left, std::span<const float> right, double R,
                              std::size_t output_samples, const TimeMap& map) {
    if (output_samples == 0) return {};
    if (!std::isfinite(R) || R <= 0) {
        return {std::vector<float>(output_samples, 0.0f), std::vector<float>(output_samples, 0.0f)};
    }
    WsolaStretcher stretcher = wsola_new(StretchQuality::balanced, R);
    const std::size_t H = stretcher.hop();
    if (output_samples > std::numeric_limits<std::size_t>::max() / sizeof(float) - H) {
        throw std::length_error("warp_clip_audio: too many output samples");
    }
    std::vector<float> wide_left(output_samples + H, 0.0f), wide_right(output_samples + H, 0.0f);

    TakeSource source = read_clip_source(left, right, R);
    for (std::size_t g = 0; g < wide_left.size(); g += kWarpPiece) {
        const std::size_t k = std::min(kWarpPiece, wide_left.size() - g);
        const WarpPiece piece = warp_piece(map, g, k, H, R);
        if (!piece.sounds) {
            // Nothing to play here; what was pending would sound out of place after the gap.
            wsola_reset(stretcher);
            continue;
        }
        wsola_stretch(stretcher, source, piece.start, piece.rate, R, std::span(wide_left).subspan(g, k),
                      std::span(wide_right).subspan(g, k));
    }

    // The result lies from index H on; the first H samples are the first window's rise.
    wide_left.erase(wide_left.begin(), wide_left.begin() + static_cast<std::ptrdiff_t>(H));
    wide_right.erase(wide_right.begin(), wide_right.begin() + static_cast<std::ptrdiff_t>(H));
    return {std::move(wide_left), std::move(wide_right)};
}

}  // namespace ortle::audio
