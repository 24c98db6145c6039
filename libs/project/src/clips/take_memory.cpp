/*
 * Adds up the memory that the unmuted clips' takes need as samples at one rate, at four bytes per
 * sample and channel, counting each take file once however many clips play it.
 */
#include "ortle/project/clips/take_memory.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

#include "ortle/base/numbers.hpp"
#include "ortle/base/saturating.hpp"

namespace ortle::project {

namespace {

using base::saturating_add;

using base::saturating_mul;

}  // namespace

std::uint64_t take_memory_bytes(const Arrangement& arrangement, std::uint32_t rate) {
    std::unordered_set<std::string> counted;
    std::uint64_t bytes = 0;
    for (const AudioTrack& track : arrangement.audio_tracks) {
        for (const AudioClip& clip : track.clips) {
            if (clip.muted) continue;
            const auto take = std::find_if(track.takes.begin(), track.takes.end(),
                                           [&](const Take& t) { return t.id == clip.take; });
            // The set spans all tracks, so a file shared by several takes counts with the length
            // and channels of the first one reached.
            if (take == track.takes.end() || !counted.insert(take->file).second) continue;
            // A negative or NaN length holds nothing.
            const auto frames = base::round_to<std::uint64_t>(static_cast<double>(rate) * take->length);
            const std::uint64_t channels = take->channels == 0 ? 1 : take->channels;
            // At a rate of 48000, a 10 second stereo take gives 2 times 4 times 480000, or 3840000
            // bytes.
            bytes = saturating_add(bytes, saturating_mul(saturating_mul(channels, 4), frames));
        }
    }
    return bytes;
}

}  // namespace ortle::project
