// The audio lanes on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/audio_lanes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ortle/base/numbers.hpp"
#include "ortle/base/saturating.hpp"

namespace ortle::audio {
namespace {

// The closest whole number, halves away from zero, saturated.
std::int64_t nearest(double x) { return base::round_to<std::int64_t>(x); }

using base::saturating_mul;

// The clamp keeps rounding at a fade's edge from passing the ends of the curve.
double quarter_sine(double fraction) { return std::sin(std::clamp(fraction, 0.0, 1.0) * std::numbers::pi / 2.0); }

}  // namespace

// Adds to left and right without clearing them, so the caller must zero them first. Clips must be
// in time order: the search relies on ordered ends, and the loop stops at the first clip starting
// past the window.
void lane_render(const AudioLanes& lanes, std::size_t lane, double t0, double sample_rate, std::span<float> left,
                 std::span<float> right) {
    if (lane >= lanes.size() || !(sample_rate > 0.0)) return;
    const std::vector<AudioLaneClip>& clips = lanes[lane];
    const std::size_t frames = std::min(left.size(), right.size());
    const double r = sample_rate;
    const double window_end = t0 + static_cast<double>(frames) / r;

    // Clips that ended at or before t0 are passed over by binary search.
    auto it = std::partition_point(clips.begin(), clips.end(),
                                   [t0](const AudioLaneClip& clip) { return clip.start + clip.length <= t0; });
    for (; it != clips.end() && it->start < window_end; ++it) {
        const AudioLaneClip& clip = *it;
        if (!clip.take) continue;
        const std::vector<float>& take = *clip.take;
        const std::uint64_t channels = std::max<std::uint32_t>(clip.channels, 1);
        // Both ends round up, so a clip starting 2.5 frames after t0 begins at frame 3. A clip
        // ending at that same time stops before frame 3, and the two never share a frame.
        const double first_at = std::max(0.0, std::ceil((clip.start - t0) * r));
        const double last_at = std::min(static_cast<double>(frames), std::max(0.0, std::ceil((clip.start + clip.length - t0) * r)));
        const auto first = base::saturate_cast<std::size_t>(first_at);
        const auto last = base::saturate_cast<std::size_t>(last_at);
        const std::int64_t span_frames = nearest(r * clip.length);

        for (std::size_t i = first; i < last; ++i) {
            const double c = static_cast<double>(i) / r + t0 - clip.start;
            // Rounding absorbs the small error of going through seconds, which truncation could
            // turn into a repeated or skipped frame.
            const std::int64_t d = std::max<std::int64_t>(nearest(r * c), 0);
            std::int64_t e = d;
            // Mirrors the index within the clip: with 100 frames, 0 reads 99 and 99 reads 0.
            if (clip.reversed) e = d < span_frames ? span_frames - (d + 1) : 0;
            std::uint64_t frame = clip.offset + static_cast<std::uint64_t>(e);
            // A wrapped sum becomes the largest index, so the size check below ends the clip
            // instead of reading from the take's start.
            if (frame < clip.offset) frame = ~std::uint64_t{0};
            const std::uint64_t k = saturating_mul(channels, frame);
            if (k >= take.size()) break;  // the take ends here

            double envelope = 1.0;
            // Halfway through a fade the gain is sin(45°), about 0.707, so equal overlapping fades
            // keep constant power. Where both fades cover a frame, their gains multiply.
            if (clip.fade_in > 0.0 && c < clip.fade_in) envelope = quarter_sine(c / clip.fade_in);
            if (clip.fade_out > 0.0 && clip.length - c < clip.fade_out) {
                envelope *= quarter_sine((clip.length - c) / clip.fade_out);
            }
            const float l = take[k];
            // A mono take, or one cut off in mid-frame, plays its left sample on both sides.
            const float rr = channels > 1 && k + 1 < take.size() ? take[k + 1] : l;
            const float f = static_cast<float>(envelope);
            left[i] += l * f * clip.gain;
            right[i] += rr * f * clip.gain;
        }
    }
}

}  // namespace ortle::audio
