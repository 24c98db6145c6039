/*
 * Adds up the memory that the takes of unmuted clips need as 4-byte samples at the given rate,
 * counting each file once however many clips use it and stopping at the 64-bit maximum instead of
 * wrapping.
 */
#include "ortle/project/audio/audio_memory.hpp"

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "ortle/base/saturating.hpp"

namespace ortle::project {

namespace {

using base::saturating_add;

// round(length × rate) frames as a count; 0 for what is not a finite positive number.
std::uint64_t frames_of(double length, std::uint32_t rate) {
    const double frames = std::round(length * double(rate));
    if (!std::isfinite(frames) || frames <= 0.0) return 0;
    // The bound is 2^64; converting a double that large to the integer type would be undefined.
    if (frames >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

}  // namespace

std::uint64_t audio_memory_bytes(const Arrangement& arrangement, std::uint32_t sample_rate) {
    std::set<std::string> counted;
    std::uint64_t bytes = 0;
    for (const AudioTrack& track : arrangement.audio_tracks) {
        for (const AudioClip& clip : track.clips) {
            if (clip.muted) continue;
            const Take* take = nullptr;
            for (const Take& t : track.takes) {
                if (t.id != clip.take) continue;
                take = &t;
                break;
            }
            // insert answers false for a file already counted; a clip whose take is missing adds
            // nothing.
            if (take == nullptr || !counted.insert(take->file).second) continue;
            const std::uint64_t channels = take->channels == 0 ? 1 : take->channels;
            const std::uint64_t frames = frames_of(take->length, sample_rate);
            const std::uint64_t per_frame = channels * 4;
            // Ten seconds of stereo at 48000 make 480000 frames of 8 bytes, 3840000 in all; the
            // division finds an overflow before the product is formed.
            const std::uint64_t take_bytes = frames > std::numeric_limits<std::uint64_t>::max() / per_frame
                                                 ? std::numeric_limits<std::uint64_t>::max()
                                                 : frames * per_frame;
            bytes = saturating_add(bytes, take_bytes);
        }
    }
    return bytes;
}

}  // namespace ortle::project
